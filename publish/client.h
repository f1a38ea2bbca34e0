// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing client: its own thread, fed by the window's thread through
// the outbox, connected to the broker through a transport (libmosquitto's
// in the program). Nothing here runs on the window's thread but the outbox's
// two short steps (a sample moved in under a lock), so a broker that stays
// away, a slow network or a slow disk never holds the window up.
//
// What waits, and what is dropped:
// - live readings: the outbox holds the newest sample only; a newer one
//   replaces it (the older is dropped), and one taken while the broker is
//   unreachable or the network is behind (bytes still to write) is dropped;
// - the retained state: only the newest is kept, sent once connected;
// - the logbook's rows: never dropped and never queued in memory past eight
//   in flight: they wait in logbook.csv itself, and logbook.sent says how
//   far the broker has acknowledged them. They go in order, at QoS 1, and the
//   mark moves on with each PUBACK; rows sent but not acknowledged when the
//   connection broke (or the program was killed) go again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "live_sample.h"
#include "logbook_feed.h"
#include "payloads.h"
#include "publish_settings.h"
#include "sent_position.h"
#include "transport.h"

namespace tb::publish {

// What the window's thread hands the client: the newest live sample, and the
// word to stop.
class Outbox {
  public:
    // Replaces a sample not taken yet.
    void PostLive(LiveSample sample);
    std::optional<LiveSample> TakeLive();
    void Stop();
    bool Stopping() const;
    // Sleeps for `wait` at most; wakes at Stop.
    void Sleep(std::chrono::milliseconds wait);
    // Samples replaced before they were taken.
    std::uint64_t Replaced() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<LiveSample> live_;
    std::uint64_t replaced_ = 0;
    bool stop_ = false;
};

struct ClientSetup {
    Target target;
    std::string logbookPath;
    std::string program;  // the device's model in the discovery messages
    std::string version;
    // One line to tell the user (standard error in the program).
    std::function<void(const std::string&)> say;
    MakeTransportFn makeTransport = nullptr;
};

// The password: the first line of the file, which must be a regular file of
// the user's that neither group nor others may read or write (mode 0600 or
// 0400), of at most 4 KiB. Nothing, with why, otherwise.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& why);

class PublishClient : private TransportEvents {
  public:
    PublishClient(ClientSetup setup, std::shared_ptr<Outbox> outbox);
    ~PublishClient() override;
    // Until the outbox stops.
    void Run();

    // How long a connection may take to be answered, and the longest pause
    // between two tries.
    static constexpr std::chrono::seconds kConnectWait{10};
    static constexpr std::chrono::seconds kMaxBackoff{60};
    static constexpr std::size_t kRowsInFlight = 8;

  private:
    using Clock = std::chrono::steady_clock;

    void Connected() override;
    void Refused(const std::string& why) override;
    void Acknowledged(int messageId) override;

    void Say(const std::string& line);
    // Said once until a connection succeeds.
    void SayOnce(const std::string& line);
    void StartConnection();
    void EndConnection(const std::string& why);
    void LookAtLogbook();
    void Work();
    void SendRows();
    void SaveMark();
    void Publish(const std::string& topic, const std::string& payload, int qos, bool retain);

    ClientSetup setup_;
    std::shared_ptr<Outbox> outbox_;
    Topics topics_;
    std::string password_;
    std::unique_ptr<Transport> transport_;
    bool connected_ = false;
    bool announced_ = false;
    std::string refused_;
    Clock::time_point attemptStarted_{};
    Clock::time_point nextTry_{};
    std::chrono::seconds backoff_{1};
    std::set<std::string> said_;

    // The rows and how far the broker has acknowledged them.
    LogbookFeed feed_;
    SentFile sent_;
    bool rowsOn_ = true;
    SentMark mark_;
    bool markDirty_ = false;
    std::size_t next_ = 0;  // the next row to publish
    struct InFlight {
        int mid;
        std::size_t index;
        std::uint64_t digest;
        bool acked = false;
    };
    std::deque<InFlight> inFlight_;
    Clock::time_point logbookLooked_{};

    std::string stateWanted_, stateSent_;
    std::string lastTripWanted_, lastTripSent_;
};

}  // namespace tb::publish
