// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tb {

// Carries whole byte strings over POSIX descriptors, whose read and write may each move only part
// of what is asked, and hashes bytes. WriteAll shortens its view by what was written until nothing
// is left; ReadAll appends to one growing buffer until read gives 0. Both repeat a call that a
// signal interrupted.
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
    // The size is only a first guess: when it is unknown or 0, the loop below still reads to the
    // end.
    std::size_t expected =
        ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (expected > limit)
        expected = limit;
    out.resize(expected + 1);  // one more, so the end is seen in the same read
    for (;;) {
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
        // With limit 10, a file of 10 bytes passes and the 11th byte refuses it.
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

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace tb
