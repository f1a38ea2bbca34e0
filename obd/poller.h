// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter side of the bridge, run on its own thread: opens the serial
// port or the TCP connection, initialises the adapter, reads which PIDs the
// vehicle has, then polls. Every pass reads the fast samples the counters
// are integrated from (engine speed, vehicle speed, the fuel source); the
// other values are read in turn, one or two a pass, the most overdue first,
// so that a slow adapter slows every value a little and the fast samples
// keep their pace. A value the vehicle did not answer is unknown (a fast one
// for that pass, another until its next read). A lost adapter is reopened
// every few seconds and every reading forgotten; the counters carry on from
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

#include "drive_recorder.h"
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
    double volumetricEfficiency = kDefaultVolumetricEfficiency;  // --ve
    double fuelFactor = 1.0;                                     // --fuel-factor
    ElmTimings timings;
    std::chrono::milliseconds reopenDelay{3000};  // after the adapter was lost
    std::chrono::milliseconds retryDelay{1000};   // while the vehicle does not answer
    // How often each value read in turn is wanted: the slow ones (coolant,
    // voltage ...) every period, the engine load and the fuel corrections
    // five times as often.
    std::chrono::milliseconds slowPeriod{5000};
    std::chrono::milliseconds minPass{200};
    double maxStepSeconds = TripIntegrator::kMaxStepSeconds;  // longer steps are gaps
    // Where the bridge's messages go; standard error when empty.
    std::function<void(const std::string&)> log;
    std::shared_ptr<ExchangeLog> exchangeLog;  // --log, or nothing
    std::shared_ptr<DriveRecorder> recorder;   // --record, or nothing
};

// Passes in a row without vehicle speed, with the engine answering, before
// the bridge says that distance is not counted.
inline constexpr int kPassesBeforeNoSpeedIsSaid = 5;

// At most this many values read in turn in a pass; the second only while
// the pass has taken less than kQuickPass.
inline constexpr int kTurnsPerPass = 2;
inline constexpr std::chrono::milliseconds kQuickPass{500};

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
    // The trouble code the dashboard selected, for the records sent and the
    // drive record.
    void SelectTroubleCode(std::int32_t index) { selectedCode_ = index; }
    std::int32_t SelectedTroubleCode() const { return selectedCode_; }

    // The latest pass when it is newer than `seen`.
    std::optional<Published> TakeNewer(std::uint64_t seen);

  private:
    using Clock = std::chrono::steady_clock;
    // One value read in turn, and when it was last asked.
    struct Turn {
        std::uint8_t pid;
        bool often;
        std::optional<Clock::time_point> asked;
    };

    void Session();
    void Forget();
    void SayWhatIsRead(const ElmClient& elm, const SupportedPids& supported,
                       const std::vector<std::string>& lostRanges, FuelSource source);
    // false when stopped
    bool WaitForVehicle(ElmClient& elm, SupportedPids* supported, std::vector<std::string>* lost);
    void Pass(ElmClient& elm, FuelSource source);
    std::optional<double> FuelRate(ElmClient& elm, FuelSource source, std::optional<double> rpm,
                                   bool* answered);
    void NoteSpeed(bool answered, bool engineAnswered);
    void ReadInTurn(ElmClient& elm, Clock::time_point passStarted);
    Turn* MostOverdue(Clock::time_point now);
    void ReadTurn(ElmClient& elm, std::uint8_t pid);
    void ReadCodes(ElmClient& elm);
    bool Sleep(std::chrono::milliseconds period);  // false when stopped
    std::optional<double> Read(ElmClient& elm, std::uint8_t pid, ElmStatus* status = nullptr);

    PollerSettings settings_;
    ProblemLog adapterProblems_;  // the port and the adapter
    ProblemLog vehicleProblems_;  // the vehicle behind an open adapter
    std::atomic<bool> stop_{false};
    std::atomic<bool> codesWanted_{true};
    std::atomic<std::int32_t> selectedCode_{0};
    std::mutex wakeMutex_;
    std::condition_variable wake_;

    // Owned by the poller thread; all but the counters forgotten at every
    // new connection.
    TripIntegrator integrator_;
    VehicleReadings readings_;
    FuelCorrections corrections_;
    std::optional<double> intakeC_;
    std::vector<Turn> turns_;  // what this vehicle has of the values read in turn
    std::optional<Clock::time_point> codesRetryAt_;
    int passesWithoutSpeed_ = 0;
    bool noSpeedSaid_ = false;

    std::mutex publishMutex_;
    Published published_;
};

}  // namespace tb::obd
