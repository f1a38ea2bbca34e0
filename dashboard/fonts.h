// SPDX-License-Identifier: GPL-3.0-or-later
// The window names its faces as it was designed ("LED BOARD REVERSED",
// "Arial Narrow", "MS Sans Serif"); these map them to installed faces.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace tb {

// The installed faces that stand in for a designed face, best first; only
// faces that are present. Empty when none is, and Qt's default face is used.
QStringList InstalledSubstitutes(const QString& face);

// Registers the substitutes once per process (needs the application object).
void InstallFontSubstitutes();

// The designed face at a character height in pixels.
QFont FaceFont(const QString& face, int pixelHeight);

// The same font naming the installed face that stands in for its designed
// one. Qt looks for fallback faces for every missing name it meets, at some
// milliseconds; drawing with this font skips that. A font whose face has no
// installed stand-in comes back unchanged.
QFont InstalledFont(const QFont& font);

}  // namespace tb
