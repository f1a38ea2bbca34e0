// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's own settings beside the core: the screen it is shown on, the
// night palette, the alarm thresholds and the greying of live fields while the
// link is lost. They come
// from tripboard.conf and from the command line, which overrides the file;
// every setting is off by default, so no file means the plain dashboard.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tb::extras {

enum class NightMode { Off, On, Auto };

// An alarm with hysteresis: raised when the reading reaches `raise`, cleared
// when it has come back past `clear`. For a "high" alarm clear < raise and the
// alarm is up from reading >= raise until reading < clear; for a "low" one
// clear > raise and it is up from reading < raise until reading > clear.
struct Band {
    double raise = 0;
    double clear = 0;
};

struct Settings {
    // The window on another screen; the command line's --fit, --kiosk and
    // --scale F (taken by the dashboard's screen options) count over these.
    bool fit = false;
    bool kiosk = false;
    std::optional<double> scale;

    NightMode night = NightMode::Off;
    // Position for the sun times of night = auto; without it the fixed hours.
    std::optional<double> latitude;   // degrees, north positive
    std::optional<double> longitude;  // degrees, east positive
    int nightStarts = 21 * 60;        // minutes after local midnight
    int nightEnds = 7 * 60;
    bool stale = false;

    std::optional<Band> engineHot;        // °C
    std::optional<Band> transmissionHot;  // °C
    std::optional<Band> fuelLow;          // litres
    bool troubleCode = false;
    // A short sound through the desktop's sound server when an alarm is
    // raised; alone it asks for nothing on the window.
    bool alarmSound = false;
};

// Whether any setting asks for something on the window's display: the night
// palette, the greying of live figures or an alarm. With none, the window is
// the plain dashboard's and nothing needs to stand in its display path. The
// screen settings do not count: they place the window and never touch it.
bool DisplayExtrasOn(const Settings& s);

// A part of the program beside these settings that keeps its own in a
// section of the same file ([publish]) and takes options of its own: the
// file's checks, comments, quotes and reports are shared, the keys and their
// values are the section's. Its lines are taken only under its header.
class SettingsSection {
  public:
    struct Key {
        std::string key;     // in the file: "password_file"
        std::string option;  // on the command line: "--mqtt-password-file"
        std::string help;    // for --help: "FILE  the file of the password"
        // A value never repeated in a report (a password given where it is
        // not taken).
        bool secret = false;
    };
    virtual ~SettingsSection() = default;
    virtual std::string_view Name() const = 0;  // "publish"
    virtual const std::vector<Key>& Keys() const = 0;
    // Takes a value: why it cannot be used, empty when taken. The command
    // line's values come after the file's and count over them.
    virtual std::string Take(std::string_view key, std::string_view value, bool commandLine) = 0;
};

// The file's words for a switch: on, yes, true, 1 and off, no, false, 0, in
// any case; nothing for another word.
std::optional<bool> SwitchValue(std::string_view value);

// $XDG_CONFIG_HOME/tripboard/tripboard.conf, ~/.config/... without it.
std::string DefaultSettingsPath();

// Defaults, then the settings file, then the command line. The program's own
// options are taken out of args (args[0] is the program); what is left is for
// the toolkit. A problem of the file is reported to `report` once, with the
// file and line, and skipped, the rest of the file still counting; a problem
// of the command line is returned in errors and should end the program before
// a window opens.
struct Loaded {
    Settings settings;
    bool help = false;
    std::vector<std::string> errors;
};
// The sections' lines and options go to them the same way.
Loaded LoadSettings(std::vector<std::string>& args, std::ostream& report,
                    const std::string& defaultPath = DefaultSettingsPath(),
                    const std::vector<SettingsSection*>& sections = {});

// The options' lines for --help (the screen options are listed by the
// dashboard's own help).
std::string OptionsHelp();
// The same lines for a section's options.
std::string OptionsHelp(const SettingsSection& section);

}  // namespace tb::extras
