// A scripted ELM327 adapter on a pseudo-terminal, for tests: answers the AT
// commands and the Mode 01 and 03 requests of a vehicle that drives a script,
// with the adapter's quirks ('>' prompt, echo until ATE0, "SEARCHING...",
// "BUS INIT: ...OK", "NO DATA", "STOPPED", "UNABLE TO CONNECT", "?" and line
// noise). The device is a symbolic link that stays put while the adapter is
// unplugged and plugged back, as udev and rfcomm links do.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tb::test {

// Speeds in whole km/h (the PID carries whole km/h), ramping linearly within
// a segment. After the last segment the vehicle stands with the engine off.
struct DriveSegment {
    double seconds;
    double speedFrom;
    double speedTo;
    bool engineOn = true;
};

struct VehicleScript {
    std::vector<DriveSegment> segments;

    double SpeedAt(double t) const;
    bool EngineOnAt(double t) const;
    // The exact distance in km driven from `from` to `to` seconds.
    double DistanceKm(double from, double to) const;
    double Duration() const;
};

struct EmulatorConfig {
    VehicleScript script;
    // Mode 01 PIDs the vehicle answers; the bitmaps are made from this.
    std::set<std::uint8_t> pids = {0x01, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x0F,
                                   0x10, 0x1F, 0x20, 0x40, 0x42, 0x5E};
    std::vector<std::uint16_t> troubleCodes;
    bool can = true;                // mode 03 with a count byte; else three codes a message
    bool busInit = false;           // "BUS INIT: ...OK" before the first answer
    int stoppedEvery = 0;           // every n-th OBD request answered "STOPPED"
    int noDataEvery = 0;            // ... "NO DATA"
    int garbageEvery = 0;           // ... line noise
    int unknownEvery = 0;           // ... "?"
    double unableToConnectFor = 0;  // seconds after power-up with no vehicle bus
};

class ElmEmulator {
  public:
    // devicePath: where the symbolic link to the pseudo-terminal goes.
    ElmEmulator(EmulatorConfig config, std::string devicePath);
    ~ElmEmulator();
    ElmEmulator(const ElmEmulator&) = delete;
    ElmEmulator& operator=(const ElmEmulator&) = delete;

    const std::string& DevicePath() const { return devicePath_; }
    // Vehicle time in seconds since the emulator started; it runs on while unplugged.
    double Elapsed() const;

    void Unplug();  // the terminal goes away and the link with it
    void Plug();    // a new terminal behind the same link

    std::vector<std::string> Commands() const;  // as received, in order
    void SetTroubleCodes(std::vector<std::uint16_t> codes);
    // A hung adapter: reads what it is sent and never answers.
    void SetMute(bool mute) { mute_ = mute; }

  private:
    void OpenTerminal();
    void CloseTerminal();
    void Serve();
    std::string Answer(const std::string& command);
    std::string AnswerObd(const std::string& command);
    std::string Mode01(std::uint8_t pid, double t);
    std::string Hex(const std::vector<std::uint8_t>& bytes) const;

    EmulatorConfig config_;
    std::string devicePath_;
    std::int64_t startNs_;

    mutable std::mutex mutex_;
    int master_ = -1;
    int slave_ = -1;
    std::vector<std::string> commands_;
    std::string pending_;
    bool echo_ = true, linefeeds_ = false, spaces_ = true, searched_ = false;
    long requests_ = 0;

    std::atomic<bool> stop_{false};
    std::atomic<bool> mute_{false};
    std::thread thread_;
};

}  // namespace tb::test
