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

    // Sends one command and reads the answer. An adapter that gives no prompt
    // within the time-out is taken as lost (AdapterLost).
    ElmReply Send(std::string_view command, std::chrono::milliseconds timeout);

    // ATZ, ATE0, ATL0, ATS0, ATH0, ATSP0; the settings the adapter refused
    // ("?"). Those are let pass: echo, line feeds and blanks are read either
    // way, and with ATH0 refused the answers are read with their headers.
    std::vector<std::string> Initialise();
    bool HeadersOn() const { return headers_; }

    // The bitmaps of 0100, 0120 and 0140 (each further one only when the one
    // before says it exists). Empty when the vehicle does not answer.
    SupportedPids ReadSupported(ElmStatus* status = nullptr);

    // The data bytes of one Mode 01 PID; nothing when the vehicle did not
    // answer it. status tells why.
    std::optional<std::vector<std::uint8_t>> ReadPid(std::uint8_t pid, ElmStatus* status = nullptr);

    // The stored trouble codes (mode 03); nothing when the request failed.
    std::optional<std::vector<std::uint16_t>> ReadTroubleCodes();

  private:
    AdapterPort& port_;
    ElmTimings timings_;
    ExchangeLog* log_;
    bool headers_ = false;
};

}  // namespace tb::obd
