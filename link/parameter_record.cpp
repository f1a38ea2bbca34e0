// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameter_record.h"

#include <algorithm>

namespace tb {

namespace {

// The text from `from` up to its zero byte, or to the end of the data when it
// has none.
std::string TextAt(const std::uint8_t* data, std::size_t count, std::size_t from) {
    // Null data, or a start at or past the end, gives an empty text, so a record of 30 bytes or
    // fewer decodes with an empty descriptor.
    if (data == nullptr || from >= count)
        return {};
    const auto* begin = data + from;
    const auto* end = data + count;
    // std::find returns `end` when there is no zero byte, and the text is then exactly the bytes
    // left in the record.
    const auto* zero = std::find(begin, end, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(begin),
                       static_cast<std::size_t>(zero - begin));
}

}  // namespace

ParameterRecord DecodeParameterRecord(std::uint32_t tag, const std::uint8_t* data,
                                      std::size_t count) {
    return {tag, TextAt(data, count, 0), TextAt(data, count, kDescriptorOffset)};
}

std::vector<std::uint8_t> EncodeParameterRecord(std::string_view value,
                                                std::string_view descriptor) {
    // Room for whichever text ends later: value "12" and descriptor "a,b" need max(3, 34) = 34
    // bytes.
    const std::size_t size = std::max(value.size() + 1, kDescriptorOffset + descriptor.size() + 1);
    std::vector<std::uint8_t> out(size, 0);
    for (std::size_t i = 0; i < descriptor.size(); ++i)
        out[kDescriptorOffset + i] = static_cast<std::uint8_t>(descriptor[i]);
    // Copied after the descriptor, so that a value longer than 30 bytes overwrites the
    // descriptor's start and not the reverse.
    for (std::size_t i = 0; i < value.size(); ++i)
        out[i] = static_cast<std::uint8_t>(value[i]);
    // The zero fill is not enough here: a value of 30 bytes or more would otherwise run on into
    // descriptor bytes already written.
    out[value.size()] = 0;
    return out;
}

}  // namespace tb
