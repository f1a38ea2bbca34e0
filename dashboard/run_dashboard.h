// SPDX-License-Identifier: GPL-3.0-or-later
// The program's frame: the application object, Form1 with its logic (whose
// FormCreate runs before the window is first shown), Form2 hidden, then the
// event loop until the main window is closed or a termination signal comes.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "dashboard_config.h"
#include "screen_options.h"

class QApplication;

namespace tb {

class TForm1;

// The look every dashboard window is drawn with: the Fusion style, in which
// bar colours show, and the designed faces mapped to installed ones.
void PrepareApplication(QApplication& app, const std::string& programName);

// The windows and the event loop in an application the caller has made and
// prepared, the main window shown as the screen options ask. extend, when
// given, sees the main window before it is shown; what it returns lives until
// just before the window goes.
using WindowExtension = std::function<std::unique_ptr<QObject>(TForm1&)>;
int RunWindows(const DashboardConfig& config, const ScreenOptions& screen,
               const WindowExtension& extend = {});

}  // namespace tb
