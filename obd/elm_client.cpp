/*
 * Runs the command dialogue with the adapter. Initialise comes first: it resets the adapter and
 * settles headers_, which Send hands to the parser for every later reply. The Read methods build a
 * request, pass it through Send and pick the matching messages out of the parsed reply. A lost
 * line or a missing prompt leaves as AdapterLost, while a vehicle that does not answer shows up
 * only as a status or an empty result.
 */
#include "elm_client.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tb::obd {

using Clock = std::chrono::steady_clock;

ElmClient::ElmClient(AdapterPort& port, ElmTimings timings, ExchangeLog* log)
    : port_(port), timings_(timings), log_(log) {}

ElmReply ElmClient::Send(std::string_view command, std::chrono::milliseconds timeout) {
    // Leftovers of an earlier exchange must go before the write; a stale prompt among them would
    // end this answer at once.
    port_.Flush();
    if (log_)
        log_->Sent(command);
    std::string raw;
    try {
        port_.Write(std::string(command) + "\r");
    } catch (const AdapterLost& lost) {
        if (log_)
            log_->Note(lost.what());
        throw;
    }
    // One deadline covers the whole answer, not each read, so an adapter that keeps sending
    // without a prompt still times out. An empty chunk just leads back to this check.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (log_)
                log_->Received(raw + " [no prompt within " + std::to_string(timeout.count()) +
                               " ms]");
            throw AdapterLost("adapter does not answer " + std::string(command));
        }
        std::string chunk;
        try {
            chunk = port_.Read(left);
        } catch (const AdapterLost& lost) {
            if (log_) {
                log_->Received(raw);
                log_->Note(lost.what());
            }
            throw;
        }
        for (char c : chunk) {
            if (c == '>') {
                if (log_)
                    log_->Received(raw + ">");
                return ParseElmReply(raw, command, headers_);
            }
            // NUL bytes are dropped, since one inside a data line would make it unreadable as hex.
            if (c != '\0')
                raw += c;
        }
        if (raw.size() > 4096)
            raw.erase(0, raw.size() - 4096);  // a babbling line
    }
}

std::vector<std::string> ElmClient::Initialise() {
    // Cleared before the reset so that the replies to the setup commands are not parsed as header
    // lines.
    headers_ = false;
    Send("ATZ", timings_.reset);
    std::vector<std::string> refused;
    for (const char* setting : {"ATE0", "ATL0", "ATS0", "ATH0", "ATSP0"})
        if (Send(setting, timings_.setting).status == ElmStatus::kUnknownCommand)
            refused.push_back(setting);
    // Only a "?" counts as refused. If ATH0 is among those, data lines still carry headers and all
    // later replies are parsed that way.
    headers_ = std::find(refused.begin(), refused.end(), "ATH0") != refused.end();
    return refused;
}

SupportedPids ElmClient::ReadSupported(ElmStatus* status) {
    SupportedPids supported;
    ElmStatus first = ElmStatus::kOk;
    for (std::uint8_t base : {kPidsSupported01, kPidsSupported21, kPidsSupported41}) {
        // The first bitmap is requested unconditionally; a later one only if the bitmaps so far
        // list its PID.
        if (base != 0 && !supported.Has(base))
            break;
        char command[8];
        std::snprintf(command, sizeof command, "01%02X", unsigned(base));
        const ElmReply reply = Send(command, timings_.request);
        bool any = false;
        for (const auto& message : reply.messages) {
            // A full answer is 41, the base and four bitmap bytes, such as 41 00 BE 1F A8 13.
            // Several ECUs may answer, and each bitmap is added to the same set.
            if (message.size() >= 6 && message[0] == 0x41 && message[1] == base) {
                supported.Add(base, std::span(message).subspan(2, 4));
                any = true;
            }
        }
        // Only a failed first request sets the status. If a later bitmap is missing, the PIDs
        // already found are returned with kOk.
        if (base == 0 && !any) {
            first = reply.status == ElmStatus::kOk ? ElmStatus::kGarbage : reply.status;
            break;
        }
    }
    if (status)
        *status = first;
    return supported;
}

std::optional<std::vector<std::uint8_t>> ElmClient::ReadPid(std::uint8_t pid, ElmStatus* status) {
    char command[8];
    std::snprintf(command, sizeof command, "01%02X", unsigned(pid));
    const ElmReply reply = Send(command, timings_.request);
    bool found = false;
    auto data = PidData(reply, pid, &found);
    // A reply can be kOk and still hold no answer to this PID; that becomes kGarbage, so kOk means
    // the PID was found. The data may still be empty if nothing followed the PID byte.
    if (status)
        *status = found ? ElmStatus::kOk
                        : (reply.status == ElmStatus::kOk ? ElmStatus::kGarbage : reply.status);
    if (!found)
        return std::nullopt;
    return data;
}

std::optional<std::vector<std::uint16_t>> ElmClient::ReadTroubleCodes() {
    const ElmReply reply = Send("03", timings_.request);
    bool answered = false;
    for (const auto& message : reply.messages)
        if (!message.empty() && message[0] == 0x43)
            answered = true;
    // A vehicle with no stored code may answer "NO DATA" instead of "43 00".
    if (!answered && reply.status != ElmStatus::kNoData)
        return std::nullopt;
    // An empty list means the vehicle has no stored codes, unlike the nullopt above, which means
    // the request failed.
    return TroubleCodeWords(reply);
}

}  // namespace tb::obd
