// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "csv.h"
#include "file_io.h"
#include "store_folder.h"

namespace tb::logbook {

namespace {

using io::Fail;
using io::FailErrno;
using io::Fd;
using io::WriteAll;

constexpr std::string_view kFileName = "logbook.csv";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // left by a spreadsheet
constexpr std::size_t kMaxFileBytes = 64u << 20;  // far beyond a car's lifetime of resets
// The last bytes an append reads to find the file's last line; a file no
// larger is read whole.
constexpr std::size_t kTailBytes = 64u << 10;
constexpr auto kLockPoll = std::chrono::milliseconds(10);

std::string LineOf(const LogRow& row) {
    return CsvLine(row.Fields()) + "\r\n";
}

bool IsRow(const std::vector<std::string>& fields, LogRow& row, std::string& why) {
    return RowFromFields(fields, row, why);
}

// The header line as the writer writes it, or with its names quoted as a
// spreadsheet saving the file may quote them.
bool IsHeader(std::string_view line) {
    if (line == HeaderLine()) {
        return true;
    }
    const auto fields = ParseCsvLine(line);
    return fields && std::equal(fields->begin(), fields->end(), kColumns.begin(), kColumns.end());
}

// A logbook's bytes read through: its rows, and what an append keeps of it.
struct Scan {
    Contents contents;
    std::size_t keep = 0;    // all but a torn last line
    bool unended = false;    // what is kept ends in a line without its line end
    std::string notLogbook;  // why the first line is not the header; empty when it is
};

Scan ScanLogbook(std::string_view bytes) {
    Scan s;
    // Room for a row per line at once, rather than growing past it.
    const auto lines = std::count(bytes.begin(), bytes.end(), '\n');
    s.contents.rows.reserve(
        static_cast<std::size_t>(lines > 0 ? lines : std::count(bytes.begin(), bytes.end(), '\r')));
    s.contents.lineOf.reserve(s.contents.rows.capacity());
    std::size_t pos = bytes.substr(0, 3) == kByteOrderMark ? 3 : 0;
    if (pos >= bytes.size()) {
        return s;
    }
    const TextLine header = LineAt(bytes, pos);
    if (!header.ended) {
        // A header without its line end, or the start of one.
        s.unended = IsHeader(header.text);
        s.keep = s.unended ? bytes.size() : 0;
        s.contents.tornTail = !s.unended;
        return s;
    }
    if (!IsHeader(header.text)) {
        s.notLogbook = "line 1: not a logbook header: expected '" + HeaderLine() + "'";
    }
    pos = header.next;
    std::size_t number = 2;
    while (pos < bytes.size()) {
        CsvRecord r = ReadCsvRecord(bytes, pos);
        LogRow row;
        std::string why = "unbalanced quotes";
        bool isRow = r.fields && IsRow(*r.fields, row, why);
        if (r.fields && r.lines > 1 && !isRow) {
            // Quoted line ends that make no row: a quote left open on this
            // line, which alone is bad; the lines after it are read again.
            r.fields.reset();
            why = "unbalanced quotes";
        }
        if (!r.fields) {
            const TextLine line = LineAt(bytes, pos);
            r.next = line.next;
            r.lines = 1;
            r.ended = line.ended;
        }
        if (!r.ended) {
            // The last line, without its line end: a row written so by hand
            // is kept, anything else is what a power cut tore.
            if (!isRow) {
                s.contents.tornTail = true;
                s.keep = pos;
                return s;
            }
            s.unended = true;
        }
        if (isRow) {
            s.contents.rows.push_back(std::move(row));
            s.contents.lineOf.push_back(number);
        } else if (!(r.fields && r.fields->size() == 1 && r.fields->front().empty())) {
            s.contents.bad.push_back({number, why});
        }  // else an empty line
        number += r.lines;
        pos = r.next;
    }
    s.keep = bytes.size();
    return s;
}

// Reads up to len bytes at offset into out (fewer at the file's end).
bool ReadAt(int fd, off_t offset, std::size_t len, std::string& out) {
    out.resize(len);
    std::size_t got = 0;
    while (got < len) {
        const ssize_t n =
            ::pread(fd, out.data() + got, len - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

struct End {
    off_t keep = 0;
    bool unended = false;
};

// What an append keeps of the open file of the given size. A large file is
// judged by its last line alone when that line holds no quote: it then reads
// as the whole file's parse would have it (a line end inside quotes before it
// would leave a quote open to the end, so that line is read on its own).
std::optional<End> EndOfFile(int fd, off_t size) {
    const auto bytes = static_cast<std::size_t>(size);
    if (bytes > kTailBytes) {
        const off_t start = size - static_cast<off_t>(kTailBytes);
        std::string chunk;
        if (!ReadAt(fd, start, kTailBytes, chunk)) {
            return std::nullopt;
        }
        const auto last = chunk.find_last_of("\r\n");
        if (last != std::string::npos) {
            const std::string_view tail = std::string_view(chunk).substr(last + 1);
            if (tail.empty()) {
                return End{size, false};
            }
            if (tail.find('"') == std::string_view::npos) {
                LogRow row;
                std::string why;
                const auto fields = ParseCsvLine(tail);
                if (fields && IsRow(*fields, row, why)) {
                    return End{size, true};
                }
                return End{start + static_cast<off_t>(last) + 1, false};
            }
        }
    }
    std::string all;
    if (!ReadAt(fd, 0, bytes, all)) {
        return std::nullopt;
    }
    const Scan s = ScanLogbook(all);
    return End{static_cast<off_t>(s.keep), s.unended && s.keep == all.size()};
}

// Takes the file's exclusive lock, polling for at most wait. False when
// another holder kept it all that time; throws for any other failure.
bool LockWithin(int fd, std::chrono::milliseconds wait, const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            FailErrno(path, "lock");
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kLockPoll, deadline - now));
    }
}

}  // namespace

std::string LogbookPathFor(const std::string& storePath) {
    return ParentOf(storePath) + "/" + std::string(kFileName);
}

std::string HeaderLine() {
    std::vector<std::string> names(kColumns.begin(), kColumns.end());
    return CsvLine(names);
}

std::uint64_t KeptLength(std::string_view bytes) {
    return ScanLogbook(bytes).keep;
}

std::size_t AlreadyAppended(const std::vector<LogRow>& rows, std::string_view tail,
                            std::uint64_t room) {
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (const LogRow& row : rows) {
        lines.push_back(LineOf(row));
        total += lines.back().size();
    }
    for (std::size_t k = rows.size(); k > 0; --k) {
        if (total <= room && total <= tail.size()) {
            std::string_view at = tail.substr(tail.size() - total);
            bool same = true;
            for (std::size_t i = 0; i < k && same; ++i) {
                same = at.substr(0, lines[i].size()) == lines[i];
                at.remove_prefix(lines[i].size());
            }
            if (same) {
                return k;
            }
        }
        total -= lines[k - 1].size();
    }
    return 0;
}

void AppendRows(const std::string& path, const std::vector<LogRow>& rows,
                std::chrono::milliseconds lockWait, std::optional<std::uint64_t> after) {
    // The store's own checks: the folder is the user's and closed to others,
    // the file is a regular file (no link, no FIFO), a new one is 0600.
    const Fd dir(io::OpenFolderOf(path));
    struct stat st {};
    const Fd file(
        io::OpenOwnFile(dir.get(), BaseNameOf(path), O_RDWR | O_CREAT | O_APPEND, path, st));
    const bool created = st.st_size == 0;  // new, or empty as a new one
    if (!LockWithin(file.get(), lockWait, path)) {
        throw LogbookBusy("Unable to write to " + path + ": it stayed locked by another program");
    }
    if (::fstat(file.get(), &st) != 0) {
        FailErrno(path, "stat");
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        Fail(path, "it has grown beyond " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    }
    // A line without its end that is no row is what a power cut left: cut
    // it away. A row without its end is kept and ended.
    off_t size = st.st_size;
    End end;
    if (size > 0) {
        const auto found = EndOfFile(file.get(), size);
        if (!found) {
            FailErrno(path, "read");
        }
        end = *found;
        if (end.keep != size) {
            if (::ftruncate(file.get(), end.keep) != 0) {
                FailErrno(path, "truncate");
            }
            size = end.keep;
        }
    }
    std::size_t skip = 0;
    if (after && !end.unended && static_cast<std::uint64_t>(size) >= *after) {
        const std::uint64_t room = static_cast<std::uint64_t>(size) - *after;
        std::size_t need = 0;
        for (const LogRow& row : rows) {
            need += LineOf(row).size();
        }
        const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(need, room));
        std::string tail;
        if (!ReadAt(file.get(), size - static_cast<off_t>(window), window, tail)) {
            FailErrno(path, "read");
        }
        skip = AlreadyAppended(rows, tail, room);
    }
    std::string bytes;
    if (size == 0) {
        bytes = HeaderLine() + "\r\n";
    } else if (end.unended) {
        bytes = "\r\n";
    }
    for (std::size_t i = skip; i < rows.size(); ++i) {
        bytes += LineOf(rows[i]);
    }
    if (skip == rows.size() && size == st.st_size) {
        return;  // all there already
    }
    if (!WriteAll(file.get(), bytes)) {
        const int saved = errno;
        // Leave no half row behind when the disk is full.
        const bool cut = ::ftruncate(file.get(), size) == 0;
        static_cast<void>(cut);
        errno = saved;
        FailErrno(path, "write");
    }
    if (::fsync(file.get()) != 0) {
        FailErrno(path, "fsync");
    }
    // A new file's name must survive a power cut too.
    if (created && ::fsync(dir.get()) != 0) {
        FailErrno(path, "fsync of its folder");
    }
}

Contents ParseLogbook(std::string_view bytes) {
    Scan s = ScanLogbook(bytes);
    if (!s.notLogbook.empty()) {
        throw LogbookError(s.notLogbook);
    }
    return std::move(s.contents);
}

std::uint64_t CompleteLength(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return 0;
        }
        throw LogbookError(path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw LogbookError(path + ": not a plain file");
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        throw LogbookError(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    }
    if (st.st_size == 0) {
        return 0;
    }
    const auto end = EndOfFile(fd.get(), st.st_size);
    if (!end) {
        throw LogbookError(path + ": " + std::strerror(errno));
    }
    return static_cast<std::uint64_t>(end->keep) + (end->unended ? 2 : 0);
}

std::optional<std::string> ReadLogbookBytes(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw LogbookError(path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw LogbookError(path + ": not a plain file");
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        throw LogbookError(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    }
    std::string bytes;
    if (!ReadAt(fd.get(), 0, static_cast<std::size_t>(st.st_size), bytes)) {
        throw LogbookError(path + ": " + std::strerror(errno));
    }
    return bytes;
}

// Here a missing file is an error, while ReadLogbookBytes reports it as no value.
Contents ReadLogbook(const std::string& path) {
    const auto bytes = ReadLogbookBytes(path);
    if (!bytes) {
        throw LogbookError(path + ": " + std::strerror(ENOENT));
    }
    return ParseLogbook(*bytes);
}

}  // namespace tb::logbook
