// SPDX-License-Identifier: GPL-3.0-or-later
#include "poller.h"

#include <cstdio>
#include <limits>
#include <thread>

namespace tb::obd {

namespace {

using Clock = std::chrono::steady_clock;

// Counted from the steady clock's own start, which is no time of day: only differences between two
// results mean anything.
double Seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The caller's log function where one is set, else standard error. Both problem reporters of the
// poller get theirs from here.
std::function<void(const std::string&)> SinkOf(const PollerSettings& settings) {
    if (settings.log)
        return settings.log;
    return [](const std::string& text) { std::fprintf(stderr, "tarmolink-obd: %s\n", text.c_str()); };
}

// What the adapter said instead of a value, in its own words where it has some.
std::string StatusText(ElmStatus status) {
    // There is no default, so that a compiler can warn when a new status is not handled. The two
    // cases without words of their own leave the switch for the general text below.
    switch (status) {
        case ElmStatus::kNoData:
            return "NO DATA";
        case ElmStatus::kStopped:
            return "STOPPED";
        case ElmStatus::kUnableToConnect:
            return "UNABLE TO CONNECT: ignition off?";
        case ElmStatus::kBusError:
            return "a bus error";
        case ElmStatus::kUnknownCommand:
            return "?";
        case ElmStatus::kOk:
        case ElmStatus::kGarbage:
            break;
    }
    return "an answer that could not be read; --log FILE records it";
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out;
}

// The values read in turn: `often` ones five times a slow period. The fuel
// corrections only serve an estimate from the air; the intake temperature
// only the estimate from manifold pressure.
struct TurnPid {
    std::uint8_t pid;
    bool often;
    bool forAirEstimate;
    bool forSpeedDensity;
};
// The order counts on a new connection: values not asked yet are read from the top down. The
// engine load is wanted with any fuel source, as it is published as a reading besides serving the
// fuel cut.
constexpr TurnPid kTurnPids[] = {
    {kEngineLoad, true, false, false},       {kFuelSystemStatus, true, true, false},
    {kShortTermFuelTrim, true, true, false}, {kEquivalenceRatio, true, true, false},
    {kLongTermFuelTrim, false, true, false}, {kIntakeTemp, false, false, true},
    {kCoolantTemp, false, false, false},     {kModuleVoltage, false, false, false},
    {kRunTime, false, false, false},         {kMonitorStatus, false, false, false},
};

// The vehicle stopped answering on an open adapter (ignition off, bus lost).
struct VehicleSilent {
    // Thrown by Pass and caught in Session, which keeps the connection and asks again; the status
    // is that of the engine speed request.
    ElmStatus status;
};
// Repeated silence: the adapter may have lost the protocol; start over.
struct ResetAdapter {};

}  // namespace

// The other members are built from settings_, not from the parameter, which has been moved from by
// then.
Poller::Poller(PollerSettings settings)
    : settings_(std::move(settings)),
      adapterProblems_(SinkOf(settings_)),
      vehicleProblems_(SinkOf(settings_)),
      integrator_(settings_.maxStepSeconds) {}

// The flag is set first, then the mutex taken. A thread in Sleep has either not yet tested the
// flag, and will see it, or is already waiting, and gets the notification; without the lock the
// notification could fall between its test and its wait.
void Poller::Stop() {
    stop_ = true;
    std::lock_guard lock(wakeMutex_);
    wake_.notify_all();
}

// Only leaves a note. The thread in Run picks it up in ReadInTurn, so that a caller on another
// thread does not talk to the adapter itself.
void Poller::RequestTroubleCodes() {
    codesWanted_ = true;
}

// Hands out a copy made under the lock, so the caller can use it while the next pass is being
// read.
std::optional<Published> Poller::TakeNewer(std::uint64_t seen) {
    std::lock_guard lock(publishMutex_);
    if (published_.pass <= seen)
        return std::nullopt;
    return published_;
}

// True when the period has passed, false when the poller is to stop. Stop cuts the wait short.
bool Poller::Sleep(std::chrono::milliseconds period) {
    std::unique_lock lock(wakeMutex_);
    wake_.wait_for(lock, period, [this] { return stop_.load(); });
    return !stop_;
}

// One turn of the loop is one connection. A lost adapter and a wanted reset both end up here and
// lead to a new Session after the reopen delay; the reset has been reported by Session already, so
// its handler is empty.
void Poller::Run() {
    while (!stop_) {
        try {
            Session();
        } catch (const AdapterLost& lost) {
            adapterProblems_.Problem(std::string(lost.what()) + "; retrying", lost.Advice());
        } catch (ResetAdapter) {
        }
        // The last sample of this session and the first of the next are not neighbours in time,
        // and the integrator has to know before it is given the next one.
        integrator_.Break();
        if (!Sleep(settings_.reopenDelay))
            break;
    }
}

// A new connection knows nothing of the vehicle yet: no value read before
// it is ever sent again as new.
void Poller::Forget() {
    // The integrator is left alone, so its totals are not cleared by a reconnection. What was
    // published also stays as it is until the next pass completes.
    readings_ = {};
    corrections_ = {};
    intakeC_.reset();
    turns_.clear();
    codesRetryAt_.reset();
}

// The life of one connection: set up the adapter, wait for the vehicle, settle what to read, then
// make passes until stopped. It returns only when stopping; a lost adapter or a reset leaves it by
// exception, which also closes the port held here.
void Poller::Session() {
    const auto port = OpenAdapterPort(settings_.device, settings_.baud);
    // Declared after the port it talks through, so it is gone before the port is. The log is lent
    // to it and stays owned by the settings.
    ElmClient elm(*port, settings_.timings, settings_.exchangeLog.get());
    const std::vector<std::string> refused = elm.Initialise();
    adapterProblems_.Cleared();
    adapterProblems_.Say("adapter ready on " + settings_.device);
    if (!refused.empty())
        adapterProblems_.Say("the adapter refused " + Joined(refused) +
                             "; its answers are read either way");
    Forget();

    SupportedPids supported;
    std::vector<std::string> lostRanges;
    if (!WaitForVehicle(elm, &supported, &lostRanges))
        return;
    // Settled once per connection, from what the vehicle says it supports, and not changed when a
    // request later goes unanswered.
    const FuelSource source = ChooseFuelSource(supported, settings_.displacementLitres);
    // With the vehicle's own fuel rate as source, the trims, the ratio, the fuel system status and
    // the intake temperature are left out. An air flow source adds the first four, and
    // speed-density the intake temperature as well.
    for (const TurnPid& t : kTurnPids) {
        const bool wanted = (!t.forAirEstimate || source == FuelSource::kMassAirFlow ||
                             source == FuelSource::kSpeedDensity) &&
                            (!t.forSpeedDensity || source == FuelSource::kSpeedDensity);
        if (wanted && supported.Has(t.pid))
            turns_.push_back({t.pid, t.often, std::nullopt});
    }
    SayWhatIsRead(elm, supported, lostRanges, source);
    // Makes the first pass of each connection read the trouble codes, as Forget has dropped the
    // list.
    codesWanted_ = true;

    // Silent passes in a row; a single answered pass sets it back to 0.
    int silentPasses = 0;
    while (!stop_) {
        const auto started = Clock::now();
        try {
            Pass(elm, source);
            silentPasses = 0;
            vehicleProblems_.Cleared("the vehicle answers again");
        } catch (const VehicleSilent& silent) {
            integrator_.Break();
            vehicleProblems_.Problem("the vehicle does not answer (" + StatusText(silent.status) +
                                     "); asking again every second");
            // The first four silent passes wait and ask again on the same connection. The fifth
            // throws, and Run sets up the adapter anew.
            if (++silentPasses >= 5) {
                adapterProblems_.Say("no answer for five passes: resetting the adapter");
                throw ResetAdapter{};
            }
            if (!Sleep(settings_.retryDelay))
                return;
            continue;
        }
        // Keeps quick passes from following each other too closely. If minPass were 100 ms and the
        // pass took 30, the wait would be 70 ms; a pass longer than minPass is followed by the
        // next at once.
        const auto spent = Clock::now() - started;
        if (spent < settings_.minPass &&
            !Sleep(
                std::chrono::duration_cast<std::chrono::milliseconds>(settings_.minPass - spent)))
            return;
    }
}

void Poller::SayWhatIsRead(const ElmClient& elm, const SupportedPids& supported,
                           const std::vector<std::string>& lostRanges, FuelSource source) {
    if (elm.HeadersOn())
        adapterProblems_.Say(
            "the adapter's answers carry headers: read with them, the engine's (7E8) first where "
            "several modules answer");
    if (!lostRanges.empty())
        adapterProblems_.Say("no answer to " + Joined(lostRanges) + " after " +
                             std::to_string(ElmClient::kBitmapAttempts) +
                             " tries: the PIDs of that range are not read until the adapter is "
                             "set up again");
    switch (source) {
        case FuelSource::kNone:
            // Pressure is supported but the source is still none: what is lacking is the
            // displacement, which the user can supply. The other message is for a vehicle where
            // that would not help.
            if (supported.Has(kManifoldPressure))
                adapterProblems_.Say(
                    "no fuel rate: the vehicle gives neither its fuel rate (PID 5E) nor its air "
                    "flow (PID 10); give the engine's size with --displacement LITRES to estimate "
                    "it from the manifold pressure. Until then fuel is sent as 0");
            else
                adapterProblems_.Say(
                    "no fuel rate: the vehicle gives neither its fuel rate (PID 5E), nor its air "
                    "flow (PID 10), nor its manifold pressure (PID 0B); fuel is sent as 0");
            break;
        case FuelSource::kFuelRate:
            adapterProblems_.Say("fuel rate from " + std::string(FuelSourceName(source)));
            break;
        case FuelSource::kMassAirFlow:
        case FuelSource::kSpeedDensity: {
            // Names the corrections this vehicle supports. They are the PIDs marked forAirEstimate
            // in kTurnPids, and the two lists have to be kept in step.
            std::vector<std::string> with;
            for (const auto& [pid, name] :
                 {std::pair{kEquivalenceRatio, "commanded ratio (44)"},
                  std::pair{kShortTermFuelTrim, "short-term trim (06)"},
                  std::pair{kLongTermFuelTrim, "long-term trim (07)"},
                  std::pair{kFuelSystemStatus, "fuel cut (03)"}})
                if (supported.Has(pid))
                    with.push_back(name);
            adapterProblems_.Say("fuel rate from " + std::string(FuelSourceName(source)) +
                                 (with.empty() ? "" : ", with the engine's " + Joined(with)));
            break;
        }
    }
}

bool Poller::WaitForVehicle(ElmClient& elm, SupportedPids* supported,
                            std::vector<std::string>* lost) {
    while (!stop_) {
        ElmStatus status;
        // Emptied before each try, so that only the ranges lost in the last one are reported.
        lost->clear();
        *supported = elm.ReadSupported(&status, lost);
        if (!supported->Empty())
            return true;
        vehicleProblems_.Problem("the vehicle does not answer (" + StatusText(status) +
                                 "); asking again every second");
        if (!Sleep(settings_.retryDelay))
            return false;
    }
    return false;
}

// Nothing can mean no answer or an answer too short to decode. The status, where asked for, comes
// from the request alone.
std::optional<double> Poller::Read(ElmClient& elm, std::uint8_t pid, ElmStatus* status) {
    const auto data = elm.ReadPid(pid, status);
    if (!data)
        return std::nullopt;
    return DecodePid(pid, *data);
}

// *answered is kept apart from the result: with speed-density the pressure may answer while the
// engine speed does not. There is then no rate, but the vehicle is not silent.
std::optional<double> Poller::FuelRate(ElmClient& elm, FuelSource source,
                                       std::optional<double> rpm, bool* answered) {
    std::optional<double> rate;
    std::optional<double> manifold;
    std::optional<double> air;
    switch (source) {
        case FuelSource::kFuelRate:
            // The engine's own figure is taken without the corrections; they belong to the
            // estimates from air. Only the user's factor below still applies.
            rate = Read(elm, kEngineFuelRate);
            *answered = rate.has_value();
            break;
        case FuelSource::kMassAirFlow:
            air = Read(elm, kMassAirFlow);
            *answered = air.has_value();
            break;
        case FuelSource::kSpeedDensity:
            manifold = Read(elm, kManifoldPressure);
            *answered = manifold.has_value();
            // 25 °C stands in until the first intake temperature of this connection has been read,
            // since the slow values come after the fuel rate in a pass.
            if (manifold && rpm)
                air = AirFlowFromSpeedDensity(*manifold, intakeC_.value_or(25.0), *rpm,
                                              settings_.displacementLitres,
                                              settings_.volumetricEfficiency);
            break;
        case FuelSource::kNone:
            break;
    }
    // The load and the corrections are from earlier passes. The manifold pressure is set only with
    // speed-density, so with an air flow source the load alone can confirm a fuel cut.
    if (air)
        rate = CorrectedFuelRate(*air, settings_.fuel, corrections_,
                                 FuelCut(corrections_, readings_.loadPercent, manifold));
    // Applied to each source alike: 6.0 l/h with a factor of 1.05 becomes 6.3.
    if (rate)
        *rate *= settings_.fuelFactor;
    return rate;
}

// One round: the fast values first, then the totals, then a few slow values, and publication last.
// Throwing VehicleSilent before readings_ is touched means a silent pass publishes nothing.
void Poller::Pass(ElmClient& elm, FuelSource source) {
    const auto started = Clock::now();
    ElmStatus status = ElmStatus::kOk;
    const auto rpm = Read(elm, kEngineSpeed, &status);
    // No bus at all: the other requests would only search again.
    if (!rpm && status == ElmStatus::kUnableToConnect)
        throw VehicleSilent{status};
    const auto speed = Read(elm, kVehicleSpeed);
    // Taken right after the speed and before the fuel request, whose duration would otherwise
    // shift the moment the speed is counted from.
    const auto sampled = Clock::now();
    bool rateAnswered = false;
    const auto rate = FuelRate(elm, source, rpm, &rateAnswered);
    // One answer out of the three is enough to go on, so a vehicle lacking one of these values is
    // not taken for silent.
    if (!rpm && !speed && !rateAnswered)
        throw VehicleSilent{status};
    // After the check for silence, so that a vehicle that has gone quiet altogether is not said to
    // lack a speed.
    NoteSpeed(speed.has_value(), rpm.has_value());

    // This pass's values only: what did not answer is unknown now, not what
    // it was the pass before.
    readings_.rpm = rpm;
    readings_.speedKmh = speed;
    readings_.fuelRateLph = rate;
    // Missing values are handed over as missing. The totals are fetched straight after, so what is
    // published already includes this sample.
    integrator_.Add({Seconds(sampled), speed, rpm, rate});
    readings_.totals = integrator_.Totals();

    ReadInTurn(elm, started);

    // Written before the lock is taken, so that a slow disk does not hold up TakeNewer.
    if (settings_.recorder)
        settings_.recorder->Write(Seconds(sampled), MapReadings(readings_, selectedCode_));
    std::lock_guard lock(publishMutex_);
    published_.readings = readings_;
    // Goes on counting through reconnections, so the number a caller of TakeNewer has seen stays
    // comparable.
    ++published_.pass;
}

void Poller::NoteSpeed(bool answered, bool engineAnswered) {
    if (answered) {
        passesWithoutSpeed_ = 0;
        if (noSpeedSaid_)
            adapterProblems_.Say("the vehicle speed answers again: distance is counted");
        noSpeedSaid_ = false;
        return;
    }
    // Only passes in which the engine speed did answer are counted, as the && skips the increment
    // otherwise. noSpeedSaid_ keeps the message to once until the speed returns.
    if (engineAnswered && ++passesWithoutSpeed_ >= kPassesBeforeNoSpeedIsSaid && !noSpeedSaid_) {
        adapterProblems_.Say(
            "the vehicle does not give its speed (PID 0D): distance is not counted, engine time "
            "and fuel are");
        noSpeedSaid_ = true;
    }
}

// The trouble codes when wanted, then the most overdue values: one a pass,
// a second while the pass is quick, so that a slow adapter spreads them over
// the passes instead of holding up the next fast sample.
void Poller::ReadInTurn(ElmClient& elm, Clock::time_point passStarted) {
    // Counts the trouble codes too, so a pass that reads them has fewer turns left for the values.
    int turns = 0;
    if (codesRetryAt_ && Clock::now() >= *codesRetryAt_) {
        codesRetryAt_.reset();
        codesWanted_ = true;
    }
    // Read and cleared in one step, before the request goes out: a wish that arrives while the
    // codes are being read stays set for the next pass.
    if (codesWanted_.exchange(false)) {
        ReadCodes(elm);
        ++turns;
    }
    // The first turn is taken however long the pass has lasted, so that a slow adapter still gets
    // through the slow values. Further ones need time left within kQuickPass.
    while (turns < kTurnsPerPass && (turns == 0 || Clock::now() - passStarted < kQuickPass)) {
        Turn* turn = MostOverdue(Clock::now());
        if (!turn)
            return;
        // Noted before the answer is known: a value that does not answer waits its whole period
        // too, instead of being asked again in each pass.
        turn->asked = Clock::now();
        ReadTurn(elm, turn->pid);
        ++turns;
    }
}

// Lateness is measured in periods, not seconds. With a slow period of 10 s, a frequent value asked
// 3 s ago stands at 3 / 2 = 1.5 and goes before a slow one asked 12 s ago, at 1.2. Nothing is
// returned when no value is due.
Poller::Turn* Poller::MostOverdue(Clock::time_point now) {
    Turn* most = nullptr;
    double mostOverdue = 1;  // due: at least a whole period since it was asked
    for (Turn& turn : turns_) {
        if (!turn.asked)
            return &turn;  // never asked on this connection: in table order
        const auto period = turn.often ? settings_.slowPeriod / 5 : settings_.slowPeriod;
        // The lower bound of a millisecond keeps a period of zero from dividing by zero.
        const double overdue = std::chrono::duration<double>(now - *turn.asked).count() /
                               std::max(std::chrono::duration<double>(period).count(), 1e-3);
        if (overdue >= mostOverdue) {
            most = &turn;
            mostOverdue = overdue;
        }
    }
    return most;
}

// Reads one slow value and files it where it is used: readings_ for what is published,
// corrections_ for the fuel estimate, intakeC_ for speed-density. The monitor status is not kept;
// it only tells whether the code list is out of date.
void Poller::ReadTurn(ElmClient& elm, std::uint8_t pid) {
    if (pid == kMonitorStatus) {
        // If the list holds one code and the count says 2, the codes are read again in the next
        // pass, this one being past that step. Without a list there is nothing to compare.
        if (auto data = elm.ReadPid(pid)) {
            // A code count that differs from the list read: a code was set or cleared.
            if (auto monitor = DecodeMonitorStatus(*data);
                monitor && readings_.troubleCodes &&
                monitor->troubleCodeCount != int(readings_.troubleCodes->size()))
                codesWanted_ = true;
        }
        return;
    }
    const auto value = Read(elm, pid);
    if (pid == kIntakeTemp) {
        if (value)
            intakeC_ = value;  // only an input of the estimate: the last one read serves
        return;
    }
    // Each holds its last read until the next one; unanswered, it is unknown.
    const std::pair<std::uint8_t, std::optional<double>*> holders[] = {
        {kEngineLoad, &readings_.loadPercent},
        {kCoolantTemp, &readings_.coolantC},
        {kModuleVoltage, &readings_.voltage},
        {kRunTime, &readings_.runTimeSeconds},
        {kFuelSystemStatus, &corrections_.fuelSystemStatus},
        {kShortTermFuelTrim, &corrections_.shortTrimPercent},
        {kLongTermFuelTrim, &corrections_.longTrimPercent},
        {kEquivalenceRatio, &corrections_.equivalenceRatio},
    };
    for (const auto& [held, holder] : holders)
        if (held == pid)
            *holder = value;
}

// A failed read keeps the list there was and sets a time to try again. An empty list is a
// successful answer, no codes, and differs from a list not read yet.
void Poller::ReadCodes(ElmClient& elm) {
    if (auto codes = elm.ReadTroubleCodes())
        readings_.troubleCodes = std::move(*codes);
    else
        codesRetryAt_ = Clock::now() + settings_.slowPeriod;  // not every pass
}

}  // namespace tb::obd
