// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted ELM327 adapter on a pseudo-terminal, for tests: answers the AT
// commands and the Mode 01 and 03 requests of a vehicle that drives a script,
// with the adapter's quirks ('>' prompt, echo until ATE0, "SEARCHING...",
// "BUS INIT: ...OK", "NO DATA", "STOPPED", "UNABLE TO CONNECT", "?" and line
// noise), and a slow clone's: settings it refuses, a pause before every
// answer, stalls after which the held answers come late, one after another.
// The device is a symbolic link that stays put while the adapter is
// unplugged and plugged back, as udev and rfcomm links do; or, as a WiFi
// adapter, a loopback TCP listener ("tcp://127.0.0.1:PORT").
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tb::test {

// Speeds in whole km/h (the PID carries whole km/h), ramping linearly within
// a segment. After the last segment the vehicle stands with the engine off.
struct DriveSegment {
    double seconds;
    double speedFrom;
    double speedTo;
    bool engineOn = true;
    bool overrun = false;  // coasting in gear: the engine cuts the fuel
};

struct VehicleScript {
    std::vector<DriveSegment> segments;

    double SpeedAt(double t) const;
    bool EngineOnAt(double t) const;
    bool OverrunAt(double t) const;
    // The exact distance in km driven from `from` to `to` seconds.
    double DistanceKm(double from, double to) const;
    double Duration() const;
};

// The headers on the adapter's answers. Off is the ELM327's state after ATZ;
// the other forms are kept on whatever the adapter is told, ATH0 answered "?".
enum class Headers {
    kOff,       // no headers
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
    Headers headers = Headers::kOff;
    std::set<std::string> refuses;  // AT commands answered "?" ("ATH0", "ATS0")
    std::vector<PidFault> faults;
    // Requests answered `answer` once after every reset, then as usual
    // ("0120" -> "CAN ERROR").
    std::vector<std::pair<std::string, std::string>> onceAfterReset;
    double answerSeconds = 0;  // the pause before every answer, as a slow clone takes
    // A transmission module that answers before the engine (7E9, 18DAF118,
    // sender 18): its own bitmap, 0 rpm and 0 km/h.
    bool transmission = false;
    // The engine's fuel corrections: trims in %, the commanded equivalence
    // ratio; the fuel system is in closed loop but on overrun (fuel cut).
    double shortTrimPercent = 0, longTrimPercent = 0, equivalenceRatio = 1;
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
    // A stalled adapter: for `seconds` from now it answers nothing, then
    // gives every answer it holds, in order, each after its pause.
    void Stall(double seconds);
    // The vehicle speed of every answer to 010D, with the vehicle time it was
    // taken at: the speeds the adapter gave.
    std::vector<std::pair<double, double>> SpeedsGiven() const;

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
    std::string Framed(const std::vector<std::uint8_t>& message, const std::string& eol,
                       bool transmission = false) const;
    void ResetState();
    void Take(char c);
    void WriteDue(int fd);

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
    std::set<std::string> failOnce_;  // what still fails once since the last reset
    std::vector<std::pair<double, double>> speedsGiven_;
    // Answers not written yet, oldest first, and when the next one may go.
    static constexpr std::size_t kHeldAnswers = 64;
    static constexpr std::size_t kSpeedsKept = 1 << 20;  // days of answers
    std::deque<std::string> outbox_;
    double nextAnswerAt_ = 0;
    double stallUntil_ = 0;

    std::atomic<bool> stop_{false};
    std::atomic<bool> mute_{false};
    std::atomic<bool> ignition_{true};
    std::thread thread_;
};

}  // namespace tb::test
