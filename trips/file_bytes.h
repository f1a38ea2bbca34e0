// SPDX-License-Identifier: GPL-3.0-or-later
// Whole reads and writes of a file's bytes, and the hash that names files by
// a text, for the store and every file kept beside it.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The 64-bit FNV-1a hash of the bytes.
std::uint64_t Fnv1a(std::string_view bytes);

}  // namespace tb
