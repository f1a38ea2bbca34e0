// SPDX-License-Identifier: GPL-3.0-or-later
#include "elm_reply.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <span>

namespace tb::obd {

namespace {

// Turns the raw text of one answer into messages, senders, text lines and a status, and judges
// whether a reply fits its command. ForEachLine hands normalised lines to ParseElmReply, which
// tests them in a fixed order: echo, adapter condition, progress, header line, length line,
// numbered frame, plain hex, text. With headers, SplitHeader and HeaderedMessages rebuild long
// answers per sender; without them, numbered frames are gathered in one buffer. The messages and
// senders lists grow together, so one index fits both, which PidData relies on. HexValue knows
// upper-case digits only, so text must pass through Upper first.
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

// All or nothing: empty text, an odd length or one bad digit gives nullopt, so a damaged line
// never yields partial bytes. "410D" gives 0x41 and 0x0D.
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
    // substr clips to the length of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The keywords are spelled without blanks because Upper has removed them: "NO DATA" arrives as
// "NODATA". The first four must match whole, while bus faults match as prefixes and may have more
// text behind them.
std::optional<ElmStatus> AdapterCondition(std::string_view line) {
    if (line == "NODATA")
        return ElmStatus::kNoData;
    if (line == "STOPPED")
        return ElmStatus::kStopped;
    if (line == "UNABLETOCONNECT")
        return ElmStatus::kUnableToConnect;
    if (line == "?")
        return ElmStatus::kUnknownCommand;
    static constexpr std::string_view kBusFaults[] = {
        "CANERROR", "BUSERROR",   "BUSBUSY", "FBERROR", "DATAERROR", "BUFFERFULL",
        "<RXERROR", "<DATAERROR", "ERR",     "LVRESET", "ACTALERT"};
    for (std::string_view fault : kBusFaults)
        if (StartsWith(line, fault))
            return ElmStatus::kBusError;
    // "BUSINIT:...ERROR" is a fault, but "BUSINIT:...OK" falls through and is later skipped by
    // IsProgress. This test must therefore run before IsProgress, which would swallow both.
    if (StartsWith(line, "BUSINIT") && line.find("ERROR") != std::string_view::npos)
        return ElmStatus::kBusError;
    return std::nullopt;
}

bool IsProgress(std::string_view line) {
    return StartsWith(line, "SEARCHING") || StartsWith(line, "BUSINIT");
}

// Each line of an answer, upper case, without blanks.
template <typename Each>
void ForEachLine(std::string_view raw, Each&& each) {
    std::size_t start = 0;
    // With <= the loop also visits the empty rest after a final line break, and "\r\n" gives an
    // empty line in between. Callbacks must therefore cope with empty lines.
    while (start <= raw.size()) {
        std::size_t end = raw.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = raw.size();
        each(Upper(raw.substr(start, end - start)));
        start = end + 1;
    }
}

// One data line with its header taken off: who sent it, and the frame.
struct HeaderedLine {
    std::string sender;
    std::vector<std::uint8_t> bytes;
    bool can;
};

std::optional<HeaderedLine> SplitHeader(const std::string& line) {
    // Frame bytes are digit pairs, so three identifier digits make the length odd: "7E803410D32"
    // splits into sender "7E8" and bytes 03 41 0D 32. Five digits are the least, an identifier and
    // one byte.
    if (line.size() % 2 == 1) {  // 11-bit CAN: three digits, then the frame
        if (line.size() < 5 || !IsHex(line.substr(0, 3)))
            return std::nullopt;
        if (auto bytes = HexBytes(std::string_view(line).substr(3)))
            return HeaderedLine{line.substr(0, 3), std::move(*bytes), true};
        return std::nullopt;
    }
    // Eight identifier digits keep the length even, so the "18DA" prefix has to tell this form
    // from the older buses. Ten digits leave at least one frame byte.
    if (line.size() >= 10 && StartsWith(line, "18DA")) {  // 29-bit CAN: eight digits
        if (auto bytes = HexBytes(std::string_view(line).substr(8)))
            return HeaderedLine{line.substr(0, 8), std::move(*bytes), true};
        return std::nullopt;
    }
    // The older buses: priority (or format), receiver, sender, data, checksum.
    // The receiver is the tester: 6B (J1850, ISO 9141) or F1 (ISO 14230).
    auto bytes = HexBytes(line);
    // Five bytes are the least: three of header, one of data and the checksum.
    if (!bytes || bytes->size() < 5 || ((*bytes)[1] != 0x6B && (*bytes)[1] != 0xF1))
        return std::nullopt;
    // "486B10410D32" plus two checksum digits gives sender "10" and data 41 0D 32.
    std::vector<std::uint8_t> data(bytes->begin() + 3, bytes->end() - 1);
    return HeaderedLine{line.substr(4, 2), std::move(data), false};
}

// The data of a line's first frame: after the PCI byte of a CAN single frame.
std::span<const std::uint8_t> FrameData(const HeaderedLine& line) {
    // The result is a view into line.bytes, so it must not outlive the line.
    std::span<const std::uint8_t> bytes(line.bytes);
    if (!line.can)
        return bytes;
    // A high nibble other than 0 marks a frame that is not a single frame, which gives no data
    // here.
    if (bytes.empty() || bytes[0] >> 4 != 0)
        return {};
    // The low nibble is the data length, which cuts off padding: 03 41 0D 32 00 00 gives 41 0D 32.
    // The minimum keeps a length larger than the frame from reaching past its end.
    return bytes.subspan(1, std::min<std::size_t>(bytes[0] & 0x0F, bytes.size() - 1));
}

// The messages of header lines: CAN frames reassembled per sender from
// their PCI bytes (single, first and consecutive frames).
class HeaderedMessages {
  public:
    explicit HeaderedMessages(ElmReply& out) : out_(out) {}
    void Add(HeaderedLine line) {
        // On the older buses each line is a message of its own. A long trouble-code answer thus
        // becomes several messages, which TroubleCodeWords joins again.
        if (!line.can) {
            if (!line.bytes.empty())
                Push(std::move(line.bytes), line.sender);
            return;
        }
        const auto& b = line.bytes;
        if (b.empty())
            return;
        switch (b[0] >> 4) {
            case 0:
                if (const auto data = FrameData(line); !data.empty())
                    Push({data.begin(), data.end()}, line.sender);
                break;
            case 1:
                if (b.size() >= 2) {
                    Pending& p = pending_[line.sender];
                    // The length has 12 bits, the low nibble of the first byte on top: 10 14
                    // announces 0x014, or 20 bytes. A new first frame replaces whatever the same
                    // sender had left unfinished.
                    p.length = std::size_t((b[0] & 0x0F) << 8 | b[1]);
                    p.bytes.assign(b.begin() + 2, b.end());
                    Complete(line.sender);
                }
                break;
            case 2:
                // Consecutive frames are appended in order of arrival; one without a preceding
                // first frame has nothing to join and is ignored.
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
        // Nothing is pushed until the announced length is reached, so a message that stays short
        // never gets into the reply. For 10 bytes, a first frame with 6 and a second with 7 make
        // 13, and the resize drops 3 bytes of padding.
        if (p.bytes.size() < p.length)
            return;
        p.bytes.resize(p.length);
        if (!p.bytes.empty())
            Push(std::move(p.bytes), sender);
        // The entry goes last, because p refers to it.
        pending_.erase(sender);
    }
    void Push(std::vector<std::uint8_t> message, const std::string& sender) {
        out_.messages.push_back(std::move(message));
        out_.senders.push_back(sender);
    }
    ElmReply& out_;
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
    HeaderedMessages headered(reply);
    auto push = [&](std::vector<std::uint8_t> message) {
        reply.messages.push_back(std::move(message));
        reply.senders.emplace_back();
    };
    // Closes the message being gathered, and does nothing when none is open. After "00A", frames
    // with 6 and 7 bytes make 13, cut back to 10. It has to run before any other message is pushed
    // and once after the last line, or the message would be out of order or lost.
    auto flushMulti = [&] {
        if (!inMulti)
            return;
        if (multi.size() > multiLength)
            multi.resize(multiLength);
        if (!multi.empty())
            push(std::move(multi));
        multi.clear();
        inMulti = false;
    };

    ForEachLine(raw, [&](const std::string& line) {
        if (line.empty() || line == echo)
            return;
        if (auto c = AdapterCondition(line)) {
            // The last condition seen wins, and it counts only if no message was read.
            condition = c;
            return;
        }
        if (IsProgress(line))
            return;
        if (withHeaders) {
            // A line that fits no header form falls through to the tests for plain lines.
            if (auto headeredLine = SplitHeader(line)) {
                headered.Add(std::move(*headeredLine));
                return;
            }
        }
        if (line.size() == 3 && IsHex(line)) {
            flushMulti();
            inMulti = true;
            // IsHex has vouched for the three digits, so stoul cannot throw here.
            multiLength = std::size_t(std::stoul(line, nullptr, 16));
            return;
        }
        if (inMulti && line.size() > 2 && line[1] == ':' && HexValue(line[0]) >= 0) {
            if (auto bytes = HexBytes(std::string_view(line).substr(2)))
                multi.insert(multi.end(), bytes->begin(), bytes->end());
            return;
        }
        flushMulti();
        if (auto bytes = HexBytes(line)) {
            push(std::move(*bytes));
            return;
        }
        // An odd run of hex digits also lands in textLines, being printable. The flag lets
        // AnswersCommand refuse it as the answer to an AT command.
        reply.hexText = reply.hexText || IsHex(line);
        // A plain text answer of an AT command ("OK", "ELM327 v1.5", "12.6V").
        const bool printable = std::all_of(line.begin(), line.end(), [](char c) {
            return std::isprint(static_cast<unsigned char>(c));
        });
        if (printable)
            reply.textLines.push_back(line);
    });
    flushMulti();

    // Data outranks a condition: "41 0D 32" followed by "CAN ERROR" is still kOk. Text counts only
    // without a condition, and when there is nothing at all the default kGarbage stays.
    if (!reply.messages.empty() || (!condition && !reply.textLines.empty()))
        reply.status = ElmStatus::kOk;
    else if (condition)
        reply.status = *condition;
    return reply;
}

std::optional<bool> HeadersFromSupportedAnswer(std::string_view raw) {
    std::optional<bool> headers;
    ForEachLine(raw, [&](const std::string& line) {
        // The first line that tells decides. The echo "0100" is hex as well and must not be taken
        // for data.
        if (headers || !IsHex(line) || line == "0100")
            return;
        // Six bytes without a header are exactly 12 digits, as in "4100BE3EB811".
        if (line.size() == 12 && StartsWith(line, "4100")) {
            headers = false;
            return;
        }
        if (const auto split = SplitHeader(line)) {
            const auto data = FrameData(*split);
            // "7E8064100BE3EB811" splits into 7E8 and a single frame of 6 bytes, starting 41 00,
            // so headers are on.
            if (data.size() >= 6 && data[0] == 0x41 && data[1] == 0x00)
                headers = true;
        }
    });
    return headers;
}

bool AnswersCommand(const ElmReply& reply, std::string_view command) {
    const std::string sent = Upper(command);
    const auto has = [&](auto&& want) {
        return std::any_of(reply.textLines.begin(), reply.textLines.end(), want);
    };
    const bool identification = has([](const std::string& t) { return StartsWith(t, "ELM"); });
    if (StartsWith(sent, "AT")) {
        // Data after an AT command can only belong to an earlier request.
        if (!reply.messages.empty() || reply.hexText)
            return false;
        if (sent == "ATZ")  // the identification; a bare "OK" is a setting's
            return reply.textLines.empty() || has([](const std::string& t) { return t != "OK"; });
        return !identification;
    }
    // Identification and "OK" are answers to AT commands, so a data request cannot have caused
    // them.
    if (identification || has([](const std::string& t) { return t == "OK"; }))
        return false;
    if (reply.messages.empty())
        return true;  // an adapter condition, or nothing readable
    const auto mode = HexBytes(std::string_view(sent).substr(0, 2));
    // "010D" gives mode 01 and PID 0D. "03" has no PID, so its answer is matched by mode alone.
    const auto pid = sent.size() >= 4 ? HexBytes(std::string_view(sent).substr(2, 2)) : std::nullopt;
    if (!mode)
        return false;
    return std::any_of(reply.messages.begin(), reply.messages.end(), [&](const auto& m) {
        if (m.size() >= 2 && m[0] == 0x7F && m[1] == (*mode)[0])
            return true;  // the module's refusal of this mode
        // An answer carries the mode plus 0x40: 01 is answered by 41, 03 by 43.
        return !m.empty() && m[0] == (*mode)[0] + 0x40 &&
               (!pid || (m.size() >= 2 && m[1] == (*pid)[0]));
    });
}

// An empty result can mean no answer or an answer without data bytes; *found tells them apart.
std::vector<std::uint8_t> PidData(const ElmReply& reply, std::uint8_t pid, bool* found) {
    // The engine first: 7E8 on 11-bit CAN; the lowest sender address on
    // 29-bit CAN (18DAF110) and on the older buses (10).
    const auto rank = [&](std::size_t i) -> int {
        const std::string& sender = i < reply.senders.size() ? reply.senders[i] : std::string();
        if (sender == "7E8")
            return 0;
        const std::string_view address = std::string_view(sender).substr(
            sender.size() == 8 && StartsWith(sender, "18DAF1") ? 6 : 0);
        // The lower the rank, the more preferred: "18DAF110" and a plain "10" both give 1 + 16 =
        // 17, "18DAF118" gives 25. The highest address gives 256, so 512 puts all other senders,
        // such as "7E9" or none, last.
        if (address.size() == 2)
            return 1 + HexValue(address[0]) * 16 + HexValue(address[1]);
        return 512;
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < reply.messages.size(); ++i) {
        const auto& message = reply.messages[i];
        // The comparison is strict, so among equal ranks the first message stays.
        if (message.size() >= 2 && message[0] == 0x41 && message[1] == pid &&
            (!best || rank(i) < rank(*best)))
            best = i;
    }
    if (found)
        *found = best.has_value();
    if (!best)
        return {};
    return {reply.messages[*best].begin() + 2, reply.messages[*best].end()};
}

std::vector<std::uint16_t> TroubleCodeWords(const ElmReply& reply) {
    std::vector<std::uint16_t> words;
    for (const auto& message : reply.messages) {
        if (message.empty() || message[0] != 0x43)
            continue;
        std::size_t first = 1;
        std::size_t pairs = (message.size() - 1) / 2;
        // The parity of the rest tells the forms apart. An older message is 43 and three pairs, an
        // even 6 bytes; 43 01 01 33 leaves an odd 3, so 01 is the count and 0x0133 the one code.
        if ((message.size() - 1) % 2 == 1) {  // CAN: a count byte leads the codes
            first = 2;
            // An odd rest means at least two bytes, so message[1] exists and size - 2 cannot wrap.
            // The minimum keeps a count larger than the message from reading past its end.
            pairs = std::min<std::size_t>(message[1], (message.size() - 2) / 2);
        }
        for (std::size_t i = 0; i < pairs; ++i) {
            const std::uint16_t word =
                std::uint16_t(message[first + 2 * i] << 8 | message[first + 2 * i + 1]);
            // A code reported by several modules is listed once, at its first place.
            if (word != 0 && std::find(words.begin(), words.end(), word) == words.end())
                words.push_back(word);
        }
    }
    return words;
}

}  // namespace tb::obd
