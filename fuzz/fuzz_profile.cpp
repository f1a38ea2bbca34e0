// SPDX-License-Identifier: GPL-3.0-or-later
// The profile reader on arbitrary bytes: parsing never fails and gives the
// bytes back untouched; writes read back, erases leave nothing behind, a
// repeated write changes nothing, and the result parses to the same answers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "profile.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// A name or value from the input; mostly short, so that it often meets the file's names.
std::string Text(FuzzedDataProvider& in) {
    return in.ConsumeRandomLengthString(24);
}

std::string Stripped(std::string v) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!v.empty() && blank(v.front()))
        v.erase(0, 1);
    while (!v.empty() && blank(v.back()))
        v.pop_back();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v.substr(0, tb::Profile::kMaxValue);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string file =
        in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, size));
    tb::Profile p(file);
    Check(p.Serialize() == file);

    for (int step = 0; step < 8 && in.remaining_bytes() > 0; ++step) {
        const std::string section = Text(in);
        const std::string key = Text(in);
        switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0:
                (void)p.Get(section, key);
                break;
            case 1: {
                const std::string value = Text(in);
                try {
                    p.Set(section, key, value);
                } catch (const std::invalid_argument&) {
                    break;  // a text the format cannot hold
                }
                Check(p.Get(section, key) == Stripped(value));
                const std::string before = p.Serialize();
                Check(!p.Set(section, key, value));
                Check(p.Serialize() == before);
                break;
            }
            default:
                p.EraseSection(section);
                Check(!p.Get(section, key).has_value());
                break;
        }
        const tb::Profile reread(p.Serialize());
        Check(reread.Serialize() == p.Serialize());
        Check(reread.Get(section, key) == p.Get(section, key));
    }
    return 0;
}
