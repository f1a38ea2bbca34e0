// SPDX-License-Identifier: GPL-3.0-or-later
// What a drive must have left in the trip store, worked out from the
// simulator's trace (one line per record sent: send time, answer time, id,
// answer or '-', value), and a check that a store file is whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tb::soak {

// The part of the store a drive adds to: distance and engine time of the
// sections that never roll over.
struct Counted {
    double distance = 0;
    double engineTime = 0;
};

// Follows the dashboard's trip cycle through the records it answered. One
// replay per dashboard process; several traces in a row when its server was
// restarted.
class TraceReplay {
  public:
    // Feeds one trace. midDrive: the dashboard already drove with an earlier
    // server whose trace is not fed, so the first cycles only set the
    // baseline; check the store with an engine-time slack of 1.
    void Feed(const std::string& tracePath, bool midDrive = false);

    std::uint64_t records = 0;     // lines of the traces
    std::uint64_t answered = 0;    // answered 0 or 1
    std::uint64_t unanswered = 0;  // the send in flight when the dashboard went, and after
    std::uint64_t wrongAnswers =
        0;           // 1 for an id the dashboard does not handle, or 0 for one it does
    int cycles = 0;  // answered engine-time changes with the engine running

    // What the answered cycles added.
    Counted counted;
    // What they added with the cycle in flight, when one was in flight.
    std::optional<Counted> withInFlight;

  private:
    bool Cycle(const std::string& value, Counted& into);

    int rpm_ = 0;
    double distance_ = 0, prevDistance_ = 0;
    double engineReading_ = 0, prevEngine_ = 0;
    int skipDistance_ = 0, skipEngine_ = 0;
    bool gone_ = false;
};

using Sections = std::map<std::string, Counted>;

// The sections checked: every one that only a refuel or a button resets.
extern const std::vector<std::string> kSteadySections;

struct StoreState {
    bool exists = false;
    std::string fault;  // empty when the file is whole
    Sections sections;
};

// Reads the store: every line a header or Key=Value ending in CR LF, every
// counter present converts as a number.
StoreState ReadStore(const std::string& path);

// Whether after - before equals the drive's count in every steady section
// (the engine time up to engineSlack more).
bool StoreAdded(const StoreState& before, const StoreState& after, const Counted& count,
                double engineSlack = 0, std::string* why = nullptr);

// Resident set of a process in kB from /proc, 0 when it has gone.
long ResidentKb(int pid);

std::map<std::string, std::string> ReadKeyValues(const std::string& path);

}  // namespace tb::soak
