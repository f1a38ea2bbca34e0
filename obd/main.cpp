// SPDX-License-Identifier: GPL-3.0-or-later
// tarmolink-obd: the telemetry server "Tarmolink" fed from an ELM327 adapter.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

#include "bridge_link.h"
#include "copydata_server.h"
#include "drive_recorder.h"
#include "exchange_log.h"
#include "link_interrupt.h"
#include "options.h"
#include "poller.h"

namespace {

// Written by the signal handler and read by the main loop, hence this type.
volatile std::sig_atomic_t quit = 0;
// The pipe's write end, set before the handlers are installed. It stays -1 if the pipe cannot be
// made; the handler's write then fails and the flag alone ends the loop.
int wakeFd = -1;

// Also ends a wait of the link at once: the pipe's read end is the link's
// interrupt descriptor.
void OnSignal(int) {
    quit = 1;
    // The handler may run between a failed call and the reading of its errno, so the value is put
    // back afterwards.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd, &byte, 1);
    errno = saved;
}

}  // namespace

// Exit status: 2 for a command line or output file that cannot be used, 1 for an exception caught
// while running, else 0.
int main(int argc, char** argv) {
    std::string error;
    const auto options = tb::obd::ParseOptions(argc, argv, &error);
    if (!options) {
        std::fprintf(stderr, "tarmolink-obd: %s\n\n%s", error.c_str(),
                     tb::obd::UsageText().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(tb::obd::UsageText().c_str(), stdout);
        return 0;
    }

    auto settings = options->poller;
    if (!options->logPath.empty()) {
        settings.exchangeLog = tb::obd::ExchangeLog::Open(options->logPath, &error);
        if (!settings.exchangeLog) {
            std::fprintf(stderr, "tarmolink-obd: --log: %s\n", error.c_str());
            return 2;
        }
    }
    if (!options->recordPath.empty()) {
        settings.recorder = tb::obd::DriveRecorder::Open(options->recordPath, &error);
        if (!settings.recorder) {
            std::fprintf(stderr, "tarmolink-obd: --record: %s\n", error.c_str());
            return 2;
        }
    }

    int wake[2];
    // Non-blocking, so that the handler's write cannot hang on a full pipe.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeFd = wake[1];
        tb::SetLinkInterrupt(wake[0]);
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a peer that has closed then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // The order of these locals matters. They are destroyed in reverse, so joinAdapter stops
        // and joins the thread while the poller it runs on still exists; a std::thread destroyed
        // while joinable would end the program.
        tb::CopyDataServer server("Tarmolink");
        tb::obd::Poller poller(settings);
        tb::obd::BridgeLink link(poller);
        server.SetCommandHandler(
            [&link](const auto& from, std::uint32_t tag, const std::uint8_t* data,
                    std::size_t count) { return link.OnCommand(from, tag, data, count); });
        std::thread adapter([&poller] { poller.Run(); });
        // The adapter's thread is stopped and joined on every way out,
        // a failure of the link's server included.
        struct JoinAdapter {
            tb::obd::Poller& poller;
            std::thread& thread;
            ~JoinAdapter() {
                poller.Stop();
                if (thread.joinable())
                    thread.join();
            }
        } joinAdapter{poller, adapter};

        std::uint64_t seen = 0;
        while (!quit && !link.UnloadRequested()) {
            server.Poll(50);
            // Only the latest pass is kept by the poller: if several were finished since the last
            // look, the earlier ones are not sent.
            if (auto pass = poller.TakeNewer(seen)) {
                seen = pass->pass;
                link.SendPass(*pass);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarmolink-obd: %s\n", e.what());
        return 1;
    }
    return 0;
}
