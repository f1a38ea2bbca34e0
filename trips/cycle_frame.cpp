// SPDX-License-Identifier: GPL-3.0-or-later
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

// The figures of a reset about to be made, when an observer wants them.
std::optional<ResetEvent> Before(BoardEnv& env, TripStore::Session& store, ResetEvent::Kind kind,
                                 std::string_view section) {
    if (!env.resets) {
        return std::nullopt;
    }
    return ResetBefore(store, kind, section, env.clock);
}

void Notify(BoardEnv& env, TripStore::Session& store, std::optional<ResetEvent>& event) {
    if (event) {
        NotifyAfterCommit(store, *env.resets, std::move(*event));
    }
}

// Adds the refuel to the level, capped at the tank's capacity; the tank trip
// starts again with it.
void ApplyRefuel(BoardEnv& env, TripStore::Session& store, const BoardState& state, double& level) {
    const double pending = state.PendingRefuel;
    auto event = Before(env, store, ResetEvent::Kind::Refuel, "TripTank");
    const double refilled = pending + level > kTankCapacity ? kTankCapacity : level + pending;
    store.EraseSection("TripTank");
    store.WriteFloat("TripTank", kKeyFuelLevel, refilled);
    const double before = level;
    level = store.ReadFloat("TripTank", kKeyFuelLevel);
    if (event) {
        event->levelBefore = before;
        event->entered = pending;
        event->fullTank = state.PendingRefuelFull;
        event->levelAfter = level;
    }
    Notify(env, store, event);
}

void RollOverDay(BoardEnv& env, TripStore::Session& store, const CivilDate& today) {
    const auto stamp = ParseDayStamp(store.ReadString("TripDay", kKeyDate, kDefaultDayStamp));
    if (!stamp || *stamp != today) {
        auto event = Before(env, store, ResetEvent::Kind::DayClosed, "TripDay");
        store.EraseSection("TripDay");
        store.WriteString("TripDay", kKeyDate, DayStamp(today));
        Notify(env, store, event);
    }
}

void RollOverMonth(BoardEnv& env, TripStore::Session& store, const CivilDate& today) {
    const std::string month = MonthStamp(today);
    if (store.ReadString("TripMonth", kKeyDate, kDefaultMonthStamp) != month) {
        auto event = Before(env, store, ResetEvent::Kind::MonthClosed, "TripMonth");
        store.EraseSection("TripMonth");
        store.WriteString("TripMonth", kKeyDate, month);
        Notify(env, store, event);
    }
}

// The cycle's store work, released by the caller.
enum class CycleEnd { EngineStopped, Complete };

CycleEnd RunStoreSteps(BoardState& state, BoardEnv& env, TripStore::Session& store,
                       bool& refuelApplied, CycleSteps steps) {
    double level = store.ReadFloat("TripTank", kKeyFuelLevel);
    env.display.SetText(kLevelField, FloatText(level));
    if (state.PendingRefuel != 0) {
        ApplyRefuel(env, store, state, level);
        refuelApplied = true;
    }
    if (state.live.EngineRpm == 0) {
        return CycleEnd::EngineStopped;
    }
    const CivilDate today = env.clock.Today();
    RollOverDay(env, store, today);
    RollOverMonth(env, store, today);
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
        if (env.beforeCommit) {
            store.CommitStarting(env.beforeCommit);
        }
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
                    state.PendingRefuelFull = false;
                }
            } catch (...) {
                // The failure in flight is the one reported.
            }
        }
        throw;
    }
    if (refuelApplied) {
        state.PendingRefuel = 0;
        state.PendingRefuelFull = false;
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

ResetEvent ResetBefore(TripStore::Session& store, ResetEvent::Kind kind, std::string_view section,
                       Clock& clock) {
    ResetEvent event;
    event.kind = kind;
    event.section = std::string(section);
    if (kind == ResetEvent::Kind::DayClosed || kind == ResetEvent::Kind::MonthClosed) {
        event.stamp = store.ReadString(section, kKeyDate, "");
        event.stamped = !event.stamp.empty();
    }
    event.atMs = clock.NowMs();
    const Counters c = ReadCounters(store, section);
    event.trip = c.trip;
    event.fuel = c.fuel;
    event.engineTime = c.engineTime;
    event.totalDistance = store.ReadFloat("TripTotal", kKeyTrip);
    return event;
}

void NotifyAfterCommit(TripStore::Session& store, ResetObserver& observer, ResetEvent event) {
    store.BeforeCommit(
        [&observer, e = event](std::string_view bytes) { observer.BeforeCommit(e, bytes); });
    store.AfterCommit([&observer, e = std::move(event)] { observer.OnReset(e); });
}

double IntegratedFuel(const LiveReadings& live, double& carry) {
    constexpr double kMsPerHour = 3600000;
    const double burnt =
        ToFloat(live.FuelRateText) * static_cast<double>(live.TickInterval) / kMsPerHour;
    const double due = carry + burnt;
    const double increment = RoundTo(due, -3);
    carry = due - increment;
    return increment;
}

}  // namespace tb
