// SPDX-License-Identifier: GPL-3.0-or-later
// The ELM327 command protocol over the serial line: one command at a time,
// each answered up to the adapter's '>' prompt. Nothing is sent while the
// adapter is still answering, since any byte would interrupt it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter_port.h"
#include "elm_reply.h"
#include "exchange_log.h"
#include "pid_decoders.h"

namespace tb::obd {

struct ElmTimings {
    std::chrono::milliseconds reset{5000};     // ATZ
    std::chrono::milliseconds setting{2000};   // other AT commands
    std::chrono::milliseconds request{12000};  // OBD requests, the first one searches the bus
};

class ElmClient {
  public:
    // log: where every exchange is recorded, or nothing.
    explicit ElmClient(AdapterPort& port, ElmTimings timings = {}, ExchangeLog* log = nullptr);

    // Sends one command and reads its answer. An answer that cannot be this
    // command's (another command's, arriving late: see AnswersCommand) is
    // dropped and the next prompt waited for, within the same time-out. An
    // adapter that gives no prompt within the time-out is taken as lost
    // (AdapterLost); one that gave only others' answers, as unreadable.
    ElmReply Send(std::string_view command, std::chrono::milliseconds timeout);

    // ATZ, ATE0, ATL0, ATS0, ATH0, ATSP0; the settings the adapter refused
    // ("?"). Those are let pass: echo, line feeds, blanks and headers are read
    // either way. Whether the answers carry headers is read from the first
    // answer to 0100 (see HeadersFromSupportedAnswer), not from ATH0.
    std::vector<std::string> Initialise();
    bool HeadersOn() const { return headers_; }

    // How often a bitmap is asked before its range is given up.
    static constexpr int kBitmapAttempts = 3;

    // The bitmaps of 0100, 0120 and 0140 (each further one only when the one
    // before says it exists), each asked up to kBitmapAttempts times. Empty
    // when the vehicle does not answer 0100. *lost: the ranges given up
    // ("0120"), for a message.
    SupportedPids ReadSupported(ElmStatus* status = nullptr, std::vector<std::string>* lost = nullptr);

    // The data bytes of one Mode 01 PID; nothing when the vehicle did not
    // answer it. status tells why.
    std::optional<std::vector<std::uint8_t>> ReadPid(std::uint8_t pid, ElmStatus* status = nullptr);

    // The stored trouble codes (mode 03); nothing when the request failed.
    std::optional<std::vector<std::uint16_t>> ReadTroubleCodes();

  private:
    // Reads up to the next prompt; false when the deadline came first.
    bool ReadToPrompt(std::chrono::steady_clock::time_point deadline, std::string* raw);

    AdapterPort& port_;
    ElmTimings timings_;
    ExchangeLog* log_;
    bool headers_ = false;
    std::string pending_;  // read after a prompt: the start of the next answer
};

}  // namespace tb::obd
