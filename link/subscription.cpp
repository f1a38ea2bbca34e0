// SPDX-License-Identifier: GPL-3.0-or-later
#include "subscription.h"

#include <string>

#include "commands.h"
#include "cp1251.h"

namespace tb {

const std::string& LinkUpText() {
    // Converted on the first call and kept, so the returned reference stays valid between calls.
    static const std::string text = Utf8ToCp1251("Есть коннект");
    return text;
}

const std::string& LinkLostText() {
    static const std::string text = Utf8ToCp1251("Нет коннекта");
    return text;
}

void Subscribe(LiveReadings& live, ServerLink& link, std::uint32_t windowHandle) {
    // Cleared before anything is sent: records that arrive during a send are handled nested, and
    // clearing afterwards would wipe what they had stored.
    live.TroubleCodeCount = 0;
    live.TroubleCodeIndex = 0;
    live.SilentTicks = 0;
    link.SendServerCommand(CmdRegister, static_cast<std::int32_t>(windowHandle));
    for (const std::int32_t id : kSubscriptionList)
        link.SendServerCommand(CmdSubscribe, id);
}

void Timer1Timer(LiveReadings& live, DisplayFields& display, ServerLink& link) {
    ++live.SilentTicks;
    // The eleventh tick without a reset is the first to pass the limit of 10. Subscribe sets the
    // count back to 0, so a silent link is tried again every eleven ticks.
    if (live.SilentTicks > kWatchdogLimit) {
        display.LinkStateChanged(false);
        display.SetText(kLinkStatusField, LinkLostText());
        Subscribe(live, link, display.WindowHandle());
        display.SetBarColor("ProgressBar1", kRed);
    }
}

}  // namespace tb
