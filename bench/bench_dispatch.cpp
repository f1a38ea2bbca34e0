// SPDX-License-Identifier: GPL-3.0-or-later
// Records per second from a server through the link into the real tripboard
// window (its own process, offscreen), against a raw Unix-socket ping-pong of
// the same frames between two processes, measured in alternating rounds of
// the same run. Both ends of both runs are pinned to one processor, the
// least busy one, so the ratio is the work per record and not the wake-up
// latency between processors of a shared machine.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands.h"
#include "copydata_server.h"
#include "cp1251.h"
#include "frame.h"
#include "parameter_record.h"
#include "subscription.h"

namespace {

using namespace tb::bench;

struct Sample {
    std::uint32_t id;
    std::string value;
    std::string descriptor;
};

// A moment of a drive in the order the server sends it, in two versions that
// differ in every value, so every record changes what the window shows. The
// engine-time counter stays: the trip cycle has its own benchmark.
std::vector<Sample> Traffic() {
    std::vector<Sample> s;
    for (int v = 0; v < 2; ++v) {
        const auto n = [v](int base) { return std::to_string(base + v); };
        const std::vector<Sample> moment = {
            {80, n(0), ""},
            {82, n(33), ""},
            {81, n(75), ""},
            {2, n(90), ""},
            {83, n(3), ""},
            {88, v ? "133" : "5", ""},
            {11, n(2400), ""},
            {1, n(57), ""},
            {86, "1." + n(5), ""},
            {131, "7." + n(4), tb::Utf8ToCp1251("Мгнов. расход,л/100км")},
            {134, "12345." + n(6), tb::Utf8ToCp1251("Пробег,км")},
            {84, "3." + n(2), tb::Utf8ToCp1251("Расход топлива,л")},
            {85, "0.0" + n(3), tb::Utf8ToCp1251("Расход на стоянке,л")},
            {87, "1234", ""},
            {89, n(1), tb::Utf8ToCp1251("Ошибок,шт")},
            {90, "0301 0" + n(2), tb::Utf8ToCp1251("Ошибка,код")},
        };
        s.insert(s.end(), moment.begin(), moment.end());
    }
    return s;
}

// Records sent and answered in `seconds` to the registered window.
double WindowRate(const tb::CopyDataServer::ConnectionPtr& window, double seconds) {
    const auto traffic = Traffic();
    long sent = 0;
    const double start = WallSeconds();
    double now = start;
    while (now - start < seconds) {
        for (int i = 0; i < 64; ++i, ++sent) {
            const Sample& s = traffic[std::size_t(sent) % traffic.size()];
            if (!tb::CopyDataServer::SendRecord(window, s.id, s.value, s.descriptor).answered())
                throw std::runtime_error("the window did not answer");
        }
        now = WallSeconds();
    }
    return double(sent) / (now - start);
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= std::size_t(r);
    }
    return true;
}

// The floor: the same frames out and replies back over a bare socket pair
// to a child process that reads each whole frame and answers it.
double RawRate(double seconds) {
    std::vector<std::vector<std::uint8_t>> frames;
    std::uint32_t seq = 1;
    for (const auto& s : Traffic()) {
        const auto data = tb::EncodeParameterRecord(s.value, s.descriptor);
        std::vector<std::uint8_t> frame;
        tb::AppendSendFrame(frame, seq++, s.id, data.data(), data.size());
        frames.push_back(std::move(frame));
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::runtime_error("socketpair");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::vector<std::uint8_t> reply;
        tb::AppendReplyFrame(reply, 1, 1);
        std::vector<std::uint8_t> in(tb::kMaxFrameData);
        for (std::size_t i = 0;; ++i) {
            const auto& f = frames[i % frames.size()];
            if (!ReadAll(fds[1], in.data(), f.size()) ||
                !WriteAll(fds[1], reply.data(), reply.size()))
                ::_exit(0);
        }
    }
    ::close(fds[1]);
    std::uint8_t reply[tb::kReplyFrameSize];
    long sent = 0;
    const double start = WallSeconds();
    double now = start;
    while (now - start < seconds) {
        for (int i = 0; i < 64; ++i, ++sent) {
            const auto& f = frames[std::size_t(sent) % frames.size()];
            if (!WriteAll(fds[0], f.data(), f.size()) || !ReadAll(fds[0], reply, sizeof reply))
                throw std::runtime_error("raw peer went away");
        }
        now = WallSeconds();
    }
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return double(sent) / (now - start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Run() {
    const int cpu = PinToOneProcessor();
    std::printf("pinned to processor %d (both ends of both runs)\n", cpu);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    PrivateFolder folder;
    const std::string links = folder.Runtime() + "/copydata";
    tb::CopyDataServer server("Tarmolink", links);
    tb::CopyDataServer::ConnectionPtr window;
    int subscriptions = 0;
    server.SetCommandHandler([&](const tb::CopyDataServer::ConnectionPtr& from, std::uint32_t tag,
                                 const std::uint8_t*, std::size_t) {
        if (tag == std::uint32_t(tb::CmdRegister)) {
            window = from;
            subscriptions = 0;
        } else if (tag == std::uint32_t(tb::CmdSubscribe)) {
            ++subscriptions;
        }
        return 1;
    });
    Child dashboard(TRIPBOARD_PROGRAM, {},
                    {"XDG_RUNTIME_DIR=" + folder.Runtime(), "XDG_DATA_HOME=" + folder.Data()});
    const double deadline = WallSeconds() + 30;
    while (subscriptions < int(tb::kSubscriptionList.size()) && WallSeconds() < deadline)
        server.Poll(100);
    if (!window) {
        std::printf("records: the window never registered\n");
        return 1;
    }
    WindowRate(window, 0.5);  // the first records lay the fields out
    std::vector<double> ours, raw;
    for (int round = 0; round < 5; ++round) {
        raw.push_back(RawRate(1.0));
        ours.push_back(WindowRate(window, 1.0));
    }
    const double o = Median(ours), r = Median(raw);
    std::printf(
        "records/s through the link into the real window (offscreen): %.0f, raw ping-pong "
        "%.0f (medians of 5 alternating rounds)\n",
        o, r);
    std::printf("records/s window/raw = %.2f (target 0.6 or better)\n", r > 0 ? o / r : 0);
    return 0;
}

}  // namespace

int main() {
    try {
        return Run();
    } catch (const std::exception& e) {
        std::printf("records: %s\n", e.what());
        return 1;
    }
}
