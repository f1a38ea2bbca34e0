// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's side of the server link as the logic sees it.
#pragma once

#include <cstdint>

namespace tb {

class ServerLink {
public:
    virtual ~ServerLink() = default;
    // Synchronous: returns when the server has answered, at once when there is
    // no server. Records the server sends meanwhile are handled nested.
    virtual void SendServerCommand(std::int32_t code, std::int32_t arg, std::int32_t a2 = 0,
                                   std::int32_t a3 = 0, std::int32_t a4 = 0) = 0;
};

}  // namespace tb
