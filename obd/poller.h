// The adapter side of the bridge, run on its own thread: opens the serial
// port, initialises the adapter, reads which PIDs the vehicle has, then polls
// the fast PIDs every pass and the slow ones every few seconds, integrating
// the trip counters. A lost adapter is reopened every few seconds; the
// counters carry on from where they stood. Each good pass is published for
// the link side to send.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "elm_client.h"
#include "fuel_model.h"
#include "readings_map.h"
#include "trip_integrator.h"

namespace tb::obd {

struct PollerSettings {
    std::string device;
    int baud = 38400;
    FuelKind fuel = FuelKind::kPetrol;
    double displacementLitres = 0;  // 0: no speed-density estimate
    ElmTimings timings;
    std::chrono::milliseconds reopenDelay{3000};
    std::chrono::milliseconds slowPeriod{5000};
    std::chrono::milliseconds minPass{200};
};

struct Published {
    std::uint64_t pass = 0;  // rises with every good pass
    VehicleReadings readings;
};

class Poller {
  public:
    explicit Poller(PollerSettings settings);

    // The thread's body; returns soon after Stop().
    void Run();
    void Stop();

    // Asks for the stored trouble codes to be read again (after CmdSave).
    void RequestTroubleCodes();

    // The latest pass when it is newer than `seen`.
    std::optional<Published> TakeNewer(std::uint64_t seen);

  private:
    void Session();
    void Pass(ElmClient& elm, FuelSource source, const SupportedPids& supported);
    void ReadSlow(ElmClient& elm, const SupportedPids& supported);
    void ReadCodes(ElmClient& elm);
    bool Sleep(std::chrono::milliseconds period);  // false when stopped
    std::optional<double> Read(ElmClient& elm, std::uint8_t pid, ElmStatus* status = nullptr);

    PollerSettings settings_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> codesWanted_{true};
    std::mutex wakeMutex_;
    std::condition_variable wake_;

    // Owned by the poller thread.
    TripIntegrator integrator_;
    VehicleReadings readings_;
    std::optional<double> intakeC_;
    bool codesRetry_ = false;
    std::chrono::steady_clock::time_point lastSlow_{};

    std::mutex publishMutex_;
    Published published_;
};

}  // namespace tb::obd
