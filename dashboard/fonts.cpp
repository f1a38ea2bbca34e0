// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonts.h"

#include <QFontDatabase>
#include <array>
#include <utility>

#include "layout.h"

namespace tb {

namespace {

// Segment faces have no Cyrillic: the sans faces after them supply those
// glyphs. DSEG14 draws the letters of the selector names and "od", '*' and '/',
// which the seven-segment face cannot.
QStringList Candidates(const QString& face) {
    if (face == QLatin1String(kLedFace)) {
        return {"DSEG14 Classic", "DSEG7 Classic", "DejaVu Sans", "Liberation Sans"};
    }
    if (face == QLatin1String(kNarrowFace)) {
        return {"Liberation Sans Narrow", "DejaVu Sans Condensed", "Liberation Sans",
                "DejaVu Sans"};
    }
    if (face == QLatin1String(kSansFace)) {
        return {"Liberation Sans", "DejaVu Sans"};
    }
    return {};
}

}  // namespace

// The segment stand-in drawn at this width has the designed face's digit
// cell, about 0.56 of the character height.
constexpr int kSegmentStretch = 70;

QStringList InstalledSubstitutes(const QString& face) {
    const QStringList installed = QFontDatabase::families();
    QStringList found;
    for (const QString& c : Candidates(face)) {
        if (installed.contains(c, Qt::CaseInsensitive)) {
            found << c;
        }
    }
    return found;
}

void InstallFontSubstitutes() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (const char* face : {kLedFace, kNarrowFace, kSansFace}) {
        const QStringList subs = InstalledSubstitutes(QString::fromLatin1(face));
        if (!subs.isEmpty()) {
            QFont::insertSubstitutions(QString::fromLatin1(face), subs);
        }
    }
}

QFont FaceFont(const QString& face, int pixelHeight) {
    QFont f(face);
    f.setPixelSize(pixelHeight > 0 ? pixelHeight : 11);
    f.setStyleHint(QFont::SansSerif);
    if (face == QLatin1String(kLedFace)) {
        static const bool segments =
            InstalledSubstitutes(face).value(0).startsWith(QLatin1String("DSEG"));
        if (segments) {
            f.setStretch(kSegmentStretch);
        }
    }
    return f;
}

QFont InstalledFont(const QFont& font) {
    // Resolved once: the installed faces do not change while the program runs.
    static const auto standIns = [] {
        std::array<std::pair<QString, QString>, 3> pairs;
        const char* faces[] = {kLedFace, kNarrowFace, kSansFace};
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const QString face = QString::fromLatin1(faces[i]);
            pairs[i] = {face, InstalledSubstitutes(face).value(0)};
        }
        return pairs;
    }();
    for (const auto& [designed, installed] : standIns) {
        if (!installed.isEmpty() && font.family().compare(designed, Qt::CaseInsensitive) == 0) {
            QFont f = font;
            f.setFamily(installed);
            return f;
        }
    }
    return font;
}

}  // namespace tb
