// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook_pending.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "csv.h"
#include "file_io.h"
#include "logbook_file.h"
#include "store_folder.h"

namespace tb::logbook {

namespace {

using io::Fail;
using io::FailErrno;
using io::Fd;
using io::WriteAll;

// Writes the rows of a store commit to a small text file, reads them back and removes the file.
// The text is a fixed first line, a store line with length and digest, a logbook line with a
// length, a waiting line when rows wait, then the rows as CSV with the waiting ones first.
// WritePending and ReadPending must agree on that layout, and RowsOf gives the order by which the
// waiting count parts the rows again. A missing file reads as nothing, while one that cannot be
// taken whole throws.
constexpr std::string_view kFileName = "logbook.pending";
constexpr std::string_view kFirstLine = "tripboard logbook pending";
constexpr std::size_t kMaxPendingBytes = 1u << 20;  // a commit makes a few rows, a few hundred wait

[[noreturn]] void Unreadable(const std::string& path, const std::string& why) {
    throw LogbookError(path + ": " + why);
}

std::string Number(std::uint64_t n) {
    return std::to_string(n);
}

// The whole text must be the number: from_chars takes no blank or plus sign and reports an
// overflow, and the end check refuses "12x".
std::optional<std::uint64_t> ParseNumber(std::string_view text, int base = 10) {
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return n;
}

// Takes the next CRLF-ended line off bytes; nothing when there is none.
std::optional<std::string_view> NextLine(std::string_view& bytes) {
    const auto end = bytes.find("\r\n");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 2);
    return line;
}

// "<word> <a> [<b>]" with decimal a and hexadecimal b.
bool ParseTagged(std::string_view line, std::string_view word, std::uint64_t& a, std::uint64_t* b) {
    if (line.substr(0, word.size() + 1) != std::string(word) + " ") {
        return false;
    }
    line.remove_prefix(word.size() + 1);
    const auto space = line.find(' ');
    const auto first = ParseNumber(b ? line.substr(0, space) : line);
    // Without the npos check, space + 1 would wrap to 0 and the first number would be read again
    // as the hexadecimal one. "store 120 00ff" gives 120 and 255.
    if (!first || (b && space == std::string_view::npos)) {
        return false;
    }
    a = *first;
    if (b) {
        const auto second = ParseNumber(line.substr(space + 1), 16);
        if (!second) {
            return false;
        }
        *b = *second;
    }
    return true;
}

}  // namespace

std::string PendingPathFor(const std::string& logbookPath) {
    const std::string folder = ParentOf(logbookPath);
    // A root folder is dropped here, or the path would start with two slashes.
    return (folder == "/" ? "" : folder) + "/" + std::string(kFileName);
}

StoreVersion VersionOf(std::string_view storeBytes) {
    return {storeBytes.size(), Fnv1a(storeBytes)};
}

void WritePending(const std::string& path, const Pending& pending) {
    char digest[32];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(pending.store.digest));
    std::string bytes = std::string(kFirstLine) + "\r\n";
    bytes += "store " + Number(pending.store.length) + " " + digest + "\r\n";
    bytes += "logbook " + Number(pending.logbookLength) + "\r\n";
    if (!pending.waiting.empty()) {
        bytes += "waiting " + Number(pending.waiting.size()) + "\r\n";
    }
    // The waiting rows come first, so the count written above is enough for ReadPending to part
    // them from the commit's.
    for (const LogRow& row : RowsOf(pending, true)) {
        bytes += CsvLine(row.Fields()) + "\r\n";
    }
    // Checked before anything is opened, so a refusal leaves an earlier pending file as it was.
    // ReadPending holds to the same limit.
    if (bytes.size() > kMaxPendingBytes) {
        Fail(path, "its rows are more than a pending file holds");
    }
    // Written under a name of its own and renamed into place, so that the
    // file is always whole.
    const Fd dir(io::OpenFolderOf(path));
    const std::string name = BaseNameOf(path);
    const std::string fresh = name + ".new";
    {
        struct stat st {};
        const Fd file(io::OpenOwnFile(dir.get(), fresh, O_WRONLY | O_CREAT | O_TRUNC, path, st));
        if (!WriteAll(file.get(), bytes)) {
            FailErrno(path, "write");
        }
        // The bytes must be on the disk before the rename, or a power cut could leave the final
        // name on an incomplete file.
        if (::fsync(file.get()) != 0) {
            FailErrno(path, "fsync");
        }
    }
    if (::renameat(dir.get(), fresh.c_str(), dir.get(), name.c_str()) != 0) {
        // unlinkat may change errno, so the rename's own error is kept for the message.
        const int saved = errno;
        ::unlinkat(dir.get(), fresh.c_str(), 0);
        errno = saved;
        FailErrno(path, "rename");
    }
    // Its name must be on the disk before the commit's is.
    if (::fsync(dir.get()) != 0) {
        // The rename has already happened here, so the new file may stand under its name although
        // this throws.
        FailErrno(path, "fsync of its folder");
    }
}

std::optional<Pending> ReadPending(const std::string& path) {
    std::string why;
    const Fd dir(OpenStoreFolder(ParentOf(path), why));
    if (dir.get() < 0) {
        // An empty reason means there is no such folder, which reads as no pending file; a refusal
        // comes with a reason and throws. The file below is treated the same way.
        if (why.empty()) {
            return std::nullopt;
        }
        Unreadable(path, why);
    }
    const Fd file(OpenRegularFileAt(dir.get(), BaseNameOf(path), O_RDONLY, why));
    if (file.get() < 0) {
        if (why.empty()) {
            return std::nullopt;
        }
        Unreadable(path, why);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        Unreadable(path, std::strerror(errno));
    }
    if (st.st_uid != ::geteuid()) {
        Unreadable(path, "it belongs to another user");
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxPendingBytes) {
        Unreadable(path, "it is larger than a pending file can be");
    }
    std::string bytes;
    // The limit is given again because the file may have grown since fstat.
    if (!ReadAll(file.get(), bytes, kMaxPendingBytes)) {
        Unreadable(path, errno == EFBIG ? "it is larger than a pending file can be"
                                        : std::strerror(errno));
    }
    std::string_view rest = bytes;
    Pending pending;
    const auto first = NextLine(rest);
    const auto store = NextLine(rest);
    const auto log = NextLine(rest);
    // The order matters: each line is tested for presence before it is dereferenced. A failed
    // NextLine leaves rest unchanged, so the lines after it are missing too.
    if (!first || *first != kFirstLine || !store ||
        !ParseTagged(*store, "store", pending.store.length, &pending.store.digest) || !log ||
        !ParseTagged(*log, "logbook", pending.logbookLength, nullptr)) {
        Unreadable(path, "it is not a pending file of the logbook");
    }
    std::uint64_t waiting = 0;
    // The line is optional and its absence means 0. A row cannot be mistaken for it, since
    // RowFromFields takes no event of that name.
    if (rest.substr(0, 8) == "waiting ") {
        const auto line = NextLine(rest);
        if (!line || !ParseTagged(*line, "waiting", waiting, nullptr)) {
            Unreadable(path, "it is not a pending file of the logbook");
        }
    }
    // Rows as the logbook has them (a quoted field may hold line ends).
    std::size_t pos = 0;
    // One bad row, or a last row without its line end, refuses the whole file. With "waiting 2"
    // and five rows, the first two go to waiting and the other three to rows.
    while (pos < rest.size()) {
        const CsvRecord record = ReadCsvRecord(rest, pos);
        LogRow row;
        if (!record.fields || !record.ended || !RowFromFields(*record.fields, row, why)) {
            Unreadable(path, "it holds a torn or bad row");
        }
        (pending.waiting.size() < waiting ? pending.waiting : pending.rows)
            .push_back(std::move(row));
        pos = record.next;
    }
    if (pending.waiting.size() < waiting) {
        Unreadable(path, "it holds fewer rows than wait");
    }
    return pending;
}

void RemovePending(const std::string& path) {
    const Fd dir(io::OpenFolderOf(path));
    if (::unlinkat(dir.get(), BaseNameOf(path).c_str(), 0) != 0 && errno != ENOENT) {
        FailErrno(path, "remove");
    }
}

std::vector<LogRow> RowsOf(const Pending& pending, bool committed) {
    // The waiting rows belong to commits already made, so they are returned whether or not this
    // commit was.
    std::vector<LogRow> rows = pending.waiting;
    if (committed) {
        rows.insert(rows.end(), pending.rows.begin(), pending.rows.end());
    }
    return rows;
}

}  // namespace tb::logbook
