// The adapter's serial line (USB serial or Bluetooth RFCOMM): opened raw at
// the chosen speed and exclusive, so no other program talks to the adapter
// in the middle of a request.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tb::obd {

// The adapter went away (unplugged, link lost, a read or write failed).
class AdapterLost : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Speeds termios offers from 1200 to 230400 baud; nothing for others.
std::optional<unsigned> BaudConstant(int baud);

class SerialPort {
  public:
    // Throws AdapterLost with the system's reason when the port cannot be
    // opened, is not a terminal or is held by another program.
    SerialPort(const std::string& path, int baud);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void Write(std::string_view bytes);
    // Reads what is there, waiting up to timeout for the first byte; empty
    // on time-out. Throws AdapterLost on hang-up or error.
    std::string Read(std::chrono::milliseconds timeout);
    // Drops whatever the adapter sent that nobody asked for.
    void Flush();

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace tb::obd
