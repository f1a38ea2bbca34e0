// SPDX-License-Identifier: GPL-3.0-or-later
#include "elm_client.h"

#include <cstdio>
#include <string>

namespace tb::obd {

using Clock = std::chrono::steady_clock;

// Sends single commands to the adapter and turns what comes back into checked replies, with the
// vehicle queries built on top. Send clears leftover input, writes the command, then runs
// ReadToPrompt, ParseElmReply and AnswersCommand in a loop until a reply fits or the deadline
// passes. Two members carry state between reads: pending_ holds bytes that followed a prompt, and
// headers_ decides how later answers are parsed. Initialise resets headers_ and an answer to 0100
// sets it, so ReadSupported has to come before ReadPid and ReadTroubleCodes where answers carry
// headers.
ElmClient::ElmClient(AdapterPort& port, ElmTimings timings, ExchangeLog* log)
    : port_(port), timings_(timings), log_(log) {}

bool ElmClient::ReadToPrompt(Clock::time_point deadline, std::string* raw) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast cuts to whole milliseconds, so less than 1 ms left already counts as expired.
        if (left.count() <= 0)
            return false;
        std::string chunk;
        try {
            chunk = port_.Read(left);
        } catch (const AdapterLost& lost) {
            if (log_) {
                log_->Received(*raw);
                log_->Note(lost.what());
            }
            throw;
        }
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (chunk[i] == '>') {
                if (log_)
                    log_->Received(*raw + ">");
                // What came after the prompt is the start of the next answer:
                // another command's, arriving late.
                pending_.assign(chunk, i + 1);
                return true;
            }
            // NUL bytes are left out, since one inside a keyword or a hex pair would keep the line
            // from being recognised.
            if (chunk[i] != '\0')
                *raw += chunk[i];
        }
        if (raw->size() > 4096)
            raw->erase(0, raw->size() - 4096);  // a babbling line
    }
}

ElmReply ElmClient::Send(std::string_view command, std::chrono::milliseconds timeout) {
    port_.Flush();
    pending_.clear();
    if (log_)
        log_->Sent(command);
    try {
        port_.Write(std::string(command) + "\r");
    } catch (const AdapterLost& lost) {
        if (log_)
            log_->Note(lost.what());
        throw;
    }
    const auto deadline = Clock::now() + timeout;
    bool prompted = false;
    for (;;) {
        std::string raw = std::move(pending_);
        // A moved-from string has no specified content, so it is emptied before ReadToPrompt may
        // fill it again.
        pending_.clear();
        if (!ReadToPrompt(deadline, &raw)) {
            if (log_)
                log_->Received(raw + " [no prompt within " + std::to_string(timeout.count()) +
                               " ms]");
            if (!prompted)
                throw AdapterLost("adapter does not answer " + std::string(command));
            return ElmReply{};  // only others' answers came: nothing readable of this one
        }
        prompted = true;
        // The header form is settled before parsing, so this very answer is already split the
        // right way. When no line tells, headers_ keeps its earlier value.
        if (command == "0100")
            if (const auto headers = HeadersFromSupportedAnswer(raw))
                headers_ = *headers;
        ElmReply reply = ParseElmReply(raw, command, headers_);
        if (AnswersCommand(reply, command))
            return reply;
        if (log_)
            log_->Note("not the answer to " + std::string(command) + ": dropped");
    }
}

std::vector<std::string> ElmClient::Initialise() {
    headers_ = false;
    Send("ATZ", timings_.reset);
    std::vector<std::string> refused;
    // Just a "?" counts as a refusal. A kGarbage reply passes unreported, and AdapterLost from
    // Send ends the whole sequence.
    for (const char* setting : {"ATE0", "ATL0", "ATS0", "ATH0", "ATSP0"})
        if (Send(setting, timings_.setting).status == ElmStatus::kUnknownCommand)
            refused.push_back(setting);
    return refused;
}

SupportedPids ElmClient::ReadSupported(ElmStatus* status, std::vector<std::string>* lost) {
    SupportedPids supported;
    ElmStatus first = ElmStatus::kOk;
    for (std::uint8_t base : {kPidsSupported01, kPidsSupported21, kPidsSupported41}) {
        // A range that was given up adds nothing to supported, so after losing 0120 the loop ends
        // here and 0140 is not asked.
        if (base != 0 && !supported.Has(base))
            break;
        char command[8];
        std::snprintf(command, sizeof command, "01%02X", unsigned(base));
        bool any = false;
        ElmStatus why = ElmStatus::kGarbage;
        // A bus error or a late answer once must not cost a range for the
        // whole connection; a vehicle that is not there is asked again by
        // the caller, after a pause.
        for (int attempt = 0; attempt < kBitmapAttempts && !any; ++attempt) {
            const ElmReply reply = Send(command, timings_.request);
            for (const auto& message : reply.messages) {
                // Two echo bytes and four bitmap bytes make the minimum of 6. Every module's
                // matching message is added, not just the first.
                if (message.size() >= 6 && message[0] == 0x41 && message[1] == base) {
                    supported.Add(base, std::span(message).subspan(2, 4));
                    any = true;
                }
            }
            // An OK reply without a usable bitmap becomes kGarbage, so a failed 0100 is not
            // reported as kOk.
            why = reply.status == ElmStatus::kOk ? ElmStatus::kGarbage : reply.status;
            if (why == ElmStatus::kUnableToConnect)
                break;
        }
        if (!any) {
            if (base == 0) {
                first = why;
                break;
            }
            if (lost)
                lost->push_back(command);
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
    // A refusal such as "7F 01 12" passes Send with status kOk but holds no "41 pid", so found
    // stays false and the status becomes kGarbage.
    auto data = PidData(reply, pid, &found);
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
    // An empty list means no stored codes, which callers must keep apart from the nullopt of a
    // failed request.
    return TroubleCodeWords(reply);
}

}  // namespace tb::obd
