// SPDX-License-Identifier: GPL-3.0-or-later
// What an ELM327 adapter answered to one command: the text up to its '>'
// prompt read into a status and the data messages it carried. The adapter's
// own progress lines ("SEARCHING...", "BUS INIT: ...OK") and an echo of the
// command are skipped; unreadable lines are dropped, never trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb::obd {

enum class ElmStatus {
    kOk,               // at least one data message, or an AT answer
    kNoData,           // "NO DATA": the vehicle did not answer this request
    kStopped,          // "STOPPED": the request was interrupted
    kUnableToConnect,  // "UNABLE TO CONNECT": no vehicle bus found (ignition off?)
    kBusError,         // "BUS INIT: ...ERROR", "CAN ERROR", "BUS ERROR", "BUFFER FULL" ...
    kUnknownCommand,   // "?"
    kGarbage,          // nothing readable
};

struct ElmReply {
    ElmStatus status = ElmStatus::kGarbage;
    std::vector<std::string> textLines;               // readable lines, for AT commands
    std::vector<std::vector<std::uint8_t>> messages;  // hex data, one per ECU message
    // Who sent each message ("7E8", "18DAF110", "10" on the older buses);
    // empty texts when the answers carry no headers.
    std::vector<std::string> senders;
    // A line of hex digits that is no message read (odd length, or a header
    // line read without headers): data of some kind, never an AT answer.
    bool hexText = false;
};

// raw: everything the adapter sent before its prompt; command: what was sent.
// withHeaders: the adapter's answers carry headers, so each data line has
// one: a CAN identifier ("7E8", "18DAF110") before the frame's PCI byte, long
// answers as ISO-TP first and consecutive frames; or, on the older buses,
// three header bytes before the data and a checksum after.
ElmReply ParseElmReply(std::string_view raw, std::string_view command, bool withHeaders = false);

// Whether the answers carry headers, read from the shape of an answer to
// 0100: "41 00" and four bitmap bytes alone on a line is an answer without
// headers; a line of any bus form with headers whose data is "41 00 ..." is
// one with them. Nothing when no line tells (NO DATA, a late answer, noise).
std::optional<bool> HeadersFromSupportedAnswer(std::string_view raw);

// Whether a reply can be the answer to `command`: a Mode 01 request's data
// echo its mode and PID ("01 0D" is answered by "41 0D ..."), mode 03's by
// "43"; an adapter condition (NO DATA, a bus error ...) answers any request;
// an AT setting is answered by text ("OK", "?"), never by data or by the
// adapter's identification, which only ATZ gets. A reply that cannot be the
// answer is another command's, arriving late.
bool AnswersCommand(const ElmReply& reply, std::string_view command);

// The data bytes after "41 pid" from the message that answers it: the
// engine's where several modules answer (CAN 7E8; the lowest sender address
// on 29-bit CAN, 18DAF110, and on the older buses, 10), else the first.
std::vector<std::uint8_t> PidData(const ElmReply& reply, std::uint8_t pid, bool* found);

// The trouble-code words of a mode 03 reply, in order, without the 0000
// padding; both the CAN form (count byte first) and the older three-codes-a-
// message form.
std::vector<std::uint16_t> TroubleCodeWords(const ElmReply& reply);

}  // namespace tb::obd
