// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard side of the bridge: takes the dashboard's commands
// (registration, subscriptions, trouble-code selection, save, unload) and
// sends each published pass as parameter records, only the subscribed ids
// and only to the connection that registered.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "copydata_server.h"
#include "poller.h"

namespace tb::obd {

class BridgeLink {
  public:
    explicit BridgeLink(Poller& poller) : poller_(poller) {}

    std::int32_t OnCommand(const CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                           const std::uint8_t* data, std::size_t count);
    void SendPass(const Published& pass);

    bool UnloadRequested() const { return unload_; }
    bool Registered() const { return !registered_.expired(); }

  private:
    Poller& poller_;
    std::weak_ptr<Connection> registered_;
    std::set<std::int32_t> subscribed_;
    std::optional<std::int32_t> saidDashboard_;  // the last registration said
    bool unload_ = false;
};

}  // namespace tb::obd
