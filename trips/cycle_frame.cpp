// The shared frame of the trip update cycle: store session, tank level and
// refuel, engine-stopped save request, day and month roll-over, release.
#include "cycle_frame.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "number_text.h"
#include "trip_counters.h"

namespace tb {

namespace {

constexpr std::string_view kLevelField = "Label89";
constexpr std::string_view kRangeField = "Label34";

std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// "mm.yyyy"
std::string MonthStamp(const CivilDate& d) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", d.year);
    return TwoDigits(d.month) + "." + year;
}

// "dd.mm.yyyy"
std::string DayStamp(const CivilDate& d) {
    return TwoDigits(d.day) + "." + MonthStamp(d);
}

// Reads up to maxDigits decimal digits (at least one) from text at pos.
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t minDigits,
                          std::size_t maxDigits) {
    int value = 0;
    std::size_t n = 0;
    while (pos < text.size() && n < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    if (n < minDigits) {
        return std::nullopt;
    }
    return value;
}

// A day stamp "dd.mm.yyyy" (one or two digits for day and month) naming a
// real calendar day; anything else is no date.
std::optional<CivilDate> ParseDayStamp(std::string_view text) {
    std::size_t pos = 0;
    const auto day = Digits(text, pos, 1, 2);
    if (!day || pos >= text.size() || text[pos++] != '.') {
        return std::nullopt;
    }
    const auto month = Digits(text, pos, 1, 2);
    if (!month || pos >= text.size() || text[pos++] != '.') {
        return std::nullopt;
    }
    const auto year = Digits(text, pos, 4, 4);
    if (!year || pos != text.size()) {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year{*year},
                                          std::chrono::month{static_cast<unsigned>(*month)},
                                          std::chrono::day{static_cast<unsigned>(*day)}};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return CivilDate{*year, *month, *day};
}

// Adds the refuel to the level, capped at the tank's capacity; the tank trip
// starts again with it.
void ApplyRefuel(TripStore::Session& store, double pending, double& level) {
    const double refilled = pending + level > kTankCapacity ? kTankCapacity : level + pending;
    store.EraseSection("TripTank");
    store.WriteFloat("TripTank", kKeyFuelLevel, refilled);
    level = store.ReadFloat("TripTank", kKeyFuelLevel);
}

void RollOverDay(TripStore::Session& store, const CivilDate& today) {
    const auto stamp = ParseDayStamp(store.ReadString("TripDay", kKeyDate, kDefaultDayStamp));
    if (!stamp || *stamp != today) {
        store.EraseSection("TripDay");
        store.WriteString("TripDay", kKeyDate, DayStamp(today));
    }
}

void RollOverMonth(TripStore::Session& store, const CivilDate& today) {
    const std::string month = MonthStamp(today);
    if (store.ReadString("TripMonth", kKeyDate, kDefaultMonthStamp) != month) {
        store.EraseSection("TripMonth");
        store.WriteString("TripMonth", kKeyDate, month);
    }
}

// The cycle's store work, released by the caller.
enum class CycleEnd { EngineStopped, Complete };

CycleEnd RunStoreSteps(BoardState& state, BoardEnv& env, TripStore::Session& store,
                       bool& refuelApplied, CycleSteps steps) {
    double level = store.ReadFloat("TripTank", kKeyFuelLevel);
    env.display.SetText(kLevelField, FloatText(level));
    if (state.PendingRefuel != 0) {
        ApplyRefuel(store, state.PendingRefuel, level);
        refuelApplied = true;
    }
    if (state.live.EngineRpm == 0) {
        return CycleEnd::EngineStopped;
    }
    const CivilDate today = env.clock.Today();
    RollOverDay(store, today);
    RollOverMonth(store, today);
    steps(state, env, store, level);
    return CycleEnd::Complete;
}

}  // namespace

void RunTripCycle(BoardState& state, BoardEnv& env, CycleSteps steps) {
    TripStore::Session store = env.store.Open();
    bool refuelApplied = false;
    bool releaseTried = false;
    CycleEnd end = CycleEnd::Complete;
    try {
        end = RunStoreSteps(state, env, store, refuelApplied, steps);
        releaseTried = true;
        store.Release();
    } catch (...) {
        // What was done before the failure is committed; a refuel counts as
        // applied only once its commit has succeeded, so a refused commit
        // leaves it for the next cycle.
        if (!releaseTried) {
            try {
                store.Release();
                if (refuelApplied) {
                    state.PendingRefuel = 0;
                }
            } catch (...) {
                // The failure in flight is the one reported.
            }
        }
        throw;
    }
    if (refuelApplied) {
        state.PendingRefuel = 0;
    }
    if (end == CycleEnd::EngineStopped) {
        // Sent after the release: the server may have to wait on the store's
        // lock while this program waits on the server.
        env.link.SendServerCommand(CmdSave, 0);
        return;
    }
    AdvanceHistories(state, env.display);
}

void ShowRange(DisplayFields& display, double level, double tankTrip, double tankFuel) {
    if (tankTrip != 0 && tankFuel != 0) {
        display.SetText(kRangeField, IntText(Round(level / tankFuel * tankTrip)));
    }
}

Counters ReadCounters(TripStore::Session& store, std::string_view section) {
    return {store.ReadFloat(section, kKeyTrip), store.ReadFloat(section, kKeyFuel),
            store.ReadFloat(section, kKeyEngineTime)};
}

double IntegratedFuel(const LiveReadings& live) {
    constexpr double kMsPerHour = 3600000;
    return RoundTo(ToFloat(live.FuelRateText) * static_cast<double>(live.TickInterval) / kMsPerHour,
                   -3);
}

}  // namespace tb
