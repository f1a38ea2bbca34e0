// SPDX-License-Identifier: GPL-3.0-or-later
// A drive over real processes, for the end-to-end tests and the drive
// figures: the ELM327 emulator, tarmolink-obd on it, private XDG folders for
// a dashboard (the real tripboard) or a stand-in on the link's own client.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "elm_emulator.h"
#include "temp_dir.h"

namespace tb::test {

// A child process with its own environment; ended with SIGTERM when it goes.
class Child {
  public:
    Child(std::vector<std::string> argv, std::map<std::string, std::string> env,
          const std::string& log);
    ~Child() { Stop(); }
    void Signal(int sig);
    bool Running();
    // Waits up to `limit` for the exit; its status, or -1 still running.
    int Wait(std::chrono::milliseconds limit);
    int Stop();

  private:
    pid_t pid_ = -1;
    int exit_ = -1;
};

std::string ReadFile(const std::string& path);

// One value of the store, "" when it is not there.
std::string StoreValue(const std::string& ini, const std::string& section, const std::string& key);

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

// The emulator, the bridge on it and private XDG folders for the dashboard.
struct BridgeDrive {
    // options: more of the bridge's command line.
    explicit BridgeDrive(EmulatorConfig config, const std::vector<std::string>& options = {});
    std::map<std::string, std::string> Env() const;
    void StartDashboard();
    std::string Store() const;
    // A number of the store's TripTotal section, 0 when it is not there.
    double Stored(const std::string& key) const;
    double StoredDistance() const { return Stored("Trip"); }
    void RunUntil(double seconds);
    // Waits, with a bound far above any loaded machine, for the dashboard to
    // have stored at least `km`: the last cycles of the drive reach the store
    // through the bridge and the dashboard in their own time.
    void WaitForStoredDistance(double km);
    std::string Logs() const;

    TempDir dir;
    std::string runtime, data;
    ElmEmulator emulator;
    bool published = false;  // the bridge's window is there
    std::optional<Child> bridge, dashboard;
};

}  // namespace tb::test
