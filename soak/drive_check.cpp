// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_check.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "number_text.h"
#include "profile.h"

namespace tb::soak {

// Replays a simulator trace to work out what the dashboard should have counted, and checks that
// sum against the trip store. Feed keeps the latest engine speed and distance as records pass, and
// lets Cycle close a trip cycle at each changed engine-time reading. ReadStore brings the file
// into the same Counted form, section by section, and StoreAdded compares the difference of two
// such snapshots with the replayed sum. The replay carries its readings from one trace to the
// next, so traces must be fed in the order they were driven.
const std::vector<std::string> kSteadySections = {"TripTotal", "TripA", "TripB",
                                                  "TripC",     "TripD", "TripTank"};

namespace {

// The ids the dashboard answers 0: the one it subscribes but does not show.
bool AnsweredZero(int id) {
    return id == 137;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The engine time added lags one reading behind, because Feed stores the new reading only after
// this returns. Readings 1, 2, 3 with the engine running add 0, 1, 1. With the engine stopped the
// baselines stay put, so that spell's travel and engine time fall into the next running cycle.
bool TraceReplay::Cycle(const std::string& value, Counted& into) {
    const double reading = std::stod(value);
    if (reading == engineReading_)
        return false;
    if (rpm_ != 0) {
        // After a server restart the readings start again below the last
        // ones the dashboard saw: the first cycle measures the distance from
        // them (a drop, nothing added) and adds the earlier server's last
        // engine second (unknown here), the second adds a drop of engine time.
        if (skipDistance_ > 0)
            --skipDistance_;
        else if (distance_ - prevDistance_ > 0)
            into.distance += distance_ - prevDistance_;
        if (skipEngine_ > 0)
            --skipEngine_;
        else if (engineReading_ - prevEngine_ > 0)
            into.engineTime += engineReading_ - prevEngine_;
        prevDistance_ = distance_;
        prevEngine_ = engineReading_;
    }
    return true;
}

void TraceReplay::Feed(const std::string& tracePath, bool midDrive) {
    if (midDrive) {
        skipDistance_ = 1;
        skipEngine_ = 2;
    }
    // Only the mark of a lost dashboard is cleared; readings and baselines stay for the next
    // trace.
    gone_ = false;
    std::ifstream in(tracePath);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        long long sent = 0, answeredAt = 0;
        int id = 0;
        std::string answer, value;
        fields >> sent >> answeredAt >> id >> answer;
        std::getline(fields >> std::ws, value);
        ++records;
        // After the first '-' everything counts as unanswered, whatever its own answer field says.
        if (answer == "-" || gone_) {
            ++unanswered;
            if (!gone_ && id == 87 && !value.empty()) {
                // The dashboard went while handling this one: its cycle may
                // or may not have been committed.
                Counted c = counted;
                // Cycle moves the baselines, so the trial runs on a copy and leaves this replay at
                // the last answered cycle. A trial that adds nothing leaves withInFlight unset.
                TraceReplay copy = *this;
                if (copy.Cycle(value, c) &&
                    c.distance + c.engineTime > counted.distance + counted.engineTime)
                    withInFlight = c;
            }
            gone_ = true;
            continue;
        }
        ++answered;
        if (answer != (AnsweredZero(id) ? "0" : "1"))
            ++wrongAnswers;
        if (id == 11)
            rpm_ = std::stoi(value);
        else if (id == 134)
            distance_ = std::stod(value);
        else if (id == 87) {
            const bool running = rpm_ != 0;
            // Must come before engineReading_ is overwritten, since Cycle detects a change by
            // comparing with the old reading.
            if (Cycle(value, counted) && running)
                ++cycles;
            engineReading_ = std::stod(value);
        }
    }
}

StoreState ReadStore(const std::string& path) {
    StoreState s;
    // A missing file is no fault: exists stays false, and StoreAdded takes its counters as zero.
    std::ifstream probe(path, std::ios::binary);
    if (!probe)
        return s;
    s.exists = true;
    const std::string bytes = ReadAll(path);
    if (bytes.empty()) {
        s.fault = "empty file";
        return s;
    }
    // This also guarantees that the search below finds a CR LF for each line, so end is never
    // npos.
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
        s.fault = "the last line has no CR LF";
        return s;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, end - at);
        at = end + 2;
        // An empty line and a bare "[]" both count as torn.
        const bool header = line.size() > 2 && line.front() == '[' && line.back() == ']';
        if (!header && line.find('=') == std::string::npos) {
            s.fault = "a torn line: " + line;
            return s;
        }
    }
    const Profile profile(bytes);
    for (const auto& section : kSteadySections) {
        Counted c;
        for (const auto& [key, into] : {std::pair<const char*, double*>{"Trip", &c.distance},
                                        {"EngineTime", &c.engineTime}}) {
            // An absent counter stays 0; only one that is present but does not convert is a fault.
            const auto value = profile.Get(section, key);
            if (!value)
                continue;
            try {
                *into = ToFloat(*value);
            } catch (const std::exception& e) {
                s.fault = section + "." + key + ": " + e.what();
                return s;
            }
        }
        s.sections[section] = c;
    }
    return s;
}

bool StoreAdded(const StoreState& before, const StoreState& after, const Counted& count,
                double engineSlack, std::string* why) {
    for (const auto& section : kSteadySections) {
        const auto find = [&](const StoreState& s) {
            const auto it = s.sections.find(section);
            return it == s.sections.end() ? Counted{} : it->second;
        };
        const Counted b = find(before), a = find(after);
        // The store keeps each sum as its shortest text, so a long sum may
        // differ from the exact one in the last of its digits.
        const double distanceSlack = 1e-9 * std::max(1.0, std::fabs(a.distance));
        // Engine time may exceed the count by the slack but never fall short: a count of 100 with
        // slack 1 accepts 100 to 101. Distance may differ either way by a billionth, so 2e-6 at
        // 2000.
        const bool ok = std::fabs(a.distance - b.distance - count.distance) <= distanceSlack &&
                        a.engineTime - b.engineTime >= count.engineTime &&
                        a.engineTime - b.engineTime <= count.engineTime + engineSlack;
        if (!ok) {
            if (why) {
                std::ostringstream m;
                // Seventeen digits tell any two doubles apart; the default six would hide a small
                // mismatch.
                m.precision(17);
                m << section << ": distance " << b.distance << " -> " << a.distance
                  << " (expected +" << count.distance << "), engine time " << b.engineTime << " -> "
                  << a.engineTime << " (expected +" << count.engineTime << ")";
                *why = m.str();
            }
            return false;
        }
    }
    return true;
}

long ResidentKb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // The label is six characters long; stol skips the blanks after it and stops before the
        // unit.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

std::map<std::string, std::string> ReadKeyValues(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first '=', so "a=b=c" gives "b=c" for a. A repeated key keeps its last
        // value.
        if (const auto eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

}  // namespace tb::soak
