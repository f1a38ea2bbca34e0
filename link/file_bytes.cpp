// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tb {

// Reads and writes whole byte strings through file descriptors, and hashes them. WriteAll and
// ReadAll loop over partial transfers and retry calls interrupted by a signal. ReadOwnFile opens a
// file, checks type, owner, mode and size on the open descriptor, then reads it with ReadAll,
// while Fd closes the descriptor on every return path.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ReadAll(int fd, std::string& out, std::size_t limit) {
    struct stat st {};
    std::size_t size = 0;
    // The reported size is only a first guess; the loop reads on to the real end.
    std::size_t expected =
        ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (expected > limit)
        expected = limit;
    out.resize(expected + 1);  // one more, so the end is seen in the same read
    for (;;) {
        // The buffer starts with at least one byte, so doubling always makes room.
        if (size == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + size, out.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.resize(size);
            return n == 0;
        }
        size += static_cast<std::size_t>(n);
        // Exactly limit bytes are accepted; one more fails with EFBIG, which ReadOwnFile reports
        // as kTooLarge.
        if (size > limit) {
            out.resize(size);
            errno = EFBIG;
            return false;
        }
    }
}

Fd::~Fd() {
    if (fd_ >= 0)
        ::close(fd_);
}

OwnFile ReadOwnFile(const std::string& path, mode_t closedBits, std::size_t limit) {
    OwnFile file;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0) {
        file.problem = errno == ENOENT ? OwnFile::Problem::kMissing : OwnFile::Problem::kCannotRead;
        file.error = std::strerror(errno);
    } else if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        file.problem = OwnFile::Problem::kNotRegular;
    } else if (st.st_uid != ::geteuid()) {
        file.problem = OwnFile::Problem::kOtherOwner;
    } else if ((st.st_mode & closedBits) != 0) {
        // One shared bit is enough to refuse: mode 0640 with closedBits 0077 leaves 0040.
        file.problem = OwnFile::Problem::kOpenMode;
    } else if (static_cast<std::size_t>(st.st_size) > limit) {
        file.problem = OwnFile::Problem::kTooLarge;
    } else if (!ReadAll(fd.get(), file.bytes, limit)) {
        file.problem = errno == EFBIG ? OwnFile::Problem::kTooLarge : OwnFile::Problem::kCannotRead;
        file.error = std::strerror(errno);
    }
    // A failed read may have left part of the file here, so callers get no bytes along with a
    // problem.
    if (file.problem != OwnFile::Problem::kNone)
        file.bytes.clear();
    return file;
}

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // XOR comes before the multiplication, which wraps modulo 2^64; swapping them would change the
    // hashes.
    for (const unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace tb
