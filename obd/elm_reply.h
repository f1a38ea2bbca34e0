// What an ELM327 adapter answered to one command: the text up to its '>'
// prompt read into a status and the data messages it carried. The adapter's
// own progress lines ("SEARCHING...", "BUS INIT: ...OK") and an echo of the
// command are skipped; unreadable lines are dropped, never trusted.
#pragma once

#include <cstdint>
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
};

// raw: everything the adapter sent before its prompt; command: what was sent.
// withHeaders: the adapter keeps its headers on (it refused ATH0), so each
// data line carries one: a CAN identifier ("7E8", "18DAF110") before the
// frame's PCI byte, long answers as ISO-TP first and consecutive frames; or,
// on the older buses, three header bytes before the data and a checksum after.
ElmReply ParseElmReply(std::string_view raw, std::string_view command, bool withHeaders = false);

// The data bytes after "41 pid" from the first message that answers it.
std::vector<std::uint8_t> PidData(const ElmReply& reply, std::uint8_t pid, bool* found);

// The trouble-code words of a mode 03 reply, in order, without the 0000
// padding; both the CAN form (count byte first) and the older three-codes-a-
// message form.
std::vector<std::uint16_t> TroubleCodeWords(const ElmReply& reply);

}  // namespace tb::obd
