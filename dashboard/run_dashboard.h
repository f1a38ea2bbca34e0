// The program's frame: the application object, Form1 with its logic (whose
// FormCreate runs before the window is first shown), Form2 hidden, then the
// event loop until the main window is closed or a termination signal comes.
#pragma once

#include "dashboard_config.h"

class QApplication;

namespace tb {

// The look every dashboard window is drawn with: the Fusion style, in which
// bar colours show, and the designed faces mapped to installed ones.
void PrepareApplication(QApplication& app, const std::string& programName);

int RunDashboard(int argc, char** argv, const DashboardConfig& config);

}  // namespace tb
