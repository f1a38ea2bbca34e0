// SPDX-License-Identifier: GPL-3.0-or-later
// The TCP port of a WiFi ELM327 adapter (commonly 192.168.0.10:35000): a
// plain byte stream carrying the same commands and answers as the serial line.
#pragma once

#include "adapter_port.h"

namespace tb::obd {

class TcpPort : public AdapterPort {
  public:
    // Connects within a few seconds or throws AdapterLost with the reason.
    TcpPort(const TcpAddress& address, std::string name);
    ~TcpPort() override;
    TcpPort(const TcpPort&) = delete;
    TcpPort& operator=(const TcpPort&) = delete;

    void Write(std::string_view bytes) override;
    std::string Read(std::chrono::milliseconds timeout) override;
    void Flush() override;

    // How long a connection attempt may take, and the look-up of a host name
    // before it (a name the name service does not answer for in time counts
    // as not found for this attempt; a numeric address needs no look-up).
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kResolveTimeout{5000};

  private:
    int fd_ = -1;
    std::string name_;
};

}  // namespace tb::obd
