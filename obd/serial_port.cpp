// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "port_io.h"

namespace tb::obd {

// Opens and configures a serial device, then hands reads and writes to the helpers in port_io. The
// constructor works in a fixed order: speed check, open, terminal check, exclusive claim, raw
// settings, flush. When a constructor throws, the destructor does not run, so each failing step
// after the open closes the descriptor itself.
std::optional<unsigned> BaudConstant(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return std::nullopt;
    }
}

std::string OpenAdvice(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "add yourself to the group dialout (sudo adduser $USER dialout), then log in "
                   "again";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "is the adapter plugged in (a Bluetooth one bound with rfcomm)? A USB "
                   "adapter's stable name is under /dev/serial/by-id/";
        case EBUSY:
            return "another program has the adapter open";
        default:
            return {};
    }
}

SerialPort::SerialPort(const std::string& path, int baud) : path_(path) {
    const auto speed = BaudConstant(baud);
    if (!speed)
        ThrowLost("unsupported speed for", path, EINVAL);
    // O_NONBLOCK keeps the open from waiting for a carrier and leaves later waiting to poll;
    // O_NOCTTY keeps the line from becoming the controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        ThrowLost("cannot open", path, error, OpenAdvice(error));
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd_);
        ThrowLost("not a serial port:", path, error);
    }
    // From here on another open of the device fails with EBUSY, unless the process is privileged.
    if (::ioctl(fd_, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd_);
        ThrowLost("cannot take exclusive use of", path, error, OpenAdvice(error));
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, so an adapter that raises no carrier still works;
    // CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // No hardware flow control and one stop bit; cfmakeraw has already chosen eight data bits
    // without parity.
    tio.c_cflag &= ~(CRTSCTS | CSTOPB);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd_);
        ThrowLost("cannot set up", path, error);
    }
    ::tcflush(fd_, TCIOFLUSH);
}

SerialPort::~SerialPort() {
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
}

void SerialPort::Write(std::string_view bytes) {
    WriteAll(fd_, PortKind::Line, bytes, path_);
}

std::string SerialPort::Read(std::chrono::milliseconds timeout) {
    // A line that hung up can read as zero bytes with no errno set, so EPIPE supplies the reason.
    return ReadSome(fd_, PortKind::Line, timeout, path_, EPIPE);
}

void SerialPort::Flush() {
    ::tcflush(fd_, TCIFLUSH);
}

}  // namespace tb::obd
