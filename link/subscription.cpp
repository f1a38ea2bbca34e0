// SPDX-License-Identifier: GPL-3.0-or-later
#include "subscription.h"

#include <string>

#include "commands.h"
#include "cp1251.h"

namespace tb {

void Subscribe(LiveReadings& live, ServerLink& link, std::uint32_t windowHandle) {
    live.TroubleCodeCount = 0;
    live.TroubleCodeIndex = 0;
    live.SilentTicks = 0;
    link.SendServerCommand(CmdRegister, static_cast<std::int32_t>(windowHandle));
    for (const std::int32_t id : kSubscriptionList)
        link.SendServerCommand(CmdSubscribe, id);
}

void Timer1Timer(LiveReadings& live, DisplayFields& display, ServerLink& link) {
    ++live.SilentTicks;
    if (live.SilentTicks > kWatchdogLimit) {
        static const std::string lost = Utf8ToCp1251("Нет коннекта");
        display.LinkStateChanged(false);
        display.SetText("Label23", lost);
        Subscribe(live, link, display.WindowHandle());
        display.SetBarColor("ProgressBar1", kRed);
    }
}

}  // namespace tb
