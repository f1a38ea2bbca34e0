// Records per second from a server through the real link into OnServerData
// (with the recording display), against a raw Unix-socket ping-pong of the
// same frame sizes, measured in the same run. Each side of both runs has its
// own thread, as the dashboard and the server have their own processes.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "copydata_client.h"
#include "copydata_server.h"
#include "cp1251.h"
#include "dispatch.h"
#include "fake_clock.h"
#include "frame.h"
#include "parameter_record.h"
#include "recording_display.h"
#include "subscription.h"
#include "temp_dir.h"

namespace {

struct Sample {
    std::uint32_t id;
    std::string value;
    std::string descriptor;
};

// A plausible second of traffic: gauges, counters and the texts with descriptors.
const std::vector<Sample>& Traffic() {
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> s = {
            {2, "90", ""},
            {81, "75", ""},
            {82, "33", ""},
            {1, "57", ""},
            {11, "2400", ""},
            {84, "1.5", "Расход топлива,л"},
            {86, "3.2", ""},
            {88, "133", ""},
            {131, "7.4", "Расход,л/100км"},
            {87, "1234", ""},
            {134, "12345.6", "Пробег,км"},
        };
        for (auto& x : s)
            x.descriptor = tb::Utf8ToCp1251(x.descriptor);
        return s;
    }();
    return samples;
}

void WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0) {
    }
}

void BM_LinkIntoDispatch(benchmark::State& state) {
    tb::test::TempDir dir;
    tb::CopyDataServer server("Tarmolink", dir.path());
    std::atomic<int> commands{0};
    tb::CopyDataServer::ConnectionPtr registered;
    server.SetCommandHandler([&](const tb::CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                                 const std::uint8_t*, std::size_t) {
        if (tag == static_cast<std::uint32_t>(tb::CmdRegister))
            registered = from;
        ++commands;
        return 1;
    });

    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread serving([&] {
        while (commands < 1 + static_cast<int>(tb::kSubscriptionList.size()))
            server.Poll(10);
        const auto& traffic = Traffic();
        for (std::size_t i = 0; !stop; ++i) {
            const Sample& s = traffic[i % traffic.size()];
            if (!tb::CopyDataServer::SendRecord(registered, s.id, s.value, s.descriptor).answered())
                break;
        }
        done = true;
    });

    tb::LiveReadings live;
    tb::ConsumptionSlots consumption{};
    tb::test::RecordingDisplay display;
    tb::test::FakeClock clock;
    tb::DispatchEnv env{live, consumption, display, clock, {}};
    const tb::DispatchTable table = tb::DispatchTable::Standard();
    long handled = 0;
    tb::CopyDataClient client("Tarmolink", dir.path());
    client.SetRecordHandler([&](std::uint32_t tag, const std::uint8_t* data, std::size_t count) {
        std::int32_t answer = 0;
        tb::OnServerData(env, table, tb::DecodeParameterRecord(tag, data, count), answer);
        ++handled;
        // The log would grow without bound over millions of records.
        if (display.log.size() > 4096)
            display.log.clear();
        return answer;
    });
    tb::Subscribe(live, client, 1);

    for (auto _ : state) {
        const long before = handled;
        while (handled == before) {
            WaitReadable(client.Fd());
            client.OnReadable();
        }
    }
    state.SetItemsProcessed(state.iterations());

    stop = true;
    while (!done) {
        pollfd p{client.Fd(), POLLIN, 0};
        if (::poll(&p, 1, 10) > 0)
            client.OnReadable();
    }
    serving.join();
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The floor: the same frames and replies over a bare socket pair, no
// decoding and no handling.
void BM_RawSocketPingPong(benchmark::State& state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        throw std::runtime_error("socketpair");
    std::vector<std::vector<std::uint8_t>> frames;
    std::uint32_t seq = 1;
    for (const auto& s : Traffic()) {
        const auto data = tb::EncodeParameterRecord(s.value, s.descriptor);
        std::vector<std::uint8_t> frame;
        tb::AppendSendFrame(frame, seq++, s.id, data.data(), data.size());
        frames.push_back(std::move(frame));
    }

    std::thread serving([&] {
        std::uint8_t reply[tb::kReplyFrameSize];
        for (std::size_t i = 0;; ++i) {
            const auto& f = frames[i % frames.size()];
            if (!WriteAll(fds[1], f.data(), f.size()) || !ReadAll(fds[1], reply, sizeof reply))
                break;
        }
    });

    std::vector<std::uint8_t> in(tb::kMaxFrameData);
    std::vector<std::uint8_t> reply;
    tb::AppendReplyFrame(reply, 1, 1);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& f = frames[i++ % frames.size()];
        WaitReadable(fds[0]);
        ReadAll(fds[0], in.data(), f.size());
        WriteAll(fds[0], reply.data(), reply.size());
    }
    state.SetItemsProcessed(state.iterations());
    ::shutdown(fds[0], SHUT_RDWR);
    serving.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of the repetitions: thread wake-ups on a busy machine
        // make single runs of either side noisy.
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" &&
                !r.error_occurred) {
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio() {
        const auto link = times_.find("BM_LinkIntoDispatch");
        const auto raw = times_.find("BM_RawSocketPingPong");
        if (link == times_.end() || raw == times_.end() || link->second <= 0)
            return;
        // Rates are the inverse of the times per record.
        std::printf(
            "records/s through link and dispatch / raw ping-pong: %.2f (target 0.50 or "
            "better)\n",
            raw->second / link->second);
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(BM_RawSocketPingPong)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LinkIntoDispatch)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
