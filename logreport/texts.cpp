// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts.h"

#include <QDir>
#include <QTranslator>
#include <cstdlib>

namespace tb::logreport {

// Chooses the report's language from the environment and loads the Qt translation for it from the
// first folder that has one. The first variable that is set and not empty decides alone: LC_ALL=C
// with LANG=ru_RU.UTF-8 gives "en".
std::string LocaleLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            const std::string locale = value;
            return locale.rfind("ru", 0) == 0 ? "ru" : "en";
        }
    }
    return "en";
}

bool InstallTranslation(const QString& extraFolder) {
    const std::string language = LocaleLanguage();
    // Static because Qt keeps only a pointer to an installed translator, which must outlive this
    // call.
    static QTranslator translator;
    const QString name = QStringLiteral("tripboard-log_") + QString::fromStdString(language);
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& folder :
         {extraFolder, here + QStringLiteral("/translations"),
          QDir::cleanPath(here + QStringLiteral("/../share/tripboard/translations"))}) {
        if (!folder.isEmpty() && translator.load(name, folder)) {
            return QCoreApplication::installTranslator(&translator);
        }
    }
    return false;
}

}  // namespace tb::logreport
