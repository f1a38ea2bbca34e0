// SPDX-License-Identifier: GPL-3.0-or-later
// Registration, the twenty subscriptions and the link watchdog.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "display_fields.h"
#include "live_readings.h"
#include "server_link.h"

namespace tb {

inline constexpr std::array<std::int32_t, 20> kSubscriptionList = {
    80, 82, 81, 2, 83, 88, 56, 11, 1, 86, 137, 134, 84, 85, 129, 131, 132, 87, 89, 90};

inline constexpr std::int32_t kWatchdogLimit = 10;  // ticks of 1000 ms

// The link's status field and its two texts (Windows-1251): "Есть коннект"
// once a record came, "Нет коннекта" once the watchdog found the link lost.
inline constexpr const char* kLinkStatusField = "Label23";
const std::string& LinkUpText();
const std::string& LinkLostText();

void Subscribe(LiveReadings& live, ServerLink& link, std::uint32_t windowHandle);

// One tick of Timer1.
void Timer1Timer(LiveReadings& live, DisplayFields& display, ServerLink& link);

}  // namespace tb
