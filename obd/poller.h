// The adapter side of the bridge, run on its own thread: opens the serial
// port or the TCP connection, initialises the adapter, reads which PIDs the
// vehicle has, then polls the fast PIDs every pass and the slow ones every
// few seconds, integrating the trip counters. A value the vehicle did not
// answer is unknown for that pass (for a slow one, until its next read).
// A lost adapter is reopened every few seconds; the counters carry on from
// where they stood. Each pass with an answer is published for the link side.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "elm_client.h"
#include "exchange_log.h"
#include "fuel_model.h"
#include "problem_log.h"
#include "readings_map.h"
#include "trip_integrator.h"

namespace tb::obd {

struct PollerSettings {
    std::string device;  // a serial device, or tcp://HOST:PORT
    int baud = 38400;
    FuelKind fuel = FuelKind::kPetrol;
    double displacementLitres = 0;  // 0: no speed-density estimate
    ElmTimings timings;
    std::chrono::milliseconds reopenDelay{3000};  // after the adapter was lost
    std::chrono::milliseconds retryDelay{1000};   // while the vehicle does not answer
    std::chrono::milliseconds slowPeriod{5000};
    std::chrono::milliseconds minPass{200};
    // Where the bridge's messages go; standard error when empty.
    std::function<void(const std::string&)> log;
    std::shared_ptr<ExchangeLog> exchangeLog;  // --log, or nothing
};

// Passes in a row without vehicle speed, with the engine answering, before
// the bridge says that distance is not counted.
inline constexpr int kPassesBeforeNoSpeedIsSaid = 5;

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
    bool WaitForVehicle(ElmClient& elm, SupportedPids* supported);  // false when stopped
    void Pass(ElmClient& elm, FuelSource source, const SupportedPids& supported);
    void NoteSpeed(bool answered, bool engineAnswered);
    void ReadSlow(ElmClient& elm, const SupportedPids& supported);
    void ReadCodes(ElmClient& elm);
    bool Sleep(std::chrono::milliseconds period);  // false when stopped
    std::optional<double> Read(ElmClient& elm, std::uint8_t pid, ElmStatus* status = nullptr);

    PollerSettings settings_;
    ProblemLog adapterProblems_;  // the port and the adapter
    ProblemLog vehicleProblems_;  // the vehicle behind an open adapter
    std::atomic<bool> stop_{false};
    std::atomic<bool> codesWanted_{true};
    std::mutex wakeMutex_;
    std::condition_variable wake_;

    // Owned by the poller thread.
    TripIntegrator integrator_;
    VehicleReadings readings_;
    std::optional<double> intakeC_;
    bool codesRetry_ = false;
    int passesWithoutSpeed_ = 0;
    bool noSpeedSaid_ = false;
    std::chrono::steady_clock::time_point lastSlow_{};

    std::mutex publishMutex_;
    Published published_;
};

}  // namespace tb::obd
