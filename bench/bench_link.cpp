// SPDX-License-Identifier: GPL-3.0-or-later
// Synchronous command round trips through the copy-data link between two
// processes, against a raw Unix-socket ping-pong of the same sizes (a 32-byte
// send frame out, a 12-byte reply back) measured in the same run. Both ends
// of both are pinned to one processor, the least busy one, so the ratio is
// the work per round trip and not the wake-up latency between processors.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>

#include "bench_support.h"
#include "commands.h"
#include "copydata_client.h"
#include "copydata_server.h"
#include "temp_dir.h"

namespace {

constexpr std::size_t kSendSize = 32;  // send header + a command record
constexpr std::size_t kReplySize = 12;

bool ReadExact(int fd, void* p, std::size_t n) {
    auto* b = static_cast<std::uint8_t*>(p);
    while (n > 0) {
        const ssize_t got = ::read(fd, b, n);
        if (got <= 0)
            return false;
        b += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteExact(int fd, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    while (n > 0) {
        const ssize_t put = ::send(fd, b, n, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        b += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// A child process that runs `serve` once the parent may connect.
template <class Serve>
pid_t Spawn(Serve serve) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        serve(ready[1]);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    ReadExact(ready[0], &c, 1);
    ::close(ready[0]);
    return pid;
}

void Reap(pid_t pid) {
    int status;
    ::waitpid(pid, &status, 0);
}

void LinkRoundTrip(benchmark::State& state) {
    tb::test::TempDir dir;
    const pid_t server = Spawn([&](int ready) {
        tb::CopyDataServer s("Tarmolink", dir.path());
        s.SetCommandHandler(
            [](auto&, std::uint32_t, const std::uint8_t*, std::size_t) { return 1; });
        ::write(ready, "r", 1);
        bool connected = false;
        for (;;) {
            s.Poll(-1);
            if (!s.Connections().empty())
                connected = true;
            if (connected && s.Connections().empty())
                break;
        }
    });
    {
        tb::CopyDataClient client("Tarmolink", dir.path());
        client.SendServerCommand(tb::CmdRegister, 1);
        for (auto _ : state)
            client.SendServerCommand(tb::CmdSubscribe, 87);
        state.SetItemsProcessed(state.iterations());
    }
    Reap(server);
}

void RawRoundTrip(benchmark::State& state) {
    tb::test::TempDir dir;
    const std::string path = dir.file("raw");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    const pid_t server = Spawn([&](int ready) {
        const int l = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(l, 1);
        ::write(ready, "r", 1);
        const int c = ::accept(l, nullptr, nullptr);
        std::uint8_t in[kSendSize], out[kReplySize] = {2};
        while (ReadExact(c, in, sizeof in) && WriteExact(c, out, sizeof out)) {
        }
    });
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    std::uint8_t out[kSendSize] = {1}, in[kReplySize];
    for (auto _ : state) {
        if (!WriteExact(fd, out, sizeof out) || !ReadExact(fd, in, sizeof in)) {
            state.SkipWithError("raw peer went away");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
    Reap(server);
}

// Keeps each benchmark's best real time per round trip for the ratio: the
// rounds alternate between the two, so a busy spell on the machine hits both.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const std::string name = r.run_name.function_name;
            const std::string kind = name.substr(0, name.find('/'));
            const double t = r.GetAdjustedRealTime();
            const auto it = best.find(kind);
            if (it == best.end() || t < it->second)
                best[kind] = t;
        }
    }
    std::map<std::string, double> best;
};

constexpr int kRounds = 5;

}  // namespace

int main(int argc, char** argv) {
    std::cout << "pinned to processor " << tb::bench::PinToOneProcessor() << std::endl;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string n = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("LinkRoundTrip" + n).c_str(), LinkRoundTrip)
            ->MinTime(0.3)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("RawRoundTrip" + n).c_str(), RawRoundTrip)
            ->MinTime(0.3)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto link = reporter.best.find("LinkRoundTrip");
    const auto raw = reporter.best.find("RawRoundTrip");
    if (link != reporter.best.end() && raw != reporter.best.end() && link->second > 0)
        // Round trips per second, link over raw: time per raw trip over time per link trip.
        std::cout << "link/raw = " << std::fixed << std::setprecision(2)
                  << raw->second / link->second << " (target 0.70 or better)" << std::endl;
    benchmark::Shutdown();
    return 0;
}
