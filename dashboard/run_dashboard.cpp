// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_dashboard.h"

#include <fcntl.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <cstdlib>
#include <string>

#include "fonts.h"
#include "layout.h"
#include "quit_on_signal.h"
#include "scaled_window.h"
#include "screen_options.h"
#include "store_notice.h"
#include "unit1.h"
#include "unit2.h"

namespace tb {

void PrepareApplication(QApplication& app, const std::string& programName) {
    app.setApplicationName(QString::fromStdString(programName));
    // The charts' axes read their label format ("%g") with a regular
    // expression, the only one the windows use. Compiling it to machine code
    // would map the expression compiler's pages (about 200 KiB) and an
    // executable heap for a match that takes microseconds either way, so it is
    // interpreted; the labels are the same. A value the user set is kept.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    if (QStyle* fusion = QStyleFactory::create("Fusion")) {
        QApplication::setStyle(fusion);
        QApplication::setPalette(fusion->standardPalette());
    }
    InstallFontSubstitutes();
    // Widgets that are given no face (the charts' theme, message boxes) take
    // the windows' default one.
    QApplication::setFont(InstalledFont(FaceFont(QString::fromLatin1(kSansFace), 11)));
}

int RunWindows(const DashboardConfig& config, const ScreenOptions& screen,
               const WindowExtension& extend) {
    QuitOnTerminationSignals();
    const QString title = QString::fromStdString(config.programName);
    ShowStoreNoticesOver(nullptr, title);  // until the window exists
    TForm1 form1(config);
    ShowStoreNoticesOver(&form1, title);
    TForm2 form2(form1.Report(),
                 [&form1](double litres) { form1.Logic().SetPendingRefuel(litres); });
    form2.OnFullTank([&form1] { form1.Logic().SetPendingRefuel(kTankCapacity, true); });
    form1.SetRefuelDialog(&form2);
    // For the benchmarks: the time of every frame painted.
    if (const char* log = std::getenv("TRIPBOARD_FRAME_LOG"); log && *log) {
        form1.Pacer().SetFrameLog(
            ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    const std::unique_ptr<QObject> extension = extend ? extend(form1) : nullptr;
    const auto scaled = ShowMainWindow(form1, screen);
    return QApplication::exec();
}

}  // namespace tb
