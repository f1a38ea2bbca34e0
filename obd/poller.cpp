#include "poller.h"

#include <cstdio>
#include <thread>

namespace tb::obd {

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

void Log(const std::string& text) {
    std::fprintf(stderr, "tarmolink-obd: %s\n", text.c_str());
}

// The vehicle stopped answering on an open adapter (ignition off, bus lost).
struct VehicleSilent {};

}  // namespace

Poller::Poller(PollerSettings settings) : settings_(std::move(settings)) {}

void Poller::Stop() {
    stop_ = true;
    std::lock_guard lock(wakeMutex_);
    wake_.notify_all();
}

void Poller::RequestTroubleCodes() {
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
    wake_.wait_for(lock, period, [this] { return stop_.load(); });
    return !stop_;
}

void Poller::Run() {
    std::string lastProblem;
    while (!stop_) {
        try {
            Session();
        } catch (const AdapterLost& lost) {
            if (lost.what() != lastProblem)
                Log(std::string(lost.what()) + "; retrying");
            lastProblem = lost.what();
        }
        integrator_.Break();
        if (!Sleep(settings_.reopenDelay))
            break;
    }
}

void Poller::Session() {
    SerialPort port(settings_.device, settings_.baud);
    ElmClient elm(port, settings_.timings);
    elm.Initialise();
    Log("adapter ready on " + settings_.device);

    SupportedPids supported;
    while (!stop_) {
        ElmStatus status;
        supported = elm.ReadSupported(&status);
        if (!supported.Empty())
            break;
        if (!Sleep(settings_.reopenDelay))
            return;
    }
    const FuelSource source = ChooseFuelSource(supported, settings_.displacementLitres);
    Log("fuel rate from " + std::string(FuelSourceName(source)));
    if (source == FuelSource::kNone)
        Log("no fuel rate: the vehicle has neither PID 5E nor 10, and speed-density needs PID 0B "
            "and --displacement; fuel is sent as 0");
    lastSlow_ = {};
    codesWanted_ = true;

    int silentPasses = 0;
    while (!stop_) {
        const auto started = Clock::now();
        try {
            Pass(elm, source, supported);
            silentPasses = 0;
        } catch (VehicleSilent) {
            integrator_.Break();
            // Repeated silence: the adapter may have lost the protocol; start
            // over with a reset.
            if (++silentPasses >= 5)
                throw AdapterLost("vehicle does not answer");
            if (!Sleep(std::chrono::milliseconds(1000)))
                return;
            continue;
        }
        const auto spent = Clock::now() - started;
        if (spent < settings_.minPass &&
            !Sleep(
                std::chrono::duration_cast<std::chrono::milliseconds>(settings_.minPass - spent)))
            return;
    }
}

std::optional<double> Poller::Read(ElmClient& elm, std::uint8_t pid, ElmStatus* status) {
    const auto data = elm.ReadPid(pid, status);
    if (!data)
        return std::nullopt;
    return DecodePid(pid, *data);
}

void Poller::Pass(ElmClient& elm, FuelSource source, const SupportedPids& supported) {
    ElmStatus status = ElmStatus::kOk;
    const auto rpm = Read(elm, kEngineSpeed, &status);
    if (!rpm && (status == ElmStatus::kUnableToConnect || status == ElmStatus::kBusError))
        throw VehicleSilent{};
    const auto speed = Read(elm, kVehicleSpeed, &status);
    const auto sampled = Clock::now();
    if (!rpm && !speed)
        throw VehicleSilent{};
    const auto load = supported.Has(kEngineLoad) ? Read(elm, kEngineLoad) : std::nullopt;

    std::optional<double> rate;
    switch (source) {
        case FuelSource::kFuelRate:
            rate = Read(elm, kEngineFuelRate);
            break;
        case FuelSource::kMassAirFlow:
            if (auto maf = Read(elm, kMassAirFlow))
                rate = FuelRateFromAirFlow(*maf, settings_.fuel);
            break;
        case FuelSource::kSpeedDensity:
            if (auto map = Read(elm, kManifoldPressure); map && rpm)
                rate =
                    FuelRateFromAirFlow(AirFlowFromSpeedDensity(*map, intakeC_.value_or(25.0), *rpm,
                                                                settings_.displacementLitres),
                                        settings_.fuel);
            break;
        case FuelSource::kNone:
            break;
    }

    if (rpm)
        readings_.rpm = rpm;
    if (speed)
        readings_.speedKmh = speed;
    if (load)
        readings_.loadPercent = load;
    if (rate)
        readings_.fuelRateLph = rate;
    if (speed && rpm)
        integrator_.Add({Seconds(sampled), *speed, *rpm, rate});
    else
        integrator_.Break();  // half a sample is no base to integrate from
    readings_.totals = integrator_.Totals();

    if (Clock::now() - lastSlow_ >= settings_.slowPeriod) {
        ReadSlow(elm, supported);
        lastSlow_ = Clock::now();
    }
    if (codesWanted_.exchange(false))
        ReadCodes(elm);

    std::lock_guard lock(publishMutex_);
    published_.readings = readings_;
    ++published_.pass;
}

void Poller::ReadSlow(ElmClient& elm, const SupportedPids& supported) {
    if (codesRetry_) {
        codesRetry_ = false;
        codesWanted_ = true;
    }
    if (supported.Has(kCoolantTemp))
        if (auto v = Read(elm, kCoolantTemp))
            readings_.coolantC = v;
    if (supported.Has(kIntakeTemp))
        if (auto v = Read(elm, kIntakeTemp))
            intakeC_ = v;
    if (supported.Has(kRunTime))
        if (auto v = Read(elm, kRunTime))
            readings_.runTimeSeconds = v;
    if (supported.Has(kModuleVoltage))
        if (auto v = Read(elm, kModuleVoltage))
            readings_.voltage = v;
    if (supported.Has(kMonitorStatus)) {
        if (auto data = elm.ReadPid(kMonitorStatus)) {
            // A code count that differs from the list read: a code was set or cleared.
            if (auto monitor = DecodeMonitorStatus(*data);
                monitor && monitor->troubleCodeCount != int(readings_.troubleCodes.size()))
                codesWanted_ = true;
        }
    }
}

void Poller::ReadCodes(ElmClient& elm) {
    if (auto codes = elm.ReadTroubleCodes())
        readings_.troubleCodes = std::move(*codes);
    else
        codesRetry_ = true;  // with the next slow PIDs, not every pass
}

}  // namespace tb::obd
