// SPDX-License-Identifier: GPL-3.0-or-later
#include "client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_bytes.h"

namespace tb::publish {

namespace {

// Publishes to an MQTT broker from one loop: a turn looks at the logbook, then opens a connection,
// waits for its answer, or sends what is due. The outbox hands over samples and the stop word
// under its own mutex; the client's other state has no lock. The transport reports through
// Connected, Refused and Acknowledged, which only update members that the loop acts on later.
// Acknowledgements move the mark, and when a connection ends the next row to send is worked out
// again from that mark.
constexpr int kLoopMs = 100;  // how long one turn of the network may wait
constexpr std::chrono::seconds kLogbookLook{1};
constexpr std::size_t kMaxPasswordBytes = 4096;

// The mark's name for the target: where the rows went.
std::string TargetName(const Target& t) {
    return t.broker.Url() + "/" + t.topic;
}

}  // namespace

void Outbox::PostLive(LiveSample sample) {
    std::lock_guard lock(mutex_);
    if (live_) {
        ++replaced_;
    }
    live_ = std::move(sample);
}

std::optional<LiveSample> Outbox::TakeLive() {
    std::lock_guard lock(mutex_);
    // The exchange leaves live_ empty; a plain move would leave it engaged, so the same sample
    // would count as waiting again.
    return std::exchange(live_, std::nullopt);
}

void Outbox::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a Sleep between testing stop_ and starting to wait cannot
        // miss the wake-up.
        stop_ = true;
    }
    wake_.notify_all();
}

bool Outbox::Stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void Outbox::Sleep(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The predicate ends the wait at once if Stop came first, and keeps a spurious wake-up from
    // cutting it short.
    wake_.wait_for(lock, wait, [&] { return stop_; });
}

std::uint64_t Outbox::Replaced() const {
    std::lock_guard lock(mutex_);
    return replaced_;
}

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& why) {
    OwnFile file = ReadOwnFile(path, 077, kMaxPasswordBytes);
    switch (file.problem) {
        case OwnFile::Problem::kNone:
            break;
        case OwnFile::Problem::kMissing:
        case OwnFile::Problem::kCannotRead:
            why = "cannot be read (" + file.error + ")";
            return std::nullopt;
        case OwnFile::Problem::kNotRegular:
            why = "is not a regular file";
            return std::nullopt;
        case OwnFile::Problem::kOtherOwner:
            why = "belongs to another user";
            return std::nullopt;
        case OwnFile::Problem::kOpenMode:
            why = "may be read or written by group or others (chmod 600 it)";
            return std::nullopt;
        case OwnFile::Problem::kTooLarge:
            why = "is larger than 4 KiB, so not a password file";
            return std::nullopt;
    }
    // Without a line break find_first_of gives npos and the whole text is kept; a file ending in
    // CR LF loses both characters.
    std::string text = file.bytes.substr(0, file.bytes.find_first_of("\r\n"));
    if (text.empty()) {
        why = "holds no password on its first line";
        return std::nullopt;
    }
    return text;
}

// The later members read setup_, not the moved-from parameter, so setup_ has to stay declared
// before them.
PublishClient::PublishClient(ClientSetup setup, std::shared_ptr<Outbox> outbox)
    : setup_(std::move(setup)),
      outbox_(std::move(outbox)),
      topics_{setup_.target.topic},
      feed_(setup_.logbookPath),
      sent_(setup_.logbookPath, TargetName(setup_.target)) {}

PublishClient::~PublishClient() = default;

void PublishClient::Say(const std::string& line) {
    if (setup_.say) {
        setup_.say(line);
    }
}

void PublishClient::SayOnce(const std::string& line) {
    // The whole text is the key: the same failure with another reason in it is said again.
    if (said_.insert(line).second) {
        Say(line);
    }
}

void PublishClient::Run() {
    if (!setup_.target.passwordFile.empty()) {
        std::string why;
        const auto password = ReadPasswordFile(setup_.target.passwordFile, why);
        if (!password) {
            Say(setup_.target.passwordFile + " is not used: it " + why + "; nothing is published");
            return;
        }
        password_ = *password;
    }
    std::string why;
    if (const auto mark = sent_.Load(why)) {
        mark_ = *mark;
    } else {
        // Only the rows depend on the mark, so without it the live readings, state and last trip
        // are still published.
        rowsOn_ = false;
        Say(sent_.Path() + " is not used: it " + why + "; the logbook's rows are not published");
    }
    nextTry_ = Clock::now();
    while (!outbox_->Stopping()) {
        LookAtLogbook();
        if (!transport_) {
            const auto now = Clock::now();
            if (now < nextTry_) {
                // Samples taken meanwhile are dropped, the state is kept.
                if (auto s = outbox_->TakeLive()) {
                    stateWanted_ = StatePayload(*s);
                }
                // Sleeps 500 ms at most, even when the next try is a minute away, so samples and
                // the logbook are still looked at meanwhile.
                outbox_->Sleep(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            nextTry_ - now),
                                        std::chrono::milliseconds(kLoopMs * 5)));
                continue;
            }
            StartConnection();
            continue;
        }
        std::string lost;
        if (!transport_->Loop(kLoopMs, lost)) {
            // A reason given by Refused tells more than the loop's own, so it wins when both
            // exist.
            EndConnection(refused_.empty() ? lost : refused_);
            continue;
        }
        if (!connected_) {
            if (!refused_.empty()) {
                EndConnection(refused_);
            } else if (Clock::now() - attemptStarted_ > kConnectWait) {
                EndConnection("no answer within " + std::to_string(kConnectWait.count()) + " s");
            }
            continue;
        }
        Work();
    }
    if (transport_ && connected_) {
        // MQTT brokers discard the will on an orderly disconnect, so the offline status has to be
        // published here.
        Publish(topics_.Status(), std::string(kOffline), 1, true);
        transport_->Disconnect();
    }
    SaveMark();
    transport_.reset();
}

void PublishClient::StartConnection() {
    ConnectOptions o;
    o.broker = setup_.target.broker;
    o.clientId = setup_.target.clientId;
    o.user = setup_.target.user;
    o.password = password_;
    o.caFile = setup_.target.caFile;
    // The broker publishes this will itself when the connection breaks without a disconnect.
    o.willTopic = topics_.Status();
    o.willPayload = std::string(kOffline);
    transport_.reset(setup_.makeTransport(o, *this));
    connected_ = false;
    announced_ = false;
    refused_.clear();
    attemptStarted_ = Clock::now();
    std::string why;
    if (!transport_ || !transport_->Start(why)) {
        // Goes through EndConnection so that a failed start also sets the time of the next try.
        EndConnection(why.empty() ? "the client cannot be made" : why);
    }
}

void PublishClient::EndConnection(const std::string& why) {
    transport_.reset();
    const bool wasConnected = connected_;
    connected_ = false;
    inFlight_.clear();
    // Rows sent but not acknowledged go again on the next connection.
    next_ = rowsOn_ ? ResumeAt(feed_.Rows(), mark_).next : 0;
    // Forgetting what was sent makes Work publish the state and the last trip again on the next
    // connection.
    stateSent_.clear();
    lastTripSent_.clear();
    // Losing a working connection starts the pauses afresh and lets earlier messages be said
    // again; a failed try does neither.
    if (wasConnected) {
        said_.clear();
        backoff_ = std::chrono::seconds(1);
    }
    SayOnce(setup_.target.broker.Url() + ": " + why +
            "; trying again, the logbook's rows wait in the logbook");
    // The pause is used before it is doubled, so repeated failures wait 1, 2, 4, 8, 16, 32 and
    // then 60 s.
    nextTry_ = Clock::now() + backoff_;
    backoff_ = std::min(backoff_ * 2, kMaxBackoff);
}

void PublishClient::Connected() {
    connected_ = true;
    backoff_ = std::chrono::seconds(1);
    said_.clear();
}

void PublishClient::Refused(const std::string& why) {
    refused_ = "refused the connection: " + why;
}

// Acknowledgements may arrive out of order, but the mark passes a row only when all rows before it
// are acknowledged. With rows 5, 6 and 7 in flight, one for 6 only flags it; one for 5 then
// removes both and sets the mark to 7 rows. An unknown id changes nothing.
void PublishClient::Acknowledged(int messageId) {
    for (InFlight& f : inFlight_) {
        if (f.mid == messageId) {
            f.acked = true;
        }
    }
    while (!inFlight_.empty() && inFlight_.front().acked) {
        mark_ = {inFlight_.front().index + 1, inFlight_.front().digest};
        markDirty_ = true;
        inFlight_.pop_front();
    }
}

void PublishClient::SaveMark() {
    // Work calls this at every turn; the flag keeps an unchanged mark from being written each
    // time.
    if (!markDirty_) {
        return;
    }
    std::string why;
    if (!sent_.Save(mark_, why)) {
        SayOnce(sent_.Path() + " cannot be written: " + why +
                "; rows acknowledged since may be sent again after a restart");
    }
    markDirty_ = false;
}

void PublishClient::LookAtLogbook() {
    const auto now = Clock::now();
    if (!rowsOn_ || now - logbookLooked_ < kLogbookLook) {
        return;
    }
    logbookLooked_ = now;
    std::string why;
    if (!feed_.Refresh(why)) {
        if (!why.empty()) {
            SayOnce(why + "; its rows wait");
        }
        return;
    }
    const auto& rows = feed_.Rows();
    // A plain append skips this block: earlier indexes still hold, so next_ and the rows in flight
    // stay valid.
    if (!feed_.Appended() || (feed_.WasEmpty() && mark_.rows > 0)) {
        // Read for the first time, or changed in place: start again from the mark.
        const Resume r = ResumeAt(rows, mark_);
        if (!r.found) {
            SayOnce(feed_.Path() + ": the row acknowledged last is not there any more; every "
                    "row is sent again");
            mark_ = {};
            markDirty_ = true;
        }
        // These entries hold indexes into the former rows; once they are gone, a late
        // acknowledgement finds no match and cannot move the mark.
        inFlight_.clear();
        next_ = r.next;
    }
    // Searches from the end for the newest trip. The test decrements i, so the body sees size - 1
    // down to 0 and an empty logbook is skipped.
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (rows[i].event == "trip") {
            lastTripWanted_ = RowPayload(rows[i], i + 1);
            break;
        }
    }
}

// A failure is only said, not returned. SendRows calls the transport directly because it needs the
// message id.
void PublishClient::Publish(const std::string& topic, const std::string& payload, int qos,
                            bool retain) {
    std::string why;
    if (transport_->Publish(topic, payload, qos, retain, why) < 0) {
        SayOnce(topic + ": " + why);
    }
}

// Runs only while connected. The online status goes out first, once per connection, before any
// readings or rows.
void PublishClient::Work() {
    if (!announced_) {
        announced_ = true;
        Publish(topics_.Status(), std::string(kOnline), 1, true);
        if (setup_.target.discovery) {
            for (const Message& m :
                 DiscoveryMessages(setup_.target, setup_.program, setup_.version)) {
                Publish(m.topic, m.payload, 1, true);
            }
        }
    }
    if (auto sample = outbox_->TakeLive()) {
        // Kept even when the live message is dropped or switched off by an interval of 0, as the
        // state is sent separately.
        stateWanted_ = StatePayload(*sample);
        // Behind on the network: this reading is dropped, the next one goes.
        if (setup_.target.liveInterval > 0 && !transport_->Busy()) {
            Publish(topics_.Live(), LivePayload(*sample), 0, false);
        }
    }
    // While the network is busy the state stays wanted, and a newer sample may replace it before
    // it is sent.
    if (!stateWanted_.empty() && stateWanted_ != stateSent_ && !transport_->Busy()) {
        Publish(topics_.State(), stateWanted_, 1, true);
        stateSent_ = stateWanted_;
    }
    if (!lastTripWanted_.empty() && lastTripWanted_ != lastTripSent_) {
        Publish(topics_.LastTrip(), lastTripWanted_, 1, true);
        lastTripSent_ = lastTripWanted_;
    }
    SendRows();
    SaveMark();
}

void PublishClient::SendRows() {
    if (!rowsOn_) {
        return;
    }
    const auto& rows = feed_.Rows();
    while (inFlight_.size() < kRowsInFlight && next_ < rows.size()) {
        const logbook::LogRow& row = rows[next_];
        std::string why;
        const int mid = transport_->Publish(topics_.Logbook(row.event), RowPayload(row, next_ + 1),
                                            1, false, why);
        if (mid < 0) {
            SayOnce(topics_.Logbook(row.event) + ": " + why);
            // next_ has not moved, so the same row is tried first and the order is kept.
            return;  // tried again at the next turn
        }
        // The digest is taken now, from the row as sent, because the logbook may change before the
        // acknowledgement comes. The index counts from 0, the number in the payload from 1.
        inFlight_.push_back({mid, next_, RowDigest(row)});
        ++next_;
    }
}

}  // namespace tb::publish
