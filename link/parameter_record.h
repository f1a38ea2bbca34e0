// SPDX-License-Identifier: GPL-3.0-or-later
// A parameter record from the server: tag = parameter id, the value text from
// byte 0 and the descriptor from byte 30, each up to its zero byte and never
// past the record's byte count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

inline constexpr std::size_t kDescriptorOffset = 30;

struct ParameterRecord {
    std::uint32_t id = 0;
    std::string value;       // Windows-1251
    std::string descriptor;  // Windows-1251, "name,unit"
};

ParameterRecord DecodeParameterRecord(std::uint32_t tag, const std::uint8_t* data,
                                      std::size_t count);

// The data block a server sends: value at 0, descriptor at 30, zero-terminated.
// A value of 30 bytes or more runs into the descriptor's place, as on the wire.
std::vector<std::uint8_t> EncodeParameterRecord(std::string_view value,
                                                std::string_view descriptor);

}  // namespace tb
