/*
 * Reads the adapter's raw text line by line into messages, text lines and one status.
 * ParseElmReply normalises each line, then tries it in a fixed order: echo or progress, adapter
 * condition, header line, length line, numbered frame, plain hex, text. Long answers are joined on
 * the way, by HeaderedMessages when headers are on and by a local buffer otherwise, so PidData and
 * TroubleCodeWords see whole messages that start with the response byte.
 */
#include "elm_reply.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace tb::obd {

namespace {

// Blanks go and letters are raised, so "41 0C 1A F8" and "410C1AF8" read alike and "NO DATA" is
// compared as NODATA. The hex helpers below accept capitals only and rely on this.
std::string Upper(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t')
            out += char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// All or nothing: an empty text, an odd number of digits or one bad digit gives nullopt, never a
// partial result.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view compact) {
    if (compact.empty() || compact.size() % 2)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < compact.size(); i += 2) {
        const int hi = HexValue(compact[i]), lo = HexValue(compact[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(std::uint8_t(hi * 16 + lo));
    }
    return bytes;
}

bool IsHex(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return HexValue(c) >= 0; });
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr cuts to the text's length, so a text shorter than the prefix compares unequal and
    // does not throw.
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<ElmStatus> AdapterCondition(std::string_view line) {
    if (line == "NODATA")
        return ElmStatus::kNoData;
    if (line == "STOPPED")
        return ElmStatus::kStopped;
    if (line == "UNABLETOCONNECT")
        return ElmStatus::kUnableToConnect;
    if (line == "?")
        return ElmStatus::kUnknownCommand;
    // Compared as prefixes, so text that follows the fault name, such as a number after ERR, does
    // not matter. The names are written without blanks because the lines arrive that way.
    static constexpr std::string_view kBusFaults[] = {
        "CANERROR", "BUSERROR",   "BUSBUSY", "FBERROR", "DATAERROR", "BUFFERFULL",
        "<RXERROR", "<DATAERROR", "ERR",     "LVRESET", "ACTALERT"};
    for (std::string_view fault : kBusFaults)
        if (StartsWith(line, fault))
            return ElmStatus::kBusError;
    if (StartsWith(line, "BUSINIT") && line.find("ERROR") != std::string_view::npos)
        return ElmStatus::kBusError;
    return std::nullopt;
}

bool IsProgress(std::string_view line) {
    return StartsWith(line, "SEARCHING") || StartsWith(line, "BUSINIT");
}

// One data line with its header taken off: who sent it, and the frame.
struct HeaderedLine {
    std::string sender;
    std::vector<std::uint8_t> bytes;
    bool can;
};

std::optional<HeaderedLine> SplitHeader(const std::string& line) {
    // Whole bytes make an even number of digits, so an odd length shows the three-digit
    // identifier: 7E804410C1AF8 splits into 7E8 and 04 41 0C 1A F8. A bare three-digit line is too
    // short for this and is left to the caller as a length line.
    if (line.size() % 2 == 1 && line.size() >= 5) {  // 11-bit CAN: three digits
        if (auto bytes = HexBytes(std::string_view(line).substr(3)); bytes && IsHex(line.substr(0, 3)))
            return HeaderedLine{line.substr(0, 3), std::move(*bytes), true};
        return std::nullopt;
    }
    if (line.size() >= 10 && StartsWith(line, "18DA")) {  // 29-bit CAN: eight digits
        if (auto bytes = HexBytes(std::string_view(line).substr(8)))
            return HeaderedLine{line.substr(0, 8), std::move(*bytes), true};
        return std::nullopt;
    }
    auto bytes = HexBytes(line);  // the older buses: priority, receiver, sender ... checksum
    // Three header bytes, at least one data byte and the checksum make five. 486B10410C1AF822
    // gives sender 10 and data 41 0C 1A F8.
    if (!bytes || bytes->size() < 5)
        return std::nullopt;
    std::vector<std::uint8_t> data(bytes->begin() + 3, bytes->end() - 1);
    return HeaderedLine{line.substr(4, 2), std::move(data), false};
}

// The messages of header lines: CAN frames reassembled per sender from
// their PCI bytes (single, first and consecutive frames).
class HeaderedMessages {
  public:
    // Finished messages go straight into the caller's vector, which must outlive this object. They
    // appear in order of completion, so a short answer can come before a long one that began
    // earlier.
    explicit HeaderedMessages(std::vector<std::vector<std::uint8_t>>& out) : out_(out) {}
    void Add(HeaderedLine line) {
        if (!line.can) {
            if (!line.bytes.empty())
                out_.push_back(std::move(line.bytes));
            return;
        }
        const auto& b = line.bytes;
        if (b.empty())
            return;
        // The high half of the first byte is the frame type; the low half belongs to the length or
        // the frame number.
        switch (b[0] >> 4) {
            case 0: {
                // Takes only the announced bytes, so padding is left out: 04 41 0C 1A F8 00 00 00
                // gives 41 0C 1A F8. The second bound keeps the range inside a frame that was cut
                // short.
                const std::size_t length = std::min<std::size_t>(b[0] & 0x0F, b.size() - 1);
                if (length > 0)
                    out_.emplace_back(b.begin() + 1, b.begin() + 1 + std::ptrdiff_t(length));
                break;
            }
            case 1:
                if (b.size() >= 2) {
                    Pending& p = pending_[line.sender];
                    // The length has twelve bits: 10 14 gives 20 bytes, of which a full first
                    // frame carries 6 and two consecutive frames 7 each. A new first frame
                    // replaces whatever was unfinished from the same sender.
                    p.length = std::size_t((b[0] & 0x0F) << 8 | b[1]);
                    p.bytes.assign(b.begin() + 2, b.end());
                    Complete(line.sender);
                }
                break;
            case 2:
                // A consecutive frame with no first frame from its sender is dropped, as its total
                // length is unknown.
                if (auto it = pending_.find(line.sender); it != pending_.end()) {
                    it->second.bytes.insert(it->second.bytes.end(), b.begin() + 1, b.end());
                    Complete(line.sender);
                }
                break;
            default:  // flow control and the like carry no data
                break;
        }
    }

  private:
    struct Pending {
        std::size_t length = 0;
        std::vector<std::uint8_t> bytes;
    };
    void Complete(const std::string& sender) {
        Pending& p = pending_[sender];
        if (p.bytes.size() < p.length)
            return;
        // The last frame may be padded, so the surplus is cut. Erasing the entry then makes any
        // further consecutive frames from this sender count as stray; a message that never gets
        // complete is not delivered.
        p.bytes.resize(p.length);
        if (!p.bytes.empty())
            out_.push_back(std::move(p.bytes));
        pending_.erase(sender);
    }
    std::vector<std::vector<std::uint8_t>>& out_;
    std::map<std::string, Pending> pending_;
};

}  // namespace

ElmReply ParseElmReply(std::string_view raw, std::string_view command, bool withHeaders) {
    ElmReply reply;
    const std::string echo = Upper(command);
    std::optional<ElmStatus> condition;
    // A CAN message longer than one frame comes as a length line ("00A")
    // followed by numbered frames ("0:...", "1:...").
    std::vector<std::uint8_t> multi;
    std::size_t multiLength = 0;
    bool inMulti = false;
    HeaderedMessages headered(reply.messages);
    // Ends the numbered-frame message being collected, if there is one. For "00A", frames of 6 and
    // 7 bytes make 13, which are cut to 10. It must run before another message is stored, to keep
    // the order, and once more after the last line.
    auto flushMulti = [&] {
        if (!inMulti)
            return;
        if (multi.size() > multiLength)
            multi.resize(multiLength);
        if (!multi.empty())
            reply.messages.push_back(multi);
        multi.clear();
        inMulti = false;
    };

    std::size_t start = 0;
    // After the last line start is size + 1, which ends the loop. The empty lines that a CR LF
    // pair produces are skipped below.
    while (start <= raw.size()) {
        std::size_t end = raw.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = raw.size();
        const std::string line = Upper(raw.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line == echo || IsProgress(line)) {
            // A failed "BUS INIT: ...ERROR" is a progress line and a fault at once, so its
            // condition is recorded before the line is skipped.
            if (IsProgress(line)) {
                if (auto c = AdapterCondition(line))
                    condition = c;
            }
            continue;
        }
        if (auto c = AdapterCondition(line)) {
            condition = c;
            continue;
        }
        // Lines that do not fit a header form fall through, so text answers such as OK are still
        // read with headers on.
        if (withHeaders) {
            if (auto headeredLine = SplitHeader(line)) {
                headered.Add(std::move(*headeredLine));
                continue;
            }
        }
        // Must come before the plain hex case, which refuses an odd number of digits and would let
        // the length line end up as text.
        if (line.size() == 3 && IsHex(line)) {
            flushMulti();
            inMulti = true;
            multiLength = std::size_t(std::stoul(line, nullptr, 16));
            continue;
        }
        if (inMulti && line.size() > 2 && line[1] == ':' && HexValue(line[0]) >= 0) {
            if (auto bytes = HexBytes(std::string_view(line).substr(2)))
                multi.insert(multi.end(), bytes->begin(), bytes->end());
            continue;
        }
        flushMulti();
        if (auto bytes = HexBytes(line)) {
            reply.messages.push_back(std::move(*bytes));
            continue;
        }
        // A plain text answer of an AT command ("OK", "ELM327 v1.5", "12.6V").
        const bool printable = std::all_of(line.begin(), line.end(), [](char c) {
            return std::isprint(static_cast<unsigned char>(c));
        });
        // Text is kept in its normalised form: "ELM327 v1.5" is stored as ELM327V1.5.
        if (printable)
            reply.textLines.push_back(line);
    }
    flushMulti();

    // Data outweighs a condition, so a reply with both is kOk; text does not, and a condition then
    // decides. With none of these the status stays at its default, kGarbage.
    if (!reply.messages.empty() || (!condition && !reply.textLines.empty()))
        reply.status = ElmStatus::kOk;
    else if (condition)
        reply.status = *condition;
    return reply;
}

// When several ECUs answer, the first match in message order wins. An empty result alone is
// ambiguous, so found tells a missing answer from one without data bytes.
std::vector<std::uint8_t> PidData(const ElmReply& reply, std::uint8_t pid, bool* found) {
    for (const auto& message : reply.messages) {
        if (message.size() >= 2 && message[0] == 0x41 && message[1] == pid) {
            if (found)
                *found = true;
            return {message.begin() + 2, message.end()};
        }
    }
    if (found)
        *found = false;
    return {};
}

std::vector<std::uint16_t> TroubleCodeWords(const ElmReply& reply) {
    std::vector<std::uint16_t> words;
    for (const auto& message : reply.messages) {
        if (message.empty() || message[0] != 0x43)
            continue;
        std::size_t first = 1;
        std::size_t pairs = (message.size() - 1) / 2;
        // Codes are two bytes each, so an odd rest shows the extra count byte. 43 01 01 33 gives
        // one pair, 0133, while 43 01 33 00 00 00 00 has three pairs, two of them padding. The
        // count is limited to the pairs really present.
        if ((message.size() - 1) % 2 == 1) {  // CAN: a count byte leads the codes
            first = 2;
            pairs = std::min<std::size_t>(message[1], (message.size() - 2) / 2);
        }
        for (std::size_t i = 0; i < pairs; ++i) {
            const std::uint16_t word =
                std::uint16_t(message[first + 2 * i] << 8 | message[first + 2 * i + 1]);
            // A code reported by several ECUs is listed once, at its first place.
            if (word != 0 && std::find(words.begin(), words.end(), word) == words.end())
                words.push_back(word);
        }
    }
    return words;
}

}  // namespace tb::obd
