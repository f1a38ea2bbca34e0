// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_with_settings.h"

#include <QApplication>
#include <iostream>
#include <memory>

#include "logbook_file.h"
#include "publish_settings.h"
#include "run_dashboard.h"
#include "screen_options.h"
#include "settings.h"
#include "single_instance.h"
#include "start_up.h"
#include "trip_store.h"
#include "unit1.h"
#include "window_extras.h"
#include "window_publisher.h"

namespace tb::extras {

namespace {

// Starts a dashboard from its command line and settings and runs its windows until they end.
// RunWithSettings passes one argument list through several stages, each working on what the stage
// before left, and whatever nobody knows is refused with status 2. Help and option errors are
// dealt with before QApplication opens the display, and the store is claimed before a window
// exists.
std::string Usage(const std::string& program) {
    return "Usage: " + program +
           " [options]\n"
           "\n"
           "The trip computer dashboard. It talks to the telemetry server \"Tarmolink\"\n"
           "(tarmolink-obd or tarmolink-sim) and keeps its trips in\n"
           "$XDG_DATA_HOME/tripboard/rashod.ini.\n"
           "\n"
           "Screen:\n" +
           ScreenOptionsHelp() +
           "\n"
           "Night palette, alarms and the lost link (all off unless set):\n" +
           OptionsHelp() +
           "\n"
           "Publishing to an MQTT broker (off unless a broker is named):\n" +
           OptionsHelp(publish::PublishSection()) +
           "\n"
           "One dashboard per store:\n" +
           ShareStoreHelp() +
           "\n"
           "  --help                     this text\n"
           "\n"
           "Each option overrides the same setting of the settings file, whose lines\n"
           "are 'key = value' under [screen], [display] and [alarms] (fit, night,\n"
           "engine_hot, ...; --fit=off undoes the file's fit = on). A line of the file\n"
           "that cannot be used is reported once and skipped; see settings.md in\n"
           "/usr/share/doc/tripboard (docs/ in the source tree).\n"
           "The toolkit's own options (-platform offscreen, ...) are taken too.\n"
           "\n" +
           ExitStatusHelp();
}

void SayErrors(const std::string& program, const std::vector<std::string>& errors) {
    for (const std::string& e : errors) {
        std::cerr << program << ": " << e << "\n";
    }
    std::cerr << "See '" << program << " --help'.\n";
}

}  // namespace

// The switches are joined with "or", so either side can turn one on, and fit is worked out last
// because it depends on the final kiosk. With kiosk on in the settings and nothing given, both
// kiosk and fit come out true. The scale of the settings counts only when none was given.
ScreenOptions ScreenFrom(const ScreenOptions& given, const Settings& s) {
    ScreenOptions screen = given;
    screen.kiosk = given.kiosk || s.kiosk;
    screen.fit = given.fit || s.fit || screen.kiosk;
    if (!screen.scale) {
        screen.scale = s.scale;
    }
    return screen;
}

int RunWithSettings(int argc, char** argv, const DashboardConfig& config,
                    const std::vector<std::string>& liveFields) {
    const std::string& program = config.programName;
    std::vector<std::string> args(argv, argv + argc);
    std::string error;
    const bool shareStore = TakeShareStoreOption(args);
    const auto given = TakeScreenOptions(args, &error);
    if (!given) {
        SayErrors(program, {error});
        return 2;
    }
    publish::PublishSection publish;  // [publish] and --mqtt...
    const Loaded loaded = LoadSettings(args, std::cerr, DefaultSettingsPath(), {&publish});
    // Asked before the load errors are looked at, so --help beside a bad alarm value still prints
    // the text and returns 0.
    if (given->help || loaded.help) {
        std::cout << Usage(program);
        return 0;
    }
    if (!loaded.errors.empty()) {
        SayErrors(program, loaded.errors);
        return 2;
    }
    // The toolkit takes its own options from what is left; anything else is
    // said before the display is opened, so a typo is never lost in a
    // display's failure.
    if (const auto unknown = FirstUnknownOption(args)) {
        SayErrors(program, {"unknown option '" + *unknown + "'"});
        return 2;
    }
    // These pointers lead into the strings of args, so args must not change from here on.
    // QApplication keeps using the count and the array for its whole life; both are declared
    // before it and so outlive it.
    std::vector<char*> rest;
    for (std::string& a : args) {
        rest.push_back(a.data());
    }
    // Counted before the closing null pointer is added, which is no argument.
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    GuardDisplayOpening(program);
    QApplication app(restCount, rest.data());
    EndDisplayGuard();
    // QApplication removes the options it knows; what remains after the program's name was
    // understood by nobody.
    const QStringList unknown = QCoreApplication::arguments().mid(1);
    if (!unknown.isEmpty()) {
        SayErrors(program, {"unknown option '" + unknown.front().toStdString() + "'"});
        return 2;
    }
    PrepareApplication(app, program);
    const std::string storePath = config.storePath.empty() ? DefaultStorePath() : config.storePath;
    // Before any window connects: a store another dashboard keeps is not counted twice.
    SingleDashboard single(storePath, program, shareStore);
    if (!single.Starts()) {
        return single.Decline();
    }
    const Settings settings = loaded.settings;
    // The callback borrows locals by reference, so they have to last until RunWindows returns. The
    // same storePath serves the single-dashboard check and the logbook, which ties both to one
    // store.
    return RunWindows(config, ScreenFrom(*given, settings), [&](TForm1& form) {
        single.BringToFrontOnAsk(form);
        return publish::WithPublishing(
            WindowExtras::For(form, settings, ExtrasSetup{program, liveFields, {}, {}}), form,
            publish.Settings(), program, logbook::LogbookPathFor(storePath));
    });
}

}  // namespace tb::extras
