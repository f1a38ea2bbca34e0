/*
 * Run repeats Session until stopped; a session opens the adapter, waits for the vehicle, chooses
 * the fuel source and then loops over Pass. Failures travel as exceptions: VehicleSilent is
 * handled inside the session with the port still open, while AdapterLost and ResetAdapter leave
 * it, so the port is opened anew. Other threads touch the poller through two atomic flags, the
 * wake condition and published_, which has its own mutex; the working readings and the integrator
 * belong to the poller thread alone.
 */
#include "poller.h"

#include <cstdio>
#include <thread>

namespace tb::obd {

using Clock = std::chrono::steady_clock;

namespace {

// The steady clock's origin is arbitrary, so just the difference between two such values has a
// meaning.
double Seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::function<void(const std::string&)> SinkOf(const PollerSettings& settings) {
    if (settings.log)
        return settings.log;
    return [](const std::string& text) { std::fprintf(stderr, "tarmolink-obd: %s\n", text.c_str()); };
}

// What the adapter said instead of a value, in its own words where it has some.
std::string StatusText(ElmStatus status) {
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

// The vehicle stopped answering on an open adapter (ignition off, bus lost).
struct VehicleSilent {
    ElmStatus status;
};
// Repeated silence: the adapter may have lost the protocol; start over.
struct ResetAdapter {};

}  // namespace

// settings_ is declared before both logs and so is initialised first; the sinks have to be taken
// from it, as the parameter has been moved from.
Poller::Poller(PollerSettings settings)
    : settings_(std::move(settings)),
      adapterProblems_(SinkOf(settings_)),
      vehicleProblems_(SinkOf(settings_)) {}

void Poller::Stop() {
    stop_ = true;
    // Sleep holds this mutex from its check of stop_ until it waits. Taking it here keeps the
    // notification from falling into that gap and being missed.
    std::lock_guard lock(wakeMutex_);
    wake_.notify_all();
}

void Poller::RequestTroubleCodes() {
    // A flag and no more: the next Pass to reach its end does the reading, and requests made
    // before then merge into one.
    codesWanted_ = true;
}

std::optional<Published> Poller::TakeNewer(std::uint64_t seen) {
    std::lock_guard lock(publishMutex_);
    if (published_.pass <= seen)
        return std::nullopt;
    return published_;
}

bool Poller::Sleep(std::chrono::milliseconds period) {
    std::unique_lock lock(wakeMutex_);
    // The predicate sends spurious wake-ups back to waiting and ends the wait at once if Stop came
    // first.
    wake_.wait_for(lock, period, [this] { return stop_.load(); });
    return !stop_;
}

void Poller::Run() {
    while (!stop_) {
        try {
            Session();
        } catch (const AdapterLost& lost) {
            adapterProblems_.Problem(std::string(lost.what()) + "; retrying");
        } catch (ResetAdapter) {
        }
        // Reached after a lost adapter, a reset and a plain return alike, so that the next sample
        // is not joined to the last one across the outage.
        integrator_.Break();
        if (!Sleep(settings_.reopenDelay))
            break;
    }
}

// The port and the client are locals, so each way out of the session releases them. The client
// works on *port and is declared after it, so it is destroyed first.
void Poller::Session() {
    const auto port = OpenAdapterPort(settings_.device, settings_.baud);
    ElmClient elm(*port, settings_.timings, settings_.exchangeLog.get());
    const std::vector<std::string> refused = elm.Initialise();
    // An opened port is not yet a working adapter; the problem counts as over when Initialise has
    // returned.
    adapterProblems_.Cleared();
    adapterProblems_.Say("adapter ready on " + settings_.device);
    if (!refused.empty()) {
        std::string names;
        for (const auto& setting : refused)
            names += (names.empty() ? "" : ", ") + setting;
        adapterProblems_.Say("the adapter refused " + names +
                             (elm.HeadersOn() ? "; its answers are read with their headers"
                                              : "; its answers are read the same"));
    }

    SupportedPids supported;
    if (!WaitForVehicle(elm, &supported))
        return;
    // Chosen once per session, so a different vehicle is judged afresh after a reopen, but a
    // source that falls silent later is not replaced by another.
    const FuelSource source = ChooseFuelSource(supported, settings_.displacementLitres);
    adapterProblems_.Say("fuel rate from " + std::string(FuelSourceName(source)));
    if (source == FuelSource::kNone)
        adapterProblems_.Say(
            "no fuel rate: the vehicle has neither PID 5E nor 10, and speed-density needs PID 0B "
            "and --displacement; fuel is sent as 0");
    // The clock's epoch as the last time normally makes the slow PIDs due in the first pass, and
    // the codes are read again for the same fresh start.
    lastSlow_ = {};
    codesWanted_ = true;

    int silentPasses = 0;
    while (!stop_) {
        const auto started = Clock::now();
        try {
            Pass(elm, source, supported);
            silentPasses = 0;
            vehicleProblems_.Cleared("the vehicle answers again");
        } catch (const VehicleSilent& silent) {
            integrator_.Break();
            vehicleProblems_.Problem("the vehicle does not answer (" + StatusText(silent.status) +
                                     "); asking again every second");
            // The count is of silent passes in a row, as a good pass sets it to 0. The fifth
            // throws without another pause, so with the default delay the reset comes after four
            // waits of one second plus the time of the requests.
            if (++silentPasses >= 5) {
                adapterProblems_.Say("no answer for five passes: resetting the adapter");
                throw ResetAdapter{};
            }
            if (!Sleep(settings_.retryDelay))
                return;
            continue;
        }
        // minPass is the shortest time from one start to the next: with the default 200 ms, a pass
        // of 80 ms is followed by a pause of 120 ms, one of 250 ms by none.
        const auto spent = Clock::now() - started;
        if (spent < settings_.minPass &&
            !Sleep(
                std::chrono::duration_cast<std::chrono::milliseconds>(settings_.minPass - spent)))
            return;
    }
}

bool Poller::WaitForVehicle(ElmClient& elm, SupportedPids* supported) {
    // No reset is tried here: the request repeats until some bitmap has a bit set, the poller is
    // stopped or the adapter is lost.
    while (!stop_) {
        ElmStatus status;
        *supported = elm.ReadSupported(&status);
        if (!supported->Empty())
            return true;
        vehicleProblems_.Problem("the vehicle does not answer (" + StatusText(status) +
                                 "); asking again every second");
        if (!Sleep(settings_.retryDelay))
            return false;
    }
    return false;
}

// An empty result covers both no answer and one too short to decode; *status tells what the client
// reported.
std::optional<double> Poller::Read(ElmClient& elm, std::uint8_t pid, ElmStatus* status) {
    const auto data = elm.ReadPid(pid, status);
    if (!data)
        return std::nullopt;
    return DecodePid(pid, *data);
}

// One round of requests. Engine speed and vehicle speed are asked whatever the bitmaps say; the
// other PIDs are asked if listed as supported, the fuel source having been chosen by that rule.
void Poller::Pass(ElmClient& elm, FuelSource source, const SupportedPids& supported) {
    ElmStatus status = ElmStatus::kOk;
    const auto rpm = Read(elm, kEngineSpeed, &status);
    // No bus at all: the other requests would only search again.
    if (!rpm && status == ElmStatus::kUnableToConnect)
        throw VehicleSilent{status};
    const auto speed = Read(elm, kVehicleSpeed);
    // Stamped right after the speed answer, because the later requests take time and would shift
    // the sample away from the moment it describes.
    const auto sampled = Clock::now();
    const auto load = supported.Has(kEngineLoad) ? Read(elm, kEngineLoad) : std::nullopt;

    std::optional<double> rate;
    // Kept apart from rate: a manifold pressure without engine speed gives no rate, yet it proves
    // that the vehicle answers.
    bool rateAnswered = false;
    switch (source) {
        case FuelSource::kFuelRate:
            rate = Read(elm, kEngineFuelRate);
            rateAnswered = rate.has_value();
            break;
        case FuelSource::kMassAirFlow:
            if (auto maf = Read(elm, kMassAirFlow)) {
                rate = FuelRateFromAirFlow(*maf, settings_.fuel);
                rateAnswered = true;
            }
            break;
        case FuelSource::kSpeedDensity:
            // Until an intake temperature has been read, 25 °C takes its place.
            if (auto map = Read(elm, kManifoldPressure)) {
                rateAnswered = true;
                if (rpm)
                    rate = FuelRateFromAirFlow(
                        AirFlowFromSpeedDensity(*map, intakeC_.value_or(25.0), *rpm,
                                                settings_.displacementLitres),
                        settings_.fuel);
            }
            break;
        case FuelSource::kNone:
            break;
    }
    // One answer is enough to go on. status comes from the engine speed request, the one read that
    // passes it in.
    if (!rpm && !speed && !load && !rateAnswered)
        throw VehicleSilent{status};
    // After the silence check, so that a pass without any answer does not count as one that lacks
    // the speed.
    NoteSpeed(speed.has_value(), rpm.has_value());

    // This pass's values only: what did not answer is unknown now, not what
    // it was the pass before.
    readings_.rpm = rpm;
    readings_.speedKmh = speed;
    readings_.loadPercent = load;
    readings_.fuelRateLph = rate;
    integrator_.Add({Seconds(sampled), speed, rpm, rate});
    readings_.totals = integrator_.Totals();

    // The time is taken again after the reads, so the period runs from the end of one slow round
    // to the start of the next.
    if (Clock::now() - lastSlow_ >= settings_.slowPeriod) {
        ReadSlow(elm, supported);
        lastSlow_ = Clock::now();
    }
    // exchange reads and clears in one step, so a request arriving during ReadCodes stays set for
    // the next pass. Coming after ReadSlow, it also serves a changed code count in the same pass.
    if (codesWanted_.exchange(false))
        ReadCodes(elm);

    // Locked for the copy alone, so TakeNewer does not wait for the adapter; values and pass
    // number change together.
    std::lock_guard lock(publishMutex_);
    published_.readings = readings_;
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
    // The counter rises just when the engine answered; a pass without either value leaves it as it
    // was. The message comes on the fifth such pass and not again until the speed has returned.
    if (engineAnswered && ++passesWithoutSpeed_ >= kPassesBeforeNoSpeedIsSaid && !noSpeedSaid_) {
        adapterProblems_.Say(
            "the vehicle does not give its speed (PID 0D): distance is not counted, engine time "
            "and fuel are");
        noSpeedSaid_ = true;
    }
}

void Poller::ReadSlow(ElmClient& elm, const SupportedPids& supported) {
    // A failed code read is taken up again here, which spaces the attempts by slowPeriod.
    if (codesRetry_) {
        codesRetry_ = false;
        codesWanted_ = true;
    }
    // Each holds its last read until the next one; unanswered, it is unknown.
    if (supported.Has(kCoolantTemp))
        readings_.coolantC = Read(elm, kCoolantTemp);
    if (supported.Has(kIntakeTemp))
        if (auto v = Read(elm, kIntakeTemp))
            intakeC_ = v;  // only an input of the estimate: the last one read serves
    if (supported.Has(kRunTime))
        readings_.runTimeSeconds = Read(elm, kRunTime);
    if (supported.Has(kModuleVoltage))
        readings_.voltage = Read(elm, kModuleVoltage);
    if (supported.Has(kMonitorStatus)) {
        if (auto data = elm.ReadPid(kMonitorStatus)) {
            // A code count that differs from the list read: a code was set or cleared.
            if (auto monitor = DecodeMonitorStatus(*data);
                monitor && monitor->troubleCodeCount != int(readings_.troubleCodes.size()))
                codesWanted_ = true;
        }
    }
}

// On failure the earlier list stays in the readings, so the codes do not vanish because of one
// missed answer.
void Poller::ReadCodes(ElmClient& elm) {
    if (auto codes = elm.ReadTroubleCodes())
        readings_.troubleCodes = std::move(*codes);
    else
        codesRetry_ = true;  // with the next slow PIDs, not every pass
}

}  // namespace tb::obd
