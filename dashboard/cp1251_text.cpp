// SPDX-License-Identifier: GPL-3.0-or-later
#include "cp1251_text.h"

#include <array>
#include <string>

#include "cp1251.h"

namespace tb {

namespace {

// Converts Windows-1251 bytes to a QString. Pure ASCII is copied directly, other text goes through
// a table built on first need, and a conversion of the whole text remains for the case where some
// byte does not give exactly one UTF-16 unit.
struct Table {
    std::array<char16_t, 256> unit{};
    bool single = true;  // every byte one UTF-16 unit
};

const Table& Characters() {
    static const Table table = [] {
        Table t;
        for (int b = 0; b < 256; ++b) {
            const std::string utf8 = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
            const QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            if (s.size() != 1) {
                t.single = false;
                break;
            }
            t.unit[std::size_t(b)] = s.front().unicode();
        }
        return t;
    }();
    return table;
}

}  // namespace

QString Cp1251Text(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    const Table& t = Characters();
    if (!t.single) {
        const std::string utf8 = Cp1251ToUtf8(text);
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }
    // One unit per byte, so the loop fills the uninitialised string completely. The unsigned cast
    // keeps bytes from 0x80 up from becoming negative indices.
    QString out(qsizetype(text.size()), Qt::Uninitialized);
    QChar* o = out.data();
    for (char c : text) {
        *o++ = QChar(t.unit[static_cast<unsigned char>(c)]);
    }
    return out;
}

}  // namespace tb
