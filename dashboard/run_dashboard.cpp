#include "run_dashboard.h"

#include <fcntl.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <cstdlib>

#include "fonts.h"
#include "layout.h"
#include "quit_on_signal.h"
#include "unit1.h"
#include "unit2.h"

namespace tb {

void PrepareApplication(QApplication& app, const std::string& programName) {
    app.setApplicationName(QString::fromStdString(programName));
    if (QStyle* fusion = QStyleFactory::create("Fusion")) {
        QApplication::setStyle(fusion);
        QApplication::setPalette(fusion->standardPalette());
    }
    InstallFontSubstitutes();
    // Widgets that are given no face (the charts' theme, message boxes) take
    // the windows' default one.
    QApplication::setFont(InstalledFont(FaceFont(QString::fromLatin1(kSansFace), 11)));
}

int RunDashboard(int argc, char** argv, const DashboardConfig& config) {
    QApplication app(argc, argv);
    PrepareApplication(app, config.programName);
    QuitOnTerminationSignals();
    TForm1 form1(config);
    TForm2 form2(form1.Report(),
                 [&form1](double litres) { form1.Logic().SetPendingRefuel(litres); });
    form2.OnFullTank([&form1] { form1.Logic().SetPendingRefuel(kTankCapacity, true); });
    form1.SetRefuelDialog(&form2);
    // For the benchmarks: the time of every frame painted.
    if (const char* log = std::getenv("TRIPBOARD_FRAME_LOG"); log && *log) {
        form1.Pacer().SetFrameLog(
            ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    form1.show();
    return app.exec();
}

}  // namespace tb
