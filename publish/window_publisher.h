// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing beside a live main window: every live interval the window's
// figures are taken (on the window's thread, a few dozen texts copied) and
// handed to the publishing client's own thread, which loads the MQTT module,
// connects and sends. With no broker named nothing of this exists: no
// module loaded, no thread, no timer.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "live_sample.h"
#include "publish_settings.h"

namespace tb {
class TForm1;
}

namespace tb::publish {

// The figures the window shows now.
LiveSample SampleWindow(TForm1& form);

// Where the programs look for the module: beside the program (the build
// tree), then ../lib/tripboard/ from it (installed).
std::vector<std::string> ModulePaths();

// The window's extras with publishing beside them: `extras` itself when no
// broker is named, else an object that owns them and publishes until it goes.
std::unique_ptr<QObject> WithPublishing(std::unique_ptr<QObject> extras, TForm1& form,
                                        const PublishSettings& settings,
                                        const std::string& program,
                                        const std::string& logbookPath);

}  // namespace tb::publish
