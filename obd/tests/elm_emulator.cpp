// SPDX-License-Identifier: GPL-3.0-or-later
#include "elm_emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

namespace tb::test {

namespace {

// Plays an ELM327 adapter for the tests over a pseudo-terminal or a loopback TCP port, answering
// from a scripted drive. A background thread reads bytes, gathers them into commands, queues each
// answer up to the prompt, and writes it once its pause or a stall is over. OBD answers pass
// through the configured faults first, then take values computed from the script at the seconds
// elapsed since construction. The thread and the test share the descriptors, queues and settings
// under one mutex, which is released while the thread polls. The terminal must be open before the
// thread starts, and the thread joined before it is closed.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

double VehicleScript::Duration() const {
    double total = 0;
    for (const auto& s : segments)
        total += s.seconds;
    return total;
}

// Walks the segments, making t relative to each in turn, and interpolates linearly inside the one
// that holds it. A time exactly on a boundary belongs to the next segment: with 10 s from 0 to 50
// and then 20 s at 50, t = 5 gives 25 and t = 10 is the second segment's start. For t from 0 up, a
// segment of zero length is passed over, so nothing is divided by zero. Past the script's end the
// speed is 0.
double VehicleScript::SpeedAt(double t) const {
    for (const auto& s : segments) {
        if (t < s.seconds)
            return s.speedFrom + (s.speedTo - s.speedFrom) * t / s.seconds;
        t -= s.seconds;
    }
    return 0;
}

// Uses the same walk as SpeedAt, so both pick the same segment for a given t. After the last
// segment the engine is off.
bool VehicleScript::EngineOnAt(double t) const {
    for (const auto& s : segments) {
        if (t < s.seconds)
            return s.engineOn;
        t -= s.seconds;
    }
    return false;
}

// True only while the engine runs as well, so callers may test overrun before they test for a
// stopped engine.
bool VehicleScript::OverrunAt(double t) const {
    for (const auto& s : segments) {
        if (t < s.seconds)
            return s.engineOn && s.overrun;
        t -= s.seconds;
    }
    return false;
}

double VehicleScript::DistanceKm(double from, double to) const {
    // Speed is piecewise linear: integrate each piece exactly.
    double km = 0, start = 0;
    for (const auto& s : segments) {
        const double a = std::max(from, start), b = std::min(to, start + s.seconds);
        if (b > a)
            km += (SpeedAt(a) + SpeedAt(b)) / 2 * (b - a) / 3600.0;
        start += s.seconds;
    }
    return km;
}

// The terminal is opened before the thread starts: the device path exists when the constructor
// returns, and a failure to open throws while there is no thread to join.
ElmEmulator::ElmEmulator(EmulatorConfig config, std::string devicePath)
    : config_(std::move(config)), devicePath_(std::move(devicePath)), startNs_(NowNs()) {
    OpenTerminal();
    thread_ = std::thread([this] { Serve(); });
}

// Serve sees stop_ within one turn of its loop, which waits only milliseconds. Joining before
// closing keeps the thread from using a descriptor that is already closed.
ElmEmulator::~ElmEmulator() {
    stop_ = true;
    thread_.join();
    CloseTerminal();
}

// Takes no lock, so methods that already hold mutex_ can call it.
double ElmEmulator::Elapsed() const {
    return double(NowNs() - startNs_) / 1e9;
}

namespace {

// A raw pseudo-terminal; its slave's name in *name.
void NewTerminal(int* master, int* slave, std::string* name) {
    if (::openpty(master, slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Raw from the start: the adapter's answers must never be echoed back
    // by the line discipline before the bridge has set the line up.
    termios tio{};
    ::tcgetattr(*slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(*slave, TCSANOW, &tio);
    ::fcntl(*master, F_SETFL, ::fcntl(*master, F_GETFL) | O_NONBLOCK);
    ::fcntl(*master, F_SETFD, FD_CLOEXEC);
    ::fcntl(*slave, F_SETFD, FD_CLOEXEC);
    char text[256];
    if (::ttyname_r(*slave, text, sizeof text) != 0)
        throw std::runtime_error("ttyname failed");
    *name = text;
}

void LinkTo(const std::string& target, const std::string& link) {
    // symlink fails on a name that exists, so the link is made under a temporary name and renamed
    // over the old one. The device path then goes from the old terminal to the new one without a
    // moment in which it is missing.
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link);
}

}  // namespace

void ElmEmulator::OpenTerminal() {
    std::lock_guard lock(mutex_);
    if (config_.tcp) {
        Listen();
    } else {
        // Our own slave descriptor stays open beside the master. On Linux a master whose last
        // slave is closed reports a hangup, so without it the emulator would see one each time the
        // bridge closed the port.
        NewTerminal(&master_, &slave_, &terminal_);
        LinkTo(terminal_, devicePath_);
    }
    // Settings, a half-received command and unsent answers do not survive a loss of power. The
    // logs of commands, times and speeds are kept across it.
    ResetState();
    pending_.clear();
    outbox_.clear();
}

// What ATZ, a power-up and a new connection set.
void ElmEmulator::ResetState() {
    echo_ = true;
    linefeeds_ = false;
    spaces_ = true;
    // The next OBD request searches for the bus again, and every answer listed in onceAfterReset
    // is due once more.
    searched_ = false;
    failOnce_.clear();
    for (const auto& [command, answer] : config_.onceAfterReset)
        failOnce_.insert(command);
}

// On the same loopback port every time, so the address stays the adapter's.
void ElmEmulator::Listen() {
    // Non-blocking, because Serve calls accept with mutex_ held and must not wait there for a
    // client.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose. The port read back below is kept in port_, so a later Plug
    // binds the same one, and SO_REUSEADDR lets it do so while old connections linger in
    // TIME_WAIT.
    address.sin_port = htons(std::uint16_t(port_));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0)
        throw std::runtime_error("cannot listen on the loopback port");
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    devicePath_ = "tcp://127.0.0.1:" + std::to_string(port_);
    terminal_ = devicePath_;
}

void ElmEmulator::CloseTerminal() {
    std::lock_guard lock(mutex_);
    if (!config_.tcp)
        ::unlink(devicePath_.c_str());
    // Setting each descriptor to -1 makes Serve idle and makes a second call harmless, as when the
    // destructor runs after Unplug.
    for (int* fd : {&master_, &slave_, &listener_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void ElmEmulator::Unplug() {
    CloseTerminal();
}
void ElmEmulator::Plug() {
    OpenTerminal();
}

// Swaps the terminal in one step under the lock, so Serve never meets a missing one in between.
// Over TCP it is a plain unplug and plug, since the listener has to give up its port before it can
// be bound again.
void ElmEmulator::Replug() {
    if (config_.tcp)
        return Unplug(), Plug();
    std::lock_guard lock(mutex_);
    // The new terminal is made while the old one still holds its name.
    int master = -1, slave = -1;
    // With both terminals open at once, the new one must get another name and another descriptor
    // number. Serve relies on the number to notice the swap after its poll.
    NewTerminal(&master, &slave, &terminal_);
    LinkTo(terminal_, devicePath_);
    ::close(master_);
    ::close(slave_);
    master_ = master;
    slave_ = slave;
    ResetState();
    pending_.clear();
    outbox_.clear();
}

std::string ElmEmulator::TerminalName() const {
    std::lock_guard lock(mutex_);
    return terminal_;
}

std::vector<double> ElmEmulator::CommandTimes() const {
    std::lock_guard lock(mutex_);
    return commandTimes_;
}

std::vector<std::string> ElmEmulator::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void ElmEmulator::SetTroubleCodes(std::vector<std::uint16_t> codes) {
    std::lock_guard lock(mutex_);
    config_.troubleCodes = std::move(codes);
}

void ElmEmulator::Stall(double seconds) {
    std::lock_guard lock(mutex_);
    stallUntil_ = Elapsed() + seconds;
    // The first answer after a stall comes one pause after its end: a stall of 0.4 s begun at 2.0
    // with answerSeconds 0.1 holds everything until 2.5. The maximum keeps a later time that was
    // already set. Commands are still read meanwhile, and their answers queue up.
    nextAnswerAt_ = std::max(nextAnswerAt_, stallUntil_ + config_.answerSeconds);
}

std::vector<std::pair<double, double>> ElmEmulator::SpeedsGiven() const {
    std::lock_guard lock(mutex_);
    return speedsGiven_;
}

// The answers whose time has come, one pause apart; the terminal is
// non-blocking and the answers are short.
void ElmEmulator::WriteDue(int fd) {
    while (!outbox_.empty()) {
        const double now = Elapsed();
        if (now < nextAnswerAt_ || now < stallUntil_)
            return;
        const ssize_t written = ::write(fd, outbox_.front().data(), outbox_.front().size());
        (void)written;
        outbox_.pop_front();
        // Counted from this write, so answers held by a stall come out spaced and not in one
        // burst.
        nextAnswerAt_ = now + config_.answerSeconds;
    }
}

void ElmEmulator::Serve() {
    while (!stop_) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            if (master_ < 0 && listener_ >= 0) {
                // Gives -1 when no client is waiting, and the next turn tries again. The reset
                // below gives each new connection a freshly powered adapter.
                master_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                ResetState();
                pending_.clear();
                outbox_.clear();
            }
            fd = master_;
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        // Polled without the lock, so the test can call Stall or Unplug meanwhile. The 5 ms limit
        // brings the loop round without input, to write answers that fall due and to see stop_.
        const int ready = ::poll(&p, 1, 5);
        std::lock_guard lock(mutex_);
        if (master_ != fd)
            continue;  // unplugged meanwhile
        if (ready > 0) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0 && config_.tcp) {  // the bridge closed its connection
                ::close(master_);
                master_ = -1;
                continue;
            }
            for (ssize_t i = 0; i < n; ++i)
                Take(buffer[i]);
            // A terminal in error or hangup makes poll return at once; the short sleep keeps the
            // loop from spinning.
            if (n <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        WriteDue(fd);
    }
}

// One byte from the bridge; a carriage return ends a command, whose answer
// (up to the prompt) goes to the outbox.
void ElmEmulator::Take(char c) {
    // A muted adapter drops the bytes here, so the commands are neither answered nor recorded.
    if (c == '\n' || mute_)
        return;
    if (c != '\r') {
        if (pending_.size() < 256)
            pending_ += c;
        return;
    }
    // Spaces and case do not matter to the adapter: "01 0d" is recorded and answered as "010D".
    // The echo below gives back the bytes as they were sent.
    std::string command;
    for (char k : pending_)
        if (k != ' ')
            command += char(std::toupper(static_cast<unsigned char>(k)));
    // Taken before Answer runs, so ATE0 is itself still echoed and the commands after it are not.
    std::string out = echo_ ? pending_ + "\r" : std::string();
    pending_.clear();
    commands_.push_back(command);
    commandTimes_.push_back(Elapsed());
    out += Answer(command);
    out += ">";
    // With an empty outbox the pause runs from this command. Otherwise the answers ahead of it set
    // the time, and WriteDue spaces this one after them.
    if (outbox_.empty())
        nextAnswerAt_ = std::max(nextAnswerAt_, Elapsed() + config_.answerSeconds);
    if (outbox_.size() >= kHeldAnswers)
        outbox_.pop_front();  // a stalled adapter's buffer is full: the oldest go
    outbox_.push_back(std::move(out));
}

std::string ElmEmulator::Answer(const std::string& command) {
    // Fixed before the command is carried out, so the "OK" to ATL1 still ends in a bare carriage
    // return and linefeeds begin with the next answer.
    const std::string eol = linefeeds_ ? "\r\n" : "\r";
    auto ok = [&] { return "OK" + eol + eol; };
    if (command.rfind("AT", 0) == 0) {
        const std::string at = command.substr(2);
        // Tested before any command is carried out, so a refused setting stays as it was; even ATZ
        // resets nothing when listed.
        if (config_.refuses.count(command))
            return "?" + eol + eol;
        if (at == "Z") {
            ResetState();
            return "\r\rELM327 v1.5\r\r";
        }
        if (at == "E0" || at == "E1")
            return (echo_ = at == "E1"), ok();
        if (at == "L0" || at == "L1")
            return (linefeeds_ = at == "L1"), ok();
        if (at == "S0" || at == "S1")
            return (spaces_ = at == "S1"), ok();
        // An emulator set to show headers refuses both commands and keeps showing them. With
        // headers off both get "OK", but ATH1 turns nothing on: the form of the answers follows
        // config_.headers alone.
        if ((at == "H0" || at == "H1") && config_.headers != Headers::kOff)
            return "?" + eol + eol;
        if (at == "H0" || at == "H1" || at.rfind("SP", 0) == 0)
            return ok();
        if (at == "RV")
            return "12.6V" + eol + eol;
        return "?" + eol + eol;
    }
    return AnswerObd(command) + eol;
}

std::string ElmEmulator::AnswerObd(const std::string& command) {
    const std::string eol = linefeeds_ ? "\r\n" : "\r";
    const double t = Elapsed();
    std::string prefix;
    if (!searched_) {
        searched_ = true;
        prefix = config_.busInit ? "BUS INIT: ...OK" + eol : "SEARCHING..." + eol;
    }
    // Clearing searched_ again makes each request search anew until the bus is there. These
    // requests return before requests_ is raised, so they do not move the periodic faults below.
    if (t < config_.unableToConnectFor || !ignition_) {
        searched_ = false;
        return prefix + "UNABLE TO CONNECT" + eol;
    }
    ++requests_;
    // With n = 3 the requests 3, 6, 9 fail; 0 turns the fault off. The count runs on through
    // resets. Where two faults fall on one request, the one tested first wins.
    auto every = [&](int n) { return n > 0 && requests_ % n == 0; };
    if (every(config_.stoppedEvery))
        return prefix + "STOPPED" + eol;
    if (every(config_.noDataEvery))
        return prefix + "NO DATA" + eol;
    if (every(config_.garbageEvery))
        return prefix +
               "4\x7F"
               "1#0C?" +
               eol + "\x01\xFE" + eol;
    if (every(config_.unknownEvery))
        return "?" + eol;

    if (command == "03") {
        const auto& codes = config_.troubleCodes;
        // Only a CAN answer carries a count byte. With no codes it is therefore "43 00", while the
        // older buses give NO DATA.
        const bool can = config_.can && config_.headers != Headers::kOlderBus;
        if (codes.empty() && !can)
            return prefix + "NO DATA" + eol;
        std::string out = prefix;
        if (can) {
            std::vector<std::uint8_t> bytes = {0x43, std::uint8_t(codes.size())};
            for (auto c : codes) {
                bytes.push_back(std::uint8_t(c >> 8));
                bytes.push_back(std::uint8_t(c));
            }
            if (config_.headers != Headers::kOff)
                return out + Framed(bytes, eol);
            if (bytes.size() <= 7)
                return out + Hex(bytes) + eol;
            // Longer than one CAN frame: length, then numbered frames.
            char length[20];
            // Four codes make 2 + 8 = 10 bytes, so the length line reads "00A". Frame 0 carries
            // the first 6 bytes, and frame 1 the other 4 and three zeros; the reader needs the
            // length to drop that padding.
            std::snprintf(length, sizeof length, "%03zX", bytes.size());
            out += std::string(length) + eol;
            for (std::size_t i = 0, frame = 0; i < bytes.size(); ++frame) {
                const std::size_t n = frame == 0 ? 6 : 7;
                std::vector<std::uint8_t> part(bytes.begin() + i,
                                               bytes.begin() + std::min(bytes.size(), i + n));
                while (part.size() < n)
                    part.push_back(0);
                out += std::to_string(frame % 16) + ":" + (spaces_ ? " " : "") + Hex(part) + eol;
                i += n;
            }
            return out;
        }
        // Three codes to a message, the free places filled with zeros: four codes give one full
        // message and a second with one code and two 0000 pairs.
        for (std::size_t i = 0; i < codes.size(); i += 3) {
            std::vector<std::uint8_t> bytes = {0x43};
            for (std::size_t k = i; k < i + 3; ++k) {
                const std::uint16_t c = k < codes.size() ? codes[k] : 0;
                bytes.push_back(std::uint8_t(c >> 8));
                bytes.push_back(std::uint8_t(c));
            }
            out += config_.headers != Headers::kOff ? Framed(bytes, eol) : Hex(bytes) + eol;
        }
        return out;
    }
    if (command.size() == 4 && command.rfind("01", 0) == 0 &&
        std::isxdigit(static_cast<unsigned char>(command[2])) &&
        std::isxdigit(static_cast<unsigned char>(command[3]))) {
        const auto pid = std::uint8_t(std::stoul(command.substr(2), nullptr, 16));
        // A fault holds from its start up to but not including its end. It is tested before
        // failOnce_, so a one-time answer is not used up while a fault covers the same PID.
        for (const PidFault& fault : config_.faults)
            if (fault.pid == pid && t >= fault.from && t < fault.to)
                return prefix + fault.answer + eol;
        // erase returns 1 only the first time after a reset, so a repeated request falls through
        // to the real value.
        if (failOnce_.erase(command)) {
            for (const auto& [once, answer] : config_.onceAfterReset)
                if (once == command)
                    return prefix + answer + eol;
        }
        const auto data = Mode01(pid, t);
        if (!data)
            return prefix + "NO DATA" + eol;
        // Logs the engine's speed as sent, even when the gearbox adds a speed of its own. Requests
        // that met a fault returned earlier and are not logged.
        if (pid == 0x0D && speedsGiven_.size() < kSpeedsKept)
            speedsGiven_.emplace_back(t, (*data)[0]);
        auto line = [&](const std::vector<std::uint8_t>& bytes, bool transmission) {
            std::vector<std::uint8_t> message = {0x41, pid};
            message.insert(message.end(), bytes.begin(), bytes.end());
            return config_.headers != Headers::kOff ? Framed(message, eol, transmission)
                                                    : Hex(message) + eol;
        };
        std::string out = prefix;
        if (config_.transmission) {
            // A gearbox knows engine speed and road speed too: standing, for the test.
            static const std::map<std::uint8_t, std::vector<std::uint8_t>> kGearbox = {
                {0x00, {0x00, 0x18, 0x00, 0x00}}, {0x0C, {0x00, 0x00}}, {0x0D, {0x00}}};
            // The gearbox answers first, so a reader that simply takes the first line gets its 0
            // km/h. Its bitmap byte 0x18 announces just 0C and 0D, and other PIDs are answered by
            // the engine alone.
            if (const auto it = kGearbox.find(pid); it != kGearbox.end())
                out += line(it->second, true);
        }
        return out + line(*data, false);
    }
    return "?" + eol;
}

std::optional<std::vector<std::uint8_t>> ElmEmulator::Mode01(std::uint8_t pid, double t) {
    using Bytes = std::vector<std::uint8_t>;
    if (pid % 0x20 == 0) {  // a bitmap of the next 32 PIDs
        std::uint8_t bits[4] = {};
        for (std::uint8_t p : config_.pids) {
            if (p > pid && p <= pid + 0x20) {
                // The highest bit stands for the first PID of the range: for bitmap 00, PID 0D has
                // index 12, which is 0x08 in the second byte. PID 20 has index 31, the last bit,
                // and so announces the next bitmap.
                const int index = p - pid - 1;
                bits[index / 8] |= std::uint8_t(0x80 >> (index % 8));
            }
        }
        // Bitmap 00 is always answered; a later one only if its own PID is listed in config_.pids.
        if (pid != 0 && !config_.pids.count(pid))
            return std::nullopt;
        return Bytes{bits[0], bits[1], bits[2], bits[3]};
    }
    if (!config_.pids.count(pid))
        return std::nullopt;
    const bool on = config_.script.EngineOnAt(t);
    const bool overrun = config_.script.OverrunAt(t);
    // Rounded first, so engine speed and fuel rate agree with the whole km/h that PID 0D gives. At
    // 50 km/h that is 2550 rpm and 3.8 l/h.
    const double speed = std::round(config_.script.SpeedAt(t));
    const double rpm = on ? 800 + speed * 35 : 0;
    const double rate = on && !overrun ? 0.8 + speed * 0.06 : 0;  // l/h
    // Two bytes, high one first. The clamp keeps larger values at 65535 instead of letting them
    // wrap: 2550 rpm times 4 is 10200, sent as 27 D8.
    auto word = [&](double v) {
        const auto w = std::uint16_t(std::lround(std::clamp(v, 0.0, 65535.0)));
        return Bytes{std::uint8_t(w >> 8), std::uint8_t(w)};
    };
    // Zero percent is 128, and +5 gives 134. +100 would be 256, so it is clamped to 255.
    auto trim = [](double percent) {
        return Bytes{std::uint8_t(std::clamp(std::lround(128 + percent * 128 / 100), 0L, 255L))};
    };
    switch (pid) {
        // The top bit is set when there are codes and the low seven bits hold their number, so
        // four codes give 0x84.
        case 0x01:
            return Bytes{std::uint8_t((config_.troubleCodes.empty() ? 0 : 0x80) |
                                      std::min<std::size_t>(config_.troubleCodes.size(), 0x7F)),
                         0x07, 0xE5, 0x00};
        case 0x03:  // closed loop; open loop for the fuel cut on overrun
            return Bytes{std::uint8_t(overrun ? 0x04 : on ? 0x02 : 0x01), 0x00};
        case 0x04:
            return Bytes{std::uint8_t(
                on ? std::lround((overrun ? 8 : 20 + speed / 4) * 255 / 100) : 0)};
        // Warms by 2 degrees a second from 20 up to 90, sent with an offset of 40: after 10 s the
        // byte is 80, and from 35 s on it is 130.
        case 0x05:
            return Bytes{std::uint8_t(std::min(90.0, 20 + t * 2) + 40)};
        case 0x06:
            return trim(config_.shortTrimPercent);
        case 0x07:
            return trim(config_.longTrimPercent);
        case 0x0B:
            return Bytes{std::uint8_t(!on ? 100 : overrun ? 25 : 35 + speed / 2)};
        case 0x0C:
            return word(rpm * 4);
        case 0x0D:
            return Bytes{std::uint8_t(speed)};
        case 0x0F:
            return Bytes{25 + 40};
        // At 50 km/h, 3.8 l/h comes to about 11.56 g/s, sent as 1156. With the engine off overrun
        // is false and the rate 0, so the air is 0 too.
        case 0x10:  // the same fuel as air mass; on overrun the idle's air, unburnt
            return word((overrun ? 0.8 : rate) * 745 * 14.7 / 3600 * 100);
        case 0x1F:
            return word(t);
        case 0x42:
            return word((on ? 14.1 : 12.4) * 1000);
        case 0x44:
            return word(config_.equivalenceRatio * 32768);
        case 0x5E:
            return word(rate * 20);
        // A PID listed in config_.pids but without a case here is announced in the bitmap and
        // still answered with NO DATA.
        default:
            return std::nullopt;
    }
}

std::string ElmEmulator::Framed(const std::vector<std::uint8_t>& message, const std::string& eol,
                                bool transmission) const {
    const std::string gap = spaces_ ? " " : "";
    if (config_.headers == Headers::kOlderBus) {
        std::vector<std::uint8_t> bytes = {0x48, 0x6B, std::uint8_t(transmission ? 0x18 : 0x10)};
        bytes.insert(bytes.end(), message.begin(), message.end());
        // The last byte is the sum of all before it, modulo 256: 48 6B 10 41 0D 32 adds up to
        // 0x143, so 43 is sent.
        unsigned sum = 0;
        for (auto b : bytes)
            sum += b;
        bytes.push_back(std::uint8_t(sum));
        return Hex(bytes) + eol;
    }
    const std::string header = config_.headers == Headers::kCan29 ? (transmission ? "18DAF118" : "18DAF110")
                                                                  : (transmission ? "7E9" : "7E8");
    if (message.size() <= 7) {
        // A single frame leads with the number of bytes that follow: speed 50 is 7E8 03 41 0D 32.
        std::vector<std::uint8_t> frame = {std::uint8_t(message.size())};
        frame.insert(frame.end(), message.begin(), message.end());
        return header + gap + Hex(frame) + eol;
    }
    // ISO-TP: a first frame with the length and six bytes, then consecutive
    // frames of seven, numbered from 1, the last one padded.
    std::string out;
    // The length's upper bits share the first byte with the frame type, so 10 bytes start with 10
    // 0A. More than seven bytes are certain here, so the first six can be taken unchecked.
    std::vector<std::uint8_t> first = {std::uint8_t(0x10 | (message.size() >> 8)),
                                       std::uint8_t(message.size())};
    first.insert(first.end(), message.begin(), message.begin() + 6);
    out += header + gap + Hex(first) + eol;
    for (std::size_t i = 6, n = 1; i < message.size(); i += 7, ++n) {
        // The number wraps after 15, so 2F is followed by 20.
        std::vector<std::uint8_t> frame = {std::uint8_t(0x20 | (n % 16))};
        for (std::size_t k = i; k < i + 7; ++k)
            frame.push_back(k < message.size() ? message[k] : 0x00);
        out += header + gap + Hex(frame) + eol;
    }
    return out;
}

std::string ElmEmulator::Hex(const std::vector<std::uint8_t>& bytes) const {
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        // Spaces go between bytes only, never at the ends; callers add their own gap after a
        // header.
        if (spaces_ && i)
            out += ' ';
        out += two;
    }
    return out;
}

}  // namespace tb::test
