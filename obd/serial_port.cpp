#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tb::obd {

namespace {

[[noreturn]] void Lost(const std::string& what, const std::string& path, int error) {
    throw AdapterLost(what + " " + path + ": " + std::strerror(error));
}

}  // namespace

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

SerialPort::SerialPort(const std::string& path, int baud) : path_(path) {
    const auto speed = BaudConstant(baud);
    if (!speed)
        Lost("unsupported speed for", path, EINVAL);
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        Lost("cannot open", path, errno);
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        const int error = errno;
        ::close(fd_);
        Lost("not a serial port:", path, error);
    }
    if (::ioctl(fd_, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd_);
        Lost("cannot take exclusive use of", path, error);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CRTSCTS | CSTOPB);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd_);
        Lost("cannot set up", path, error);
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
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                Lost("write stalled on", path_, EIO);
            continue;
        }
        Lost("write failed on", path_, n < 0 ? errno : EIO);
    }
}

std::string SerialPort::Read(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        Lost("wait failed on", path_, errno);
    if (ready == 0)
        return {};
    char buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0)
        return std::string(buffer, std::size_t(n));
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return {};
    // Readable with nothing to read: the line hung up.
    Lost("connection lost on", path_, n < 0 ? errno : EPIPE);
}

void SerialPort::Flush() {
    ::tcflush(fd_, TCIFLUSH);
}

}  // namespace tb::obd
