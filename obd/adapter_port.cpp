// SPDX-License-Identifier: GPL-3.0-or-later
#include "adapter_port.h"

#include <charconv>

#include "serial_port.h"
#include "tcp_port.h"

namespace tb::obd {

bool LooksLikeTcp(std::string_view address) {
    return address.starts_with("tcp://");
}

std::optional<TcpAddress> ParseTcpAddress(std::string_view address) {
    if (!LooksLikeTcp(address))
        return std::nullopt;
    address.remove_prefix(6);
    std::string_view host, port;
    if (address.starts_with("[")) {  // [::1]:35000
        const auto close = address.find(']');
        if (close == std::string_view::npos || address.substr(close + 1, 1) != ":")
            return std::nullopt;
        host = address.substr(1, close - 1);
        port = address.substr(close + 2);
    } else {
        const auto colon = address.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
        // An IPv6 host needs brackets: in ::1:35000 the last colon could belong to the address as
        // well.
        if (host.find(':') != std::string_view::npos)
            return std::nullopt;
    }
    int number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // Comparing end with the end of the text refuses trailing characters such as 35000x, which
    // from_chars would accept as 35000.
    if (host.empty() || ec != std::errc() || end != port.data() + port.size() || number < 1 ||
        number > 65535)
        return std::nullopt;
    return TcpAddress{std::string(host), std::string(port)};
}

std::unique_ptr<AdapterPort> OpenAdapterPort(const std::string& address, int baud) {
    if (LooksLikeTcp(address)) {
        const auto tcp = ParseTcpAddress(address);
        if (!tcp)
            throw AdapterLost("not a TCP address (tcp://HOST:PORT): " + address);
        return std::make_unique<TcpPort>(*tcp, address);
    }
    return std::make_unique<SerialPort>(address, baud);
}

}  // namespace tb::obd
