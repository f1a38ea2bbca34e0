// SPDX-License-Identifier: GPL-3.0-or-later
// The line to the adapter: a serial port (USB serial, Bluetooth RFCOMM) or
// the TCP port of a WiFi adapter. The ELM327 protocol runs the same on both.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tb::obd {

// The adapter went away (unplugged, link lost, a read or write failed).
class AdapterLost : public std::runtime_error {
  public:
    explicit AdapterLost(const std::string& what, std::string advice = {})
        : std::runtime_error(what), advice_(std::move(advice)) {}
    // What the driver can do about it ("add yourself to the group dialout"),
    // already part of what(); empty when there is nothing to advise.
    const std::string& Advice() const { return advice_; }

  private:
    std::string advice_;
};

class AdapterPort {
  public:
    virtual ~AdapterPort() = default;
    virtual void Write(std::string_view bytes) = 0;
    // Reads what is there, waiting up to timeout for the first byte; empty
    // on time-out. Throws AdapterLost on hang-up or error.
    virtual std::string Read(std::chrono::milliseconds timeout) = 0;
    // Drops whatever the adapter sent that nobody asked for.
    virtual void Flush() = 0;
};

// "tcp://HOST:PORT" split into its parts; nothing for another address.
struct TcpAddress {
    std::string host;
    std::string port;
};
std::optional<TcpAddress> ParseTcpAddress(std::string_view address);
bool LooksLikeTcp(std::string_view address);

// A TCP address is connected to; anything else is opened as a serial device
// at `baud`. Throws AdapterLost with the reason.
std::unique_ptr<AdapterPort> OpenAdapterPort(const std::string& address, int baud);

}  // namespace tb::obd
