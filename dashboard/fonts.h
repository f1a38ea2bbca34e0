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

}  // namespace tb
