// A scripted ELM327 adapter on a pseudo-terminal, for tests: answers the AT
// commands and the Mode 01 and 03 requests of a vehicle that drives a script,
// with the adapter's quirks ('>' prompt, echo until ATE0, "SEARCHING...",
// "BUS INIT: ...OK", "NO DATA", "STOPPED", "UNABLE TO CONNECT", "?" and line
// noise). The device is a symbolic link that stays put while the adapter is
// unplugged and plugged back, as udev and rfcomm links do; or, as a WiFi
// adapter, a loopback TCP listener ("tcp://127.0.0.1:PORT").
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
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

// How the adapter answers while ATH0 is refused: with the headers it keeps.
enum class Headers {
    kHonoured,  // ATH0 is taken: no headers
    kCan11,     // "7E8" and the frame's PCI byte; long answers as raw ISO-TP frames
    kCan29,     // "18DAF110" and the PCI byte
    kOlderBus,  // three header bytes "486B10" before the data, a checksum byte after
};

// A PID that gives `answer` ("CAN ERROR", "NO DATA", ...) instead of its value
// while the vehicle clock is in [from, to).
struct PidFault {
    std::uint8_t pid;
    double from, to;
    std::string answer;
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
    Headers headers = Headers::kHonoured;
    std::vector<PidFault> faults;
    bool tcp = false;  // a WiFi adapter: served on a loopback TCP port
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

    void Unplug();  // the terminal (or the TCP listener) goes away, and the link with it
    void Plug();    // a new terminal behind the same link (the listener back on its port)
    // Unplugged and plugged back at once under another terminal name, the
    // stable link following it, as /dev/serial/by-id/ does for a USB adapter.
    void Replug();
    std::string TerminalName() const;  // what the link points to now

    std::vector<std::string> Commands() const;  // as received, in order
    std::vector<double> CommandTimes() const;   // the vehicle clock at each of them
    void SetTroubleCodes(std::vector<std::uint16_t> codes);
    // A hung adapter: reads what it is sent and never answers.
    void SetMute(bool mute) { mute_ = mute; }
    // Ignition off: every OBD request finds no vehicle bus ("UNABLE TO CONNECT").
    void SetIgnition(bool on) { ignition_ = on; }

  private:
    void OpenTerminal();
    void Listen();
    void CloseTerminal();
    void Serve();
    std::string Answer(const std::string& command);
    std::string AnswerObd(const std::string& command);
    std::optional<std::vector<std::uint8_t>> Mode01(std::uint8_t pid, double t);
    std::string Hex(const std::vector<std::uint8_t>& bytes) const;
    // One answer message (service byte first) in the header form; eol ends each frame.
    std::string Framed(const std::vector<std::uint8_t>& message, const std::string& eol) const;

    EmulatorConfig config_;
    std::string devicePath_;
    std::int64_t startNs_;

    mutable std::mutex mutex_;
    int master_ = -1;
    int slave_ = -1;
    int listener_ = -1;
    int port_ = 0;
    std::string terminal_;
    std::vector<std::string> commands_;
    std::vector<double> commandTimes_;
    std::string pending_;
    bool echo_ = true, linefeeds_ = false, spaces_ = true, searched_ = false;
    long requests_ = 0;

    std::atomic<bool> stop_{false};
    std::atomic<bool> mute_{false};
    std::atomic<bool> ignition_{true};
    std::thread thread_;
};

}  // namespace tb::test
