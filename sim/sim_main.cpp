// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_main.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

#include "cp1251.h"
#include "link_interrupt.h"
#include "reading_source.h"
#include "sim_server.h"

namespace tb::sim {

namespace {

using Steady = std::chrono::steady_clock;

// This much silence after the last command counts as the end of the subscriptions.
constexpr int kSubscriptionQuietMs = 100;

// SIGTERM, SIGINT and SIGHUP arrive as a readable descriptor, so the poll
// loop ends the drive cleanly and the window's socket is removed.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGHUP);
        // The signals must be blocked for signalfd to deliver them; otherwise their default action
        // would end the process without running destructors.
        sigprocmask(SIG_BLOCK, &set_, nullptr);
        // Writing to a socket whose reader has gone then fails with an error instead of ending the
        // process.
        signal(SIGPIPE, SIG_IGN);
        fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopSignals() {
        if (fd_ >= 0)
            close(fd_);
    }
    int Fd() const { return fd_; }
    // The signal that arrived, or 0.
    int Take() const {
        // The descriptor is non-blocking, so with nothing pending the read fails at once and the
        // result is 0. Each call takes one signal.
        signalfd_siginfo info{};
        if (read(fd_, &info, sizeof info) != sizeof info)
            return 0;
        return static_cast<int>(info.ssi_signo);
    }

  private:
    sigset_t set_{};
    int fd_ = -1;
};

std::unique_ptr<ReadingSource> MakeSource(const SimOptions& o) {
    if (!o.replayPath.empty())
        return ReplaySource(ReadRecordStream(o.replayPath));
    return ModelSource(LoadScenario(o.scenario));
}

void WriteSummary(const std::string& path, std::int64_t driveMs,
                  const std::map<std::uint32_t, std::string>& last) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // An id that was not published during the run is written as 0.
    const auto value = [&](std::uint32_t id) {
        const auto it = last.find(id);
        return it == last.end() ? std::string("0") : Cp1251ToUtf8(it->second);
    };
    out << "drive_ms=" << driveMs << '\n'
        << "distance_km=" << value(134) << '\n'
        << "engine_time=" << value(87) << '\n'
        << "fuel_used_l=" << value(84) << '\n'
        << "fuel_standing_l=" << value(85) << '\n';
    if (!out)
        std::cerr << "tarmolink-sim: cannot write " << path << '\n';
}

}  // namespace

int RunSim(const SimOptions& o) {
    // Made first, so signals that arrive during setup stay pending until they are read, and
    // destroyed last, so the descriptor outlives the server that polls it.
    StopSignals signals;
    // A signal also ends a wait for a dashboard's answer at once.
    SetLinkInterrupt(signals.Fd());
    std::unique_ptr<ReadingSource> source;
    std::optional<RecordWriter> recorder;
    std::optional<SimServer> server;
    // The source is loaded before the recorder truncates its file, so a bad scenario or replay
    // leaves an earlier recording as it was.
    try {
        source = MakeSource(o);
        if (!o.recordPath.empty())
            recorder.emplace(o.recordPath);
        server.emplace(ServerOptions{"Tarmolink", {}, o.logPath, o.tracePath, o.quiet});
    } catch (const std::exception& e) {
        std::cerr << "tarmolink-sim: " << e.what() << '\n';
        return 1;
    }
    const auto say = [&](const std::string& line) {
        if (!o.quiet)
            std::cout << "tarmolink-sim: " << line << std::endl;
    };
    say("window \"Tarmolink\" at " + server->SocketPath() + ", waiting for a dashboard");

    bool stop = false;
    const auto stopOn = [&](int sig) {
        if (sig != 0) {
            say(std::string("signal ") + strsignal(sig) + ", ending");
            stop = true;
        }
    };
    // The drive starts when the dashboards it waits for have registered and
    // their subscriptions have come in (no command for a moment), so none of
    // the drive is missed.
    while (!stop && server->Registered() < static_cast<std::size_t>(o.dashboards) &&
           !server->UnloadRequested()) {
        if (server->Poll(-1, signals.Fd()))
            stopOn(signals.Take());
    }
    // Starting one below the count makes the loop run at least once. With 5 commands seen it
    // polls; if a sixth arrives it polls again, and it ends after a poll during which the count
    // stood still.
    for (auto seen = server->CommandsSeen() - 1; !stop && seen != server->CommandsSeen();) {
        seen = server->CommandsSeen();
        if (server->Poll(kSubscriptionQuietMs, signals.Fd()))
            stopOn(signals.Take());
    }

    std::map<std::uint32_t, std::string> last;
    const auto start = Steady::now();
    // A recording may start at a time other than 0. Measuring from its first moment makes that one
    // due at once.
    const std::int64_t t0 = source->TimeMs();
    std::int64_t driveMs = 0;
    while (!stop && !server->UnloadRequested()) {
        // At speed 10, a moment 500 ms into the drive is due 50,000 microseconds after the start.
        // Counting from the start, not from the previous moment, keeps small delays from adding up
        // and lets a late run catch up.
        const auto due = start + std::chrono::microseconds(std::llround(
                                     static_cast<double>(source->TimeMs() - t0) * 1000 / o.speed));
        // At least one look at the link per moment, so a new dashboard is
        // taken in even while the drive runs behind its time.
        do {
            // Rounded up, since 0.4 ms left would otherwise become a wait of 0 and the loop would
            // spin until the due time. When the run is late the difference is negative and is
            // raised to 0.
            const auto wait = std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(due - Steady::now()).count());
            if (server->Poll(static_cast<int>(wait), signals.Fd()))
                stopOn(signals.Take());
        } while (!stop && !server->UnloadRequested() && Steady::now() < due);
        if (stop || server->UnloadRequested())
            break;

        // The selection is read after the wait, so a trouble code chosen during it already counts
        // for this moment.
        const auto readings = source->Current(server->SelectedCode());
        if (recorder)
            recorder->Write(source->TimeMs(), readings);
        const std::size_t published = server->Publish(readings);
        // After an unload request Publish may stop early, so only the leading readings it got
        // through reach the summary. Later moments overwrite earlier values.
        for (std::size_t i = 0; i < published; ++i)
            last[readings[i].id] = readings[i].value;
        driveMs = source->TimeMs() - t0;
        if (o.exitAtEnd && source->AtEnd()) {
            say("the drive is over");
            break;
        }
        // Without exitAtEnd this also runs at the end of the drive, where a replay holds its last
        // readings until a signal or unload request ends the loop.
        source->Advance();
    }

    // Also reached when the run is stopped before the drive starts; the summary then shows a drive
    // time of 0 and zeros for the counters.
    if (!o.summaryPath.empty())
        WriteSummary(o.summaryPath, driveMs, last);
    return 0;
}

}  // namespace tb::sim
