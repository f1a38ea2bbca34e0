// SPDX-License-Identifier: GPL-3.0-or-later
// Whole reads and writes of a file's bytes, a small file of the user's own
// read whole, and the hash that names files by a text: for the store, every
// file kept beside it, and the files the programs take settings from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <limits>
#include <string>
#include <string_view>

namespace tb {

// Writes all of bytes, through short writes and interruptions; false on an
// error (errno says which).
bool WriteAll(int fd, std::string_view bytes);

// Reads the whole of an open file straight into out; false on a read error,
// or with errno EFBIG once more than limit bytes have come.
bool ReadAll(int fd, std::string& out,
             std::size_t limit = std::numeric_limits<std::size_t>::max());

// A small file the user keeps settings or a secret in, read whole: opened
// without blocking (a FIFO or device at its name never holds the program
// up) and taken only when it is a regular file of the user's, with none of
// `closedBits` in its mode, of at most `limit` bytes.
struct OwnFile {
    enum class Problem {
        kNone,
        kMissing,     // there is no file
        kCannotRead,  // error says why
        kNotRegular,
        kOtherOwner,
        kOpenMode,  // one of closedBits is set
        kTooLarge,
    };
    Problem problem = Problem::kNone;
    std::string error;  // strerror of a failed open or read
    std::string bytes;
};
OwnFile ReadOwnFile(const std::string& path, mode_t closedBits, std::size_t limit);

// The 64-bit FNV-1a hash of the bytes.
std::uint64_t Fnv1a(std::string_view bytes);

// An open descriptor, closed when it goes (-1: none).
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

}  // namespace tb
