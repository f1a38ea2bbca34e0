// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-log's texts in the driver's language: every text of the report
// is written in English as Texts::tr("...") and translated through Qt's
// translation files (translations/tripboard-log_<language>.ts, built to .qm).
// The language is the locale's (LC_ALL, LC_MESSAGES, LANG, the first set):
// Russian or English, English for any other.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

namespace tb::logreport {

class Texts {
    Q_DECLARE_TR_FUNCTIONS(Texts)
};

// The text as UTF-8.
inline std::string U8(const QString& text) {
    return text.toStdString();
}

// A UTF-8 text for a translated one's arguments.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// "ru" or "en" for the locale of the environment.
std::string LocaleLanguage();

// Installs the translation of the locale's language (the English one gives
// the English plural forms), looked for in extraFolder when given, beside the
// program (translations/, as in the build tree) and in the installed
// ../share/tripboard/translations; needs the application object. False when
// its file is not found: then the texts are the English of the source.
bool InstallTranslation(const QString& extraFolder = {});

}  // namespace tb::logreport
