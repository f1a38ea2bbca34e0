// SPDX-License-Identifier: GPL-3.0-or-later
#include "obd_drive.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tb::test {

using namespace std::chrono_literals;

// The child adds env to the environment it inherits, replacing names already set. execv searches
// no PATH, so argv[0] must be a path; if it can't be run, the child exits with 127 and Wait
// reports that.
Child::Child(std::vector<std::string> argv, std::map<std::string, std::string> env,
             const std::string& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
        for (const auto& [k, v] : env)
            ::setenv(k.c_str(), v.c_str(), 1);
        std::freopen(log.c_str(), "w", stderr);
        std::freopen(log.c_str(), "a", stdout);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

void Child::Signal(int sig) {
    if (Running())
        ::kill(pid_, sig);
}

// Also collects the exit: the first call after the child ends reaps it and keeps its status in
// exit_, which Wait and Stop return.
bool Child::Running() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0)
        return true;
    // A death by signal is told as shells do, 128 plus the signal: SIGTERM (15) gives 143.
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The system may reuse a reaped pid, so forgetting it keeps Signal and Stop off a stranger's
    // process.
    pid_ = -1;
    return false;
}

int Child::Wait(std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end;) {
        if (!Running())
            return exit_;
        std::this_thread::sleep_for(20ms);
    }
    // One more look, for an exit during the last sleep or a limit of zero.
    return Running() ? -1 : exit_;
}

// May be called again, as the destructor does after an explicit stop: it then just returns the
// kept status.
int Child::Stop() {
    if (!Running())
        return exit_;
    ::kill(pid_, SIGTERM);
    if (Wait(5s) < 0) {
        ::kill(pid_, SIGKILL);
        Wait(5s);
    }
    return exit_;
}

std::string ReadFile(const std::string& path) {
    return ReadWholeFile(path).value_or("");
}

std::string StoreValue(const std::string& ini, const std::string& section, const std::string& key) {
    std::istringstream in(ini);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 1 && line.front() == '[') {
            // For "[TripTotal]" the bracket is found at 10, so 9 characters are taken from
            // position 1.
            current = line.substr(1, line.find(']') - 1);
        } else if (current == section && line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms))
        if (done())
            return true;
    return done();
}

// Members are destroyed in reverse order, so both processes are stopped before the emulator and
// the folder they use go.
BridgeDrive::BridgeDrive(EmulatorConfig config, const std::vector<std::string>& options)
    : runtime(dir.file("runtime")),
      data(dir.file("data")),
      emulator(std::move(config), dir.file("ttyOBD")) {
    ::mkdir(runtime.c_str(), 0700);
    ::mkdir(data.c_str(), 0700);
    std::vector<std::string> argv = {TARMOLINK_OBD, "--device", emulator.DevicePath()};
    argv.insert(argv.end(), options.begin(), options.end());
    // Built in place, since the destructor of a temporary Child would stop the process.
    bridge.emplace(argv, Env(), dir.file("bridge.log"));
    const std::string socket = runtime + "/copydata/Tarmolink";
    struct stat st {};
    published = WaitFor([&] { return ::stat(socket.c_str(), &st) == 0; }, 5s);
}

std::map<std::string, std::string> BridgeDrive::Env() const {
    return {{"XDG_RUNTIME_DIR", runtime}, {"XDG_DATA_HOME", data}, {"QT_QPA_PLATFORM", "offscreen"}};
}

void BridgeDrive::StartDashboard() {
    dashboard.emplace(std::vector<std::string>{TRIPBOARD_PROGRAM}, Env(), dir.file("dashboard.log"));
}

std::string BridgeDrive::Store() const {
    return ReadFile(data + "/tripboard/rashod.ini");
}

double BridgeDrive::Stored(const std::string& key) const {
    const std::string text = StoreValue(Store(), "TripTotal", key);
    return text.empty() ? 0 : std::atof(text.c_str());
}

void BridgeDrive::RunUntil(double seconds) {
    while (emulator.Elapsed() < seconds)
        std::this_thread::sleep_for(50ms);
}

// Returns quietly after the 30 seconds too, so the caller has to check the distance itself.
void BridgeDrive::WaitForStoredDistance(double km) {
    WaitFor([&] { return StoredDistance() >= km; }, 30s);
}

std::string BridgeDrive::Logs() const {
    return "bridge:\n" + ReadFile(dir.file("bridge.log")) + "dashboard:\n" +
           ReadFile(dir.file("dashboard.log")) + "store:\n" + Store();
}

}  // namespace tb::test
