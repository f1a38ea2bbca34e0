// SPDX-License-Identifier: GPL-3.0-or-later
// What the trip cycle and the reset buttons tell an observer (the logbook)
// when they reset a section: the figures the section held just before, told
// only after the store's commit that made the reset has succeeded. So that a
// kill between that commit and the observer's work loses nothing, the
// observer is also told just before the commit, and at the start of every
// session of the store. Without an observer nothing extra is read or done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "trip_store.h"

namespace tb {

struct ResetEvent {
    enum class Kind { DayClosed, MonthClosed, Refuel, TripReset };
    Kind kind = Kind::DayClosed;
    std::string section;    // "TripDay", "TripMonth", "TripTank", "TripA" ...
    std::string stamp;      // the day or month stamp closed, as stored
    bool stamped = false;   // the stamp was in the store (not its default)
    std::int64_t atMs = 0;  // the clock's now, ms since 30.12.1899 local time
    double trip = 0;        // the section's counters before the reset
    double fuel = 0;
    double engineTime = 0;
    double totalDistance = 0;  // "TripTotal" "Trip" as stored then
    // Refuel only.
    double levelBefore = 0;
    double entered = 0;     // the litres of the dialog (36 for "Полный бак")
    bool fullTank = false;  // "Полный бак" was pressed
    double levelAfter = 0;
};

class ResetObserver {
  public:
    virtual ~ResetObserver() = default;
    // Called once per reset, in their order, after the commit. Must not
    // throw and must not wait long: a failure is the observer's to report.
    virtual void OnReset(const ResetEvent& event) noexcept = 0;
    // Called for each reset of a commit, in their order, just before the
    // commit puts storeBytes in place (not when the commit changes nothing).
    virtual void BeforeCommit(const ResetEvent& /*event*/,
                              std::string_view /*storeBytes*/) noexcept {}
    // Called at the start of every session of the store, under its lock,
    // before anything else of the session. Must not open the store.
    virtual void OnStoreOpen(const StoreAtOpen& /*store*/) noexcept {}
};

}  // namespace tb
