#include "logbook_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
constexpr std::size_t kMaxFileBytes = 64u << 20;  // far beyond a car's lifetime of resets

// Where the torn last line starts: just after the last line end, or 0.
off_t TornLineStart(int fd, off_t size) {
    char buffer[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start =
            end > static_cast<off_t>(sizeof buffer) ? end - static_cast<off_t>(sizeof buffer) : 0;
        const ssize_t n = ::pread(fd, buffer, static_cast<std::size_t>(end - start), start);
        if (n <= 0) {
            return -1;
        }
        for (ssize_t i = n - 1; i >= 0; --i) {
            if (buffer[i] == '\n') {
                return start + i + 1;
            }
        }
        end = start;
    }
    return 0;
}

}  // namespace

std::string LogbookPathFor(const std::string& storePath) {
    return ParentOf(storePath) + "/" + std::string(kFileName);
}

std::string HeaderLine() {
    std::vector<std::string> names(kColumns.begin(), kColumns.end());
    return CsvLine(names);
}

void AppendRows(const std::string& path, const std::vector<LogRow>& rows) {
    // The store's own checks: the folder is the user's and closed to others,
    // the file is a regular file (no link, no FIFO), a new one is 0600.
    const Fd dir(io::OpenFolderOf(path));
    struct stat st {};
    const Fd file(
        io::OpenOwnFile(dir.get(), BaseNameOf(path), O_RDWR | O_CREAT | O_APPEND, path, st));
    const bool created = st.st_size == 0;  // new, or empty as a new one
    int rc;
    while ((rc = ::flock(file.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        FailErrno(path, "lock");
    }
    if (::fstat(file.get(), &st) != 0) {
        FailErrno(path, "stat");
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
        Fail(path, "it has grown beyond " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    }
    // A line without its end is what a power cut left: cut it away.
    off_t size = st.st_size;
    if (size > 0) {
        const off_t keep = TornLineStart(file.get(), size);
        if (keep < 0) {
            FailErrno(path, "read");
        }
        if (keep != size) {
            if (::ftruncate(file.get(), keep) != 0) {
                FailErrno(path, "truncate");
            }
            size = keep;
        }
    }
    std::string bytes;
    if (size == 0) {
        bytes = HeaderLine() + "\r\n";
    }
    for (const LogRow& row : rows) {
        bytes += CsvLine(row.Fields()) + "\r\n";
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
    Contents out;
    std::size_t number = 0;
    std::size_t pos = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        pos = 3;  // a byte-order mark left by a spreadsheet
    }
    while (pos < bytes.size()) {
        const auto end = bytes.find('\n', pos);
        ++number;
        if (end == std::string_view::npos) {
            out.tornTail = true;
            break;
        }
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (number == 1) {
            if (line != HeaderLine()) {
                throw LogbookError("line 1: not a logbook header: expected '" + HeaderLine() + "'");
            }
            continue;
        }
        if (line.empty()) {
            continue;
        }
        const auto fields = ParseCsvLine(line);
        LogRow row;
        std::string why = "unbalanced quotes";
        if (fields && RowFromFields(*fields, row, why)) {
            out.rows.push_back(std::move(row));
            out.lineOf.push_back(number);
        } else {
            out.bad.push_back({number, why});
        }
    }
    return out;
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
    const off_t keep = TornLineStart(fd.get(), st.st_size);
    if (keep < 0) {
        throw LogbookError(path + ": " + std::strerror(errno));
    }
    return static_cast<std::uint64_t>(keep);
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
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw LogbookError(path + ": " + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxFileBytes) {
            throw LogbookError(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) +
                               " MiB");
        }
    }
    return bytes;
}

Contents ReadLogbook(const std::string& path) {
    const auto bytes = ReadLogbookBytes(path);
    if (!bytes) {
        throw LogbookError(path + ": " + std::strerror(ENOENT));
    }
    return ParseLogbook(*bytes);
}

}  // namespace tb::logbook
