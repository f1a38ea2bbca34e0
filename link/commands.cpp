// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

namespace tb {

// Shifts place the bytes, so the result doesn't depend on the host's byte order: an arg of 300
// (0x12C) becomes 2C 01 00 00.
std::array<std::uint8_t, kCommandRecordSize> EncodeCommandRecord(std::int32_t arg, std::int32_t a2,
                                                                 std::int32_t a3, std::int32_t a4) {
    std::array<std::uint8_t, kCommandRecordSize> out{};
    const std::int32_t args[4] = {arg, a2, a3, a4};
    for (std::size_t i = 0; i < 4; ++i) {
        // Unsigned, so the shifts bring in zeros for negative arguments too.
        const auto v = static_cast<std::uint32_t>(args[i]);
        for (std::size_t b = 0; b < 4; ++b)
            out[i * 4 + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    return out;
}

CommandArgs DecodeCommandRecord(const std::uint8_t* data, std::size_t count) {
    std::uint32_t v[4] = {0, 0, 0, 0};
    // Bytes past the sixteenth are ignored; with a count of 0, data is never read.
    const std::size_t n = count < kCommandRecordSize ? count : kCommandRecordSize;
    // Byte 5 lands in v[1], shifted by 8.
    for (std::size_t i = 0; i < n; ++i)
        v[i / 4] |= std::uint32_t{data[i]} << (8 * (i % 4));
    return {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
            static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
}

}  // namespace tb
