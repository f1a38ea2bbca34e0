// SPDX-License-Identifier: GPL-3.0-or-later
#include "sent_position.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "csv.h"
#include "file_bytes.h"
#include "store_folder.h"

namespace tb::publish {

namespace {

// Keeps a text file that says, per target, how many logbook rows were acknowledged, and works out
// where sending goes on. Load and Save both open the folder, read the file through ReadBytes and
// split it with Parse; Load picks its target's mark, Save adds a new line and replaces the file
// whole. ResumeAt then matches the mark to the rows by RowDigest. No file content is kept between
// calls, so each one goes by what is on disk.
constexpr std::string_view kHeader = "tripboard logbook sent";
constexpr std::size_t kMaxBytes = 64 * 1024;
constexpr std::size_t kMaxTargets = 16;  // the oldest other lines go beyond these

using tb::Fd;

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

struct Line {
    SentMark mark;
    std::string target;
};

// The file's lines; nothing, with why, when it is not a mark file.
std::optional<std::vector<Line>> Parse(std::string_view text, std::string& why) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    bool header = true;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            why = "is not a sent-position file (a line without its end)";
            return std::nullopt;
        }
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (header) {
            if (line != kHeader) {
                why = "is not a sent-position file";
                return std::nullopt;
            }
            header = false;
            continue;
        }
        Line l;
        const std::size_t a = line.find(' ');
        const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        if (b == std::string_view::npos) {
            why = "is not a sent-position file";
            return std::nullopt;
        }
        const auto r1 = std::from_chars(line.data(), line.data() + a, l.mark.rows);
        const auto r2 = std::from_chars(line.data() + a + 1, line.data() + b, l.mark.digest, 16);
        // Both numbers must fill their field to its last character: "3x" stops short of the space
        // and is refused, as are an empty field, a value too large for its type and an empty
        // target.
        if (r1.ec != std::errc() || r1.ptr != line.data() + a || r2.ec != std::errc() ||
            r2.ptr != line.data() + b || b + 1 >= line.size()) {
            why = "is not a sent-position file";
            return std::nullopt;
        }
        l.target = std::string(line.substr(b + 1));
        lines.push_back(std::move(l));
    }
    if (header && !text.empty()) {
        why = "is not a sent-position file";
        return std::nullopt;
    }
    return lines;
}

// The file's bytes: empty when it is not there; nothing, with why, when it
// or its folder is refused or it cannot be read.
std::optional<std::string> ReadBytes(int dirFd, const std::string& name, std::string& why) {
    const Fd fd(OpenRegularFileAt(dirFd, name, O_RDONLY, why));
    if (fd.get() < 0) {
        // why tells the two failures apart: left empty, the file is not there, which reads as no
        // bytes and so as no lines in Parse.
        if (why.empty()) {
            return std::string();
        }
        return std::nullopt;
    }
    std::string bytes;
    if (!ReadAll(fd.get(), bytes, kMaxBytes)) {
        why = errno == EFBIG ? "is larger than " + std::to_string(kMaxBytes / 1024) + " KiB"
                             : Errno("read");
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::uint64_t RowDigest(const logbook::LogRow& row) {
    return Fnv1a(logbook::CsvLine(row.Fields()));
}

std::string SentPathFor(const std::string& logbookPath) {
    const std::string dir = ParentOf(logbookPath);
    return (dir == "/" ? "" : dir) + "/logbook.sent";
}

SentFile::SentFile(std::string logbookPath, std::string target)
    : path_(SentPathFor(logbookPath)), target_(std::move(target)) {}

std::optional<SentMark> SentFile::Load(std::string& why) const {
    why.clear();
    const Fd dir(OpenStoreFolder(ParentOf(path_), why));
    if (dir.get() < 0) {
        if (why.empty()) {
            return SentMark{};  // no folder yet: nothing was sent from it
        }
        return std::nullopt;
    }
    const auto bytes = ReadBytes(dir.get(), BaseNameOf(path_), why);
    if (!bytes) {
        return std::nullopt;
    }
    const auto lines = Parse(*bytes, why);
    if (!lines) {
        return std::nullopt;
    }
    for (const Line& l : *lines) {
        if (l.target == target_) {
            return l.mark;
        }
    }
    return SentMark{};
}

bool SentFile::Save(const SentMark& mark, std::string& why) const {
    why.clear();
    const Fd dir(OpenStoreFolder(ParentOf(path_), why));
    if (dir.get() < 0) {
        if (why.empty()) {
            why = "its folder does not exist";
        }
        return false;
    }
    const std::string name = BaseNameOf(path_);
    const auto bytes = ReadBytes(dir.get(), name, why);
    std::vector<Line> lines;
    if (bytes) {
        std::string ignored;
        lines = Parse(*bytes, ignored).value_or(std::vector<Line>{});
    } else {
        return false;
    }
    // This target's old line goes and its new one is added at the end, so the lines stand in the
    // order of their last save, the oldest in front.
    std::erase_if(lines, [&](const Line& l) { return l.target == target_; });
    if (lines.size() >= kMaxTargets) {
        // Makes room for the line added next: with 16 others, 16 - 16 + 1 = 1 is dropped from the
        // front and the file ends with 16 lines again.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() -
                                                                               kMaxTargets + 1));
    }
    lines.push_back({mark, target_});
    std::string text = std::string(kHeader) + "\n";
    for (const Line& l : lines) {
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016llx",
                      static_cast<unsigned long long>(l.mark.digest));
        text += std::to_string(l.mark.rows) + " " + digest + " " + l.target + "\n";
    }
    const std::string fresh = name + ".new";
    {
        const Fd out(OpenRegularFileAt(dir.get(), fresh, O_WRONLY | O_CREAT | O_TRUNC, why));
        if (out.get() < 0) {
            return false;
        }
        if (!WriteAll(out.get(), text)) {
            why = Errno("write");
            return false;
        }
        // The bytes must be on disk before the rename; otherwise a power cut could leave the name
        // on a file whose content was not written.
        if (::fsync(out.get()) != 0) {
            why = Errno("fsync");
            return false;
        }
    }
    if (::renameat(dir.get(), fresh.c_str(), dir.get(), name.c_str()) != 0) {
        why = Errno("rename");
        return false;
    }
    // The rename is a change to the folder. If this sync fails, the new file is already in place
    // though false is returned.
    if (::fsync(dir.get()) != 0) {
        why = Errno("fsync of its folder");
        return false;
    }
    return true;
}

Resume ResumeAt(const std::vector<logbook::LogRow>& rows, const SentMark& mark) {
    if (mark.rows == 0) {
        return {0, true};
    }
    // The size test comes first since it keeps rows[mark.rows - 1] in range when the logbook got
    // shorter.
    if (mark.rows <= rows.size() && RowDigest(rows[mark.rows - 1]) == mark.digest) {
        return {mark.rows, true};
    }
    // Searches from the end, so among rows with equal digests the last one counts. If a row was
    // added before the fifth, a mark of 5 finds its row at index 5 and sending goes on at 6.
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (RowDigest(rows[i]) == mark.digest) {
            return {i + 1, true};
        }
    }
    return {0, false};
}

}  // namespace tb::publish
