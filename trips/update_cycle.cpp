// The four-trip build's trip update cycle: one run per change of the
// engine-time reading, with the store opened and released once.
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "board.h"
#include "commands.h"
#include "number_text.h"
#include "trip_counters.h"

namespace tb {

namespace {

// Where each accumulator is shown, in the order the fields are written.
struct TripFields {
    std::string_view section;
    std::string_view distance;
    std::string_view fuel;
    std::string_view consumption;
};

constexpr std::array<TripFields, 8> kTripFields = {{
    {"TripA", "Label26", "Label27", "Label51"},
    {"TripB", "Label52", "Label53", "Label54"},
    {"TripC", "Label28", "Label36", "Label49"},
    {"TripD", "Label95", "Label96", "Label97"},
    {"TripDay", "Label62", "Label63", "Label64"},
    {"TripMonth", "Label61", "Label68", "Label69"},
    {"TripTotal", "Label75", "Label76", "Label77"},
    {"TripTank", "Label82", "Label83", "Label84"},
}};

constexpr std::string_view kLevelField = "Label89";
constexpr std::string_view kRangeField = "Label34";
constexpr double kMsPerHour = 3600000;

struct Counters {
    double trip = 0;
    double fuel = 0;
    double engineTime = 0;
};

// Stored counters of one cycle, indexed like kTripCounterSet.
using CounterTable = std::array<Counters, kTripCounterSet.size()>;

std::size_t CanonicalIndex(std::string_view section) {
    for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
        if (kTripCounterSet[i] == section) {
            return i;
        }
    }
    return kTripCounterSet.size();
}

std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string DayStamp(const CivilDate& d) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", d.year);
    return TwoDigits(d.day) + "." + TwoDigits(d.month) + "." + year;
}

std::string MonthStamp(const CivilDate& d) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", d.year);
    return TwoDigits(d.month) + "." + year;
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

CounterTable ReadCounters(TripStore::Session& store) {
    CounterTable table;
    for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
        table[i].trip = store.ReadFloat(kTripCounterSet[i], kKeyTrip);
        table[i].fuel = store.ReadFloat(kTripCounterSet[i], kKeyFuel);
        table[i].engineTime = store.ReadFloat(kTripCounterSet[i], kKeyEngineTime);
    }
    return table;
}

void FormIncrements(CycleState& cycle, const LiveReadings& live) {
    cycle.DistanceIncrement = live.DistanceReading - cycle.PrevDistance;
    cycle.PrevDistance = live.DistanceReading;
    cycle.EngineTimeIncrement = live.EngineTimeReading - cycle.PrevEngineTime;
    cycle.PrevEngineTime = live.EngineTimeReading;
    // A longer interval (the first after start-up, or a gap in the data)
    // cannot be integrated; the previous increment stands.
    if (live.TickInterval < kFuelIntegrationLimitMs) {
        cycle.FuelIncrement = RoundTo(
            ToFloat(live.FuelRateText) * static_cast<double>(live.TickInterval) / kMsPerHour, -3);
    }
}

void ShowCounters(DisplayFields& display, const CounterTable& table, const CycleState& cycle,
                  double level) {
    for (const auto& f : kTripFields) {
        const auto& x = table[CanonicalIndex(f.section)];
        display.SetText(f.distance, FloatText(RoundTo(x.trip + cycle.DistanceIncrement, -1)));
    }
    for (const auto& f : kTripFields) {
        const auto& x = table[CanonicalIndex(f.section)];
        display.SetText(f.fuel, FloatText(RoundTo(x.fuel + cycle.FuelIncrement, -1)));
    }
    display.SetText(kLevelField, FloatText(RoundTo(level - cycle.FuelIncrement, -1)));
    for (const auto& f : kTripFields) {
        const auto& x = table[CanonicalIndex(f.section)];
        if (x.trip != 0) {
            display.SetText(f.consumption, Fixed2(x.fuel * 100 / x.trip));
        }
    }
    // With distance but no fuel since the refuel the range has no value yet:
    // the field keeps what it showed.
    const auto& tank = table[CanonicalIndex("TripTank")];
    if (tank.trip != 0 && tank.fuel != 0) {
        display.SetText(kRangeField, IntText(Round(level / tank.fuel * tank.trip)));
    }
}

void WriteIncrements(TripStore::Session& store, const CounterTable& table, const CycleState& cycle,
                     double level) {
    if (cycle.DistanceIncrement > 0) {
        for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
            store.WriteFloat(kTripCounterSet[i], kKeyTrip, table[i].trip + cycle.DistanceIncrement);
        }
    }
    if (cycle.FuelIncrement > 0) {
        for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
            store.WriteFloat(kTripCounterSet[i], kKeyFuel, table[i].fuel + cycle.FuelIncrement);
        }
        store.WriteFloat("TripTank", kKeyFuelLevel, level - cycle.FuelIncrement);
    }
    if (cycle.EngineTimeIncrement > 0) {
        for (std::size_t i = 0; i < kTripCounterSet.size(); ++i) {
            store.WriteFloat(kTripCounterSet[i], kKeyEngineTime,
                             table[i].engineTime + cycle.EngineTimeIncrement);
        }
    }
}

// The cycle's store work, released by the caller.
enum class CycleEnd { EngineStopped, Complete };

CycleEnd RunStoreSteps(BoardState& state, BoardEnv& env, TripStore::Session& store,
                       bool& refuelApplied) {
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
    const CounterTable table = ReadCounters(store);
    FormIncrements(state.cycle, state.live);
    ShowCounters(env.display, table, state.cycle, level);
    WriteIncrements(store, table, state.cycle, level);
    return CycleEnd::Complete;
}

}  // namespace

void ResetIncrements(CycleState& cycle) {
    cycle.DistanceIncrement = 0;
    cycle.FuelIncrement = 0;
    cycle.EngineTimeIncrement = 0;
}

void UpdateTrips(BoardState& state, BoardEnv& env) {
    TripStore::Session store = env.store.Open();
    bool refuelApplied = false;
    bool released = false;
    CycleEnd end = CycleEnd::Complete;
    try {
        end = RunStoreSteps(state, env, store, refuelApplied);
        released = true;
        store.Release();
    } catch (...) {
        // What was done before the failure is committed; a refuel counts as
        // applied only once its commit has succeeded, so a refused commit
        // leaves it for the next cycle.
        if (!released) {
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

}  // namespace tb
