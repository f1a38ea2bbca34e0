// Conversions go through glibc's iconv. Each thread keeps its two converters
// open, since opening one loads the code page module.
#include "cp1251.h"

#include <iconv.h>
#include <cerrno>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tb {

namespace {

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `text`; at a byte sequence iconv refuses, `onRefused`
    // appends the replacement to `out` and returns how many bytes to skip.
    template <typename OnRefused>
    std::string Run(std::string_view text, OnRefused onRefused) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char buf[1024];
        while (inLeft > 0) {
            char* o = buf;
            std::size_t oLeft = sizeof buf;
            const std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<std::size_t>(o - buf));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                const std::size_t skip =
                    std::min(inLeft, onRefused(std::string_view(in, inLeft), out));
                in += skip;
                inLeft -= skip;
            }
        }
        return out;
    }

  private:
    iconv_t cd_;
};

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 character at the start of `s`, or 1 for a
// stray byte, so an unmappable character becomes one '?'.
std::size_t Utf8Length(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t n = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
    }
    if (n > s.size())
        return 1;
    for (std::size_t i = 1; i < n; ++i) {
        if (!IsContinuation(s[i]))
            return 1;
    }
    return n;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view text) {
    thread_local Converter converter("UTF-8", "CP1251");
    return converter.Run(text, [](std::string_view, std::string& out) {
        out += "\xEF\xBF\xBD";  // U+FFFD for 0x98, which the code page leaves undefined
        return std::size_t{1};
    });
}

std::string Utf8ToCp1251(std::string_view text) {
    thread_local Converter converter("CP1251", "UTF-8");
    return converter.Run(text, [](std::string_view rest, std::string& out) {
        out += '?';
        return Utf8Length(rest);
    });
}

}  // namespace tb
