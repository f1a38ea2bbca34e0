// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter's serial line (USB serial or Bluetooth RFCOMM): opened raw at
// the chosen speed and exclusive, so no other program talks to the adapter
// in the middle of a request.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "adapter_port.h"

namespace tb::obd {

// Speeds termios offers from 1200 to 230400 baud; nothing for others.
std::optional<unsigned> BaudConstant(int baud);

// What the driver can do about a port that would not open with `error`
// (errno): join the dialout group, look for the adapter's stable name;
// empty where there is nothing to advise.
std::string OpenAdvice(int error);

class SerialPort : public AdapterPort {
  public:
    // Throws AdapterLost with the system's reason when the port cannot be
    // opened, is not a terminal or is held by another program.
    SerialPort(const std::string& path, int baud);
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void Write(std::string_view bytes) override;
    std::string Read(std::chrono::milliseconds timeout) override;
    void Flush() override;

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace tb::obd
