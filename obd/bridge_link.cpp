// SPDX-License-Identifier: GPL-3.0-or-later
#include "bridge_link.h"

#include <cstdio>

#include "commands.h"

namespace tb::obd {

std::int32_t BridgeLink::OnCommand(const CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                                   const std::uint8_t* data, std::size_t count) {
    const CommandArgs args = DecodeCommandRecord(data, count);
    switch (static_cast<std::int32_t>(tag)) {
        case CmdRegister:
            // A new registration starts a new subscription pass.
            registered_ = from;
            subscribed_.clear();
            // The watchdog of a dashboard that gets no data registers again
            // every few seconds: said for a dashboard not said before.
            if (!saidDashboard_ || *saidDashboard_ != args.arg)
                std::fprintf(stderr, "tarmolink-obd: dashboard %d registered\n", args.arg);
            saidDashboard_ = args.arg;
            return 1;
        case CmdSubscribe:
            if (registered_.lock() != from)
                return 0;
            subscribed_.insert(args.arg);
            return 1;
        case CmdSelectTroubleCode:
            poller_.SelectTroubleCode(args.arg);
            return 1;
        case CmdSave:
            poller_.RequestTroubleCodes();
            return 1;
        case CmdMinimize:
        case CmdRestore:
            return 1;  // the bridge has no window
        case CmdUnload:
            unload_ = true;
            return 1;
        default:
            return 0;
    }
}

void BridgeLink::SendPass(const Published& pass) {
    for (const OutRecord& record : MapReadings(pass.readings, poller_.SelectedTroubleCode())) {
        // A command handled inside a send may have moved the registration.
        const auto to = registered_.lock();
        if (!to || !to->IsOpen()) {
            registered_.reset();
            return;
        }
        if (!subscribed_.count(record.id))
            continue;
        const auto outcome = CopyDataServer::SendRecord(to, std::uint32_t(record.id), record.value,
                                                        record.descriptor);
        if (!outcome.answered()) {
            if (registered_.lock() == to)
                registered_.reset();
            return;
        }
    }
}

}  // namespace tb::obd
