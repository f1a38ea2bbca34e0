// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "file_bytes.h"

namespace tb::extras {

namespace {

// A larger file is no settings file; it is refused rather than read whole.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can be.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Returns a view into the caller's text, so that text must outlive it. A carriage return is taken
// off the end only, which lets lines ending in CR LF read like the others.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Where a value came from, for the report: "path:line" or "--option".
struct Origin {
    std::string where;
    // Decides in Resolve whether a clear on the wrong side is an error or only a reported, skipped
    // line.
    bool commandLine = false;
};

// One alarm's thresholds as given, resolved into a band once every source has
// been read, since either may come from the file or the command line.
struct BandParts {
    std::optional<double> raise;  // nullopt with raiseSet: "off"
    bool raiseSet = false;
    std::optional<double> clear;
    // Set together with clear and has a meaning only when clear holds a value.
    Origin clearOrigin;
};

// The file and then the command line write into the same Pending, so the later value stands. Alarm
// thresholds wait in the three parts until Resolve turns them into the bands of settings.
struct Pending {
    Settings settings;
    BandParts engine, transmission, fuel;
};

using Apply = std::string (*)(Pending& p, std::string_view value, const Origin& origin);

// The whole text must be one plain decimal number: "12abc", "1e3" and "inf" are refused. A leading
// plus is removed by hand because std::from_chars does not take one; end stays right, as only the
// front moves.
std::optional<double> Number(std::string_view v) {
    double x = 0;
    const char* end = v.data() + v.size();
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
    }
    const auto [ptr, ec] = std::from_chars(v.data(), end, x, std::chars_format::fixed);
    if (v.empty() || ec != std::errc() || ptr != end || !std::isfinite(x)) {
        return std::nullopt;
    }
    return x;
}

// Both bounds are allowed values. An empty result means success, as with the other value readers
// here; on a refusal out is left alone, so an earlier good value survives a later bad one.
std::string NumberIn(std::string_view v, double lo, double hi, std::optional<double>& out) {
    const auto x = Number(v);
    if (!x || *x < lo || *x > hi) {
        std::ostringstream why;
        why << "not a number from " << lo << " to " << hi
            << (v.find(',') != std::string_view::npos ? " (the decimal point is '.')" : "");
        return why.str();
    }
    out = x;
    return {};
}

std::string OnOff(std::string_view v, bool& out) {
    const auto on = SwitchValue(v);
    if (!on) {
        return "not on or off";
    }
    out = *on;
    return {};
}

// Takes one or two characters for the hour and exactly two for the minute. "7:05" has its colon at
// 1 and a size of 4, and gives 7 * 60 + 5 = 425 minutes after midnight; "7:5" is refused by its
// length.
std::string Time(std::string_view v, int& minutes) {
    const std::size_t colon = v.find(':');
    int h = -1, m = -1;
    if (colon != std::string_view::npos && colon >= 1 && colon <= 2 && v.size() == colon + 3) {
        const auto [p1, e1] = std::from_chars(v.data(), v.data() + colon, h);
        const auto [p2, e2] = std::from_chars(v.data() + colon + 1, v.data() + v.size(), m);
        // Each half must be used up to its end, or "1x:30" would pass as one o'clock. Setting h
        // back to -1 lets the range check below refuse it.
        if (e1 != std::errc() || p1 != v.data() + colon || e2 != std::errc() ||
            p2 != v.data() + v.size()) {
            h = -1;
        }
    }
    if (h < 0 || h > 23 || m < 0 || m > 59) {
        return "not a time of day as HH:MM (00:00 to 23:59)";
    }
    minutes = h * 60 + m;
    return {};
}

// "off" empties an earlier threshold, which is how the command line switches off an alarm that the
// file set.
std::string Threshold(std::string_view v, double lo, double hi, BandParts& band) {
    band.raiseSet = true;
    // True only for an off word; a text that is no switch gives nullopt, which is not equal to
    // false. "0" is such a word, so it means off here and not zero degrees or litres, while "1"
    // goes on and is read as a number.
    if (SwitchValue(v) == false) {
        band.raise.reset();
        return {};
    }
    std::optional<double> x;
    std::string why = NumberIn(v, lo, hi, x);
    if (!why.empty()) {
        return why + ", or off";
    }
    band.raise = x;
    return {};
}

// The value and its origin are replaced together, so a complaint in Resolve names the source that
// won. Whether it lies on the right side of the alarm can't be judged here, since the threshold
// may still change.
std::string Clear(std::string_view v, double lo, double hi, BandParts& band, const Origin& o) {
    std::optional<double> x;
    std::string why = NumberIn(v, lo, hi, x);
    if (why.empty()) {
        band.clear = x;
        band.clearOrigin = o;
    }
    return why;
}

// The same limits hold for an alarm and its clear value.
constexpr double kTemperatureLow = -40, kTemperatureHigh = 250;  // °C
constexpr double kFuelHigh = 1000;                               // litres

// One row serves the settings file, the command line and the help text, so a new setting needs its
// row here and a field to write to.
struct Entry {
    const char* section;
    const char* key;
    // Must hold two blanks in a row between the value and the description, because HelpLine splits
    // there.
    const char* help;  // for --help: the value and what it does
    // Returns an empty string when the value was taken, otherwise the reason, which the caller
    // puts behind the place it came from.
    Apply apply;
};

// The array size must match the number of rows: too few rows would leave entries with null names
// that the lookups then compare. A key must be unique across the sections, since options and keys
// above any header are found by the key alone. The order of the rows is the order in the help.
const std::array<Entry, 17> kEntries = {{
    {"screen", "fit", "on|off  scale the designed window to fit the screen",
     [](Pending& p, std::string_view v, const Origin&) { return OnOff(v, p.settings.fit); }},
    {"screen", "kiosk", "on|off  full screen, scaled to fit",
     [](Pending& p, std::string_view v, const Origin&) { return OnOff(v, p.settings.kiosk); }},
    {"screen", "scale", "F|off  draw the window at scale F",
     [](Pending& p, std::string_view v, const Origin&) -> std::string {
         // As with the thresholds, "0" counts as off, while "1" is the scale 1.
         if (SwitchValue(v) == false) {
             p.settings.scale.reset();
             return {};
         }
         return NumberIn(v, 0.25, 4, p.settings.scale);
     }},
    {"display", "night", "off|on|auto  the night palette; auto follows sunset and sunrise",
     [](Pending& p, std::string_view v, const Origin&) -> std::string {
         const std::string s = Lower(v);
         if (s == "off" || s == "on" || s == "auto") {
             p.settings.night = s == "off"  ? NightMode::Off
                                : s == "on" ? NightMode::On
                                            : NightMode::Auto;
             return {};
         }
         return "not off, on or auto";
     }},
    {"display", "latitude", "DEGREES  north positive, for night = auto",
     [](Pending& p, std::string_view v, const Origin&) {
         return NumberIn(v, -90, 90, p.settings.latitude);
     }},
    {"display", "longitude", "DEGREES  east positive, for night = auto",
     [](Pending& p, std::string_view v, const Origin&) {
         return NumberIn(v, -180, 180, p.settings.longitude);
     }},
    {"display", "night_starts", "HH:MM  night = auto without a position: night from (21:00)",
     [](Pending& p, std::string_view v, const Origin&) { return Time(v, p.settings.nightStarts); }},
    {"display", "night_ends", "HH:MM  ... until (07:00)",
     [](Pending& p, std::string_view v, const Origin&) { return Time(v, p.settings.nightEnds); }},
    {"display", "stale", "on|off  grey the live figures while the link is lost",
     [](Pending& p, std::string_view v, const Origin&) { return OnOff(v, p.settings.stale); }},
    {"alarms", "engine_hot", "C|off  engine temperature alarm at or above C",
     [](Pending& p, std::string_view v, const Origin&) {
         return Threshold(v, kTemperatureLow, kTemperatureHigh, p.engine);
     }},
    {"alarms", "engine_hot_clear", "C  ... cleared below C (5 under the alarm)",
     [](Pending& p, std::string_view v, const Origin& o) {
         return Clear(v, kTemperatureLow, kTemperatureHigh, p.engine, o);
     }},
    {"alarms", "transmission_hot", "C|off  transmission temperature alarm at or above C",
     [](Pending& p, std::string_view v, const Origin&) {
         return Threshold(v, kTemperatureLow, kTemperatureHigh, p.transmission);
     }},
    {"alarms", "transmission_hot_clear", "C  ... cleared below C (5 under the alarm)",
     [](Pending& p, std::string_view v, const Origin& o) {
         return Clear(v, kTemperatureLow, kTemperatureHigh, p.transmission, o);
     }},
    {"alarms", "fuel_low", "LITRES|off  tank level alarm below LITRES",
     [](Pending& p, std::string_view v, const Origin&) {
         return Threshold(v, 0, kFuelHigh, p.fuel);
     }},
    {"alarms", "fuel_low_clear", "LITRES  ... cleared above LITRES (2 over the alarm)",
     [](Pending& p, std::string_view v, const Origin& o) {
         return Clear(v, 0, kFuelHigh, p.fuel, o);
     }},
    {"alarms", "trouble_code", "on|off  alarm when a new trouble code is stored",
     [](Pending& p, std::string_view v, const Origin&) {
         return OnOff(v, p.settings.troubleCode);
     }},
    {"alarms", "alarm_sound", "on|off  a short sound when an alarm is raised (paplay)",
     [](Pending& p, std::string_view v, const Origin&) {
         return OnOff(v, p.settings.alarmSound);
     }},
}};

// The option is derived from the key, so night_starts in the file is --night-starts on the command
// line.
std::string OptionName(const Entry& e) {
    std::string name = std::string("--") + e.key;
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// The comparison is exact; ReadFile lowers both names first. The pointer leads into the constant
// table and stays valid.
const Entry* FindInFile(std::string_view section, std::string_view key) {
    for (const Entry& e : kEntries) {
        // Keys before any section header are taken by their name alone.
        if (key == e.key && (section.empty() || section == e.section)) {
            return &e;
        }
    }
    return nullptr;
}

// A key of one of the other parts' sections, by its section and key.
const SettingsSection::Key* FindSectionKey(const SettingsSection& s, std::string_view key) {
    for (const SettingsSection::Key& k : s.Keys()) {
        if (k.key == key) {
            return &k;
        }
    }
    return nullptr;
}

// Null tells ReadFile that the section is not one of the other parts', and the line goes on to
// kEntries.
SettingsSection* FindSection(const std::vector<SettingsSection*>& sections,
                             std::string_view name) {
    for (SettingsSection* s : sections) {
        if (s->Name() == name) {
            return s;
        }
    }
    return nullptr;
}

// What a report repeats of a value: nothing of a secret one.
std::string Shown(std::string_view key, std::string_view value, bool secret) {
    return std::string(key) + (secret ? " = ..." : " = " + std::string(value));
}

// Expects the name with its dashes and without "=value".
const Entry* FindOption(std::string_view option) {
    for (const Entry& e : kEntries) {
        if (option == OptionName(e)) {
            return &e;
        }
    }
    return nullptr;
}

// A value ends before a comment that follows a blank; one pair of double
// quotes around it is taken off.
std::string_view ValueOf(std::string_view raw) {
    // Starts at 1 because a comment sign counts only after a blank: "on # note" becomes "on",
    // while a '#' directly after the equals sign belongs to the value. The cut is made before the
    // quotes are looked at, so quotes do not shield a blank followed by '#'.
    for (std::size_t i = 1; i < raw.size(); ++i) {
        if ((raw[i] == '#' || raw[i] == ';') && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
            raw = raw.substr(0, i);
            break;
        }
    }
    raw = Trim(raw);
    // The size check keeps a lone quote from being taken for both the opening and the closing one.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        raw = raw.substr(1, raw.size() - 2);
    }
    return raw;
}

// Opens the settings file without blocking (a FIFO or device at its name
// never holds the program up) and takes it only when it is a regular file of
// the user's that nobody else may write. Nothing when there is no such file;
// why, when a file is there and refused.
std::optional<std::string> ReadSettingsBytes(const std::string& path, std::string& why) {
    why.clear();
    OwnFile file = ReadOwnFile(path, S_IWGRP | S_IWOTH, kMaxFileBytes);
    switch (file.problem) {
        case OwnFile::Problem::kNone:
            return std::move(file.bytes);
        case OwnFile::Problem::kMissing:
            // why stays empty here, which is how ReadFile tells a missing file from a refused one.
            break;
        case OwnFile::Problem::kCannotRead:
            why = "cannot be read (" + file.error + ")";
            break;
        case OwnFile::Problem::kNotRegular:
            why = "is not a regular file";
            break;
        case OwnFile::Problem::kOtherOwner:
            why = "belongs to another user";
            break;
        case OwnFile::Problem::kOpenMode:
            why = "may be written by group or others (chmod go-w it)";
            break;
        case OwnFile::Problem::kTooLarge:
            why = "is larger than " + std::to_string(kMaxFileBytes / 1024) +
                  " KiB, so not a settings file";
            break;
    }
    return std::nullopt;
}

// Reads the settings file. A missing file is the plain dashboard, unless it
// was named on the command line (required): then, like a file that is there
// but refused, it is an error.
void ReadFile(const std::string& path, bool required, Pending& p,
              const std::vector<SettingsSection*>& sections, std::ostream& report,
              std::vector<std::string>& errors) {
    std::string why;
    const std::optional<std::string> bytes = ReadSettingsBytes(path, why);
    // A missing file at the default path passes without a word, and a refused one there is only
    // reported. A file named on the command line becomes an error in both cases.
    if (!bytes) {
        if (why.empty() && required)
            errors.push_back(path + ": no such settings file");
        else if (!why.empty() && required)
            errors.push_back(path + ": " + why);
        else if (!why.empty())
            report << path << ": " << why << "; no settings taken from it\n";
        return;
    }
    // The line, key and value views below lead into these bytes, which have to stay unchanged
    // while the loop runs.
    const std::string& text = *bytes;
    // Where each key was set, so a second setting of it is said with both lines.
    std::map<std::pair<std::string, std::string>, std::size_t> setOn;
    std::string where;
    std::size_t lineNo = 0;
    // Called only after a value was accepted, so a refused line does not count as a setting. By
    // then the later value is already in place; this only reports the repeat.
    const auto SetOn = [&](const std::string& inSection, const std::string& key) {
        const auto [first, fresh] = setOn.try_emplace({inSection, key}, lineNo);
        if (!fresh) {
            report << where << ": " << key << " is set again (first on line " << first->second
                   << "); this later line is taken\n";
            first->second = lineNo;
        }
    };
    // Empty means that no header has been seen yet, or that the last one was [general].
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        // A last line without a newline is still read: the length is then npos, which takes the
        // rest of the text.
        const std::string_view line =
            Trim(std::string_view(text).substr(pos, nl == std::string::npos ? nl : nl - pos));
        pos = nl == std::string::npos ? text.size() : nl + 1;
        // Counted before blank lines and comments are skipped, so reported numbers match those of
        // an editor.
        ++lineNo;
        const Origin origin{path + ":" + std::to_string(lineNo), false};
        where = origin.where;
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                report << origin.where << ": " << line << ": a section header ends in ']'\n";
                // A name that fits none of the table's sections, so the settings under the broken
                // header are not credited to the section before it. They are passed over without
                // further reports until the next header.
                section = "?";
                continue;
            }
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            if (section == "general") {
                // Treats keys under [general] like those above any header: they are found by name
                // alone.
                section.clear();
            } else if (section != "screen" && section != "display" && section != "alarms" &&
                       !FindSection(sections, section)) {
                report << origin.where << ": [" << section
                       << "]: unknown section; its settings are ignored\n";
            }
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            report << origin.where << ": " << line << ": not a setting (key = value); ignored\n";
            continue;
        }
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string_view value = ValueOf(line.substr(eq + 1));
        // The other parts' sections are asked first, and their keys never reach kEntries.
        if (SettingsSection* other = FindSection(sections, section)) {
            const SettingsSection::Key* k = FindSectionKey(*other, key);
            if (!k) {
                report << origin.where << ": " << key << ": unknown setting; ignored\n";
                continue;
            }
            // The last argument is false for a value from the file and true for one from the
            // command line, as in LoadSettings.
            const std::string why = other->Take(key, value, false);
            if (!why.empty()) {
                report << origin.where << ": " << Shown(key, value, k->secret) << ": " << why
                       << "; ignored\n";
                continue;
            }
            SetOn(section, key);
            continue;
        }
        const Entry* e = FindInFile(section, key);
        if (!e) {
            // Under an unknown section nothing is said for each key, because the header has
            // already been reported.
            if (section == "screen" || section == "display" || section == "alarms" ||
                section.empty()) {
                report << origin.where << ": " << key << ": unknown setting; ignored\n";
            }
            continue;
        }
        const std::string why = e->apply(p, value, origin);
        if (!why.empty()) {
            report << origin.where << ": " << Shown(key, value, false) << ": " << why
                   << "; ignored\n";
            continue;
        }
        // Uses the section of the table and not the one read, so "fit" above any header and "fit"
        // under [screen] count as the same key.
        SetOn(e->section, key);
    }
}

// raise and clear into a band: a missing clear, or one on the wrong side of
// the alarm, takes the default gap.
std::optional<Band> Resolve(const BandParts& parts, bool high, double gap, const char* key,
                            std::ostream& report, std::vector<std::string>& errors) {
    // With the alarm off or never set, its clear value is dropped without being checked.
    if (!parts.raise) {
        return std::nullopt;
    }
    // Starts with the default gap: engine_hot = 110 gives a clear of 105, and fuel_low = 5 gives
    // 7.
    Band band{*parts.raise, high ? *parts.raise - gap : *parts.raise + gap};
    if (parts.clear) {
        // Equal values count as wrong too. Without a gap between them, a reading that wavers
        // around the limit would raise and clear the alarm over and over.
        const bool wrongSide = high ? *parts.clear >= *parts.raise : *parts.clear <= *parts.raise;
        if (!wrongSide) {
            band.clear = *parts.clear;
        } else {
            std::ostringstream msg;
            msg << parts.clearOrigin.where << ": " << key << "_clear = " << *parts.clear
                << ": must be " << (high ? "below" : "above") << " " << key << " (" << *parts.raise
                << ")";
            // A wrong value on the command line is an error, one in the file is only reported. The
            // band keeps the default gap either way.
            if (parts.clearOrigin.commandLine) {
                errors.push_back(msg.str());
            } else {
                report << msg.str() << "; ignored\n";
            }
        }
    }
    return band;
}

}  // namespace

// Has three outcomes: on, off, or nullopt for any other text, which lets Threshold and the scale
// setting try the text as a number next. Letter case does not matter.
std::optional<bool> SwitchValue(std::string_view v) {
    const std::string s = Lower(v);
    if (s == "on" || s == "yes" || s == "true" || s == "1") {
        return true;
    }
    if (s == "off" || s == "no" || s == "false" || s == "0") {
        return false;
    }
    return std::nullopt;
}

// A band counts by being there, whatever its numbers. The alarm sound, the position and the night
// hours do not count, as they only refine something else.
bool DisplayExtrasOn(const Settings& s) {
    return s.night != NightMode::Off || s.stale || s.engineHot || s.transmissionHot ||
           s.fuelLow || s.troubleCode;
}

std::string DefaultSettingsPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over for HOME, so the path does not depend on the
    // working directory. With HOME missing too, the path starts at "/.config".
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/tripboard/tripboard.conf";
}

// Works in three steps: it sorts the arguments without applying any, reads the file, then applies
// the command line over it. The file has to wait because --config may stand anywhere, and the
// command line must come after it to win. Bands are resolved last, when both sources are in. args
// comes back with only what was not recognised here.
Loaded LoadSettings(std::vector<std::string>& args, std::ostream& report,
                    const std::string& defaultPath, const std::vector<SettingsSection*>& sections) {
    Loaded loaded;
    std::optional<std::string> configPath;
    // Kept in the order given, so the last of a repeated option wins.
    std::vector<std::pair<const Entry*, std::string>> assignments;
    struct SectionValue {
        SettingsSection* section;
        const SettingsSection::Key* key;
        std::string value;
    };
    std::vector<SectionValue> sectionValues;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The program's name stays in front, and arguments with a single dash, such as -platform
        // and its value, are left for the toolkit.
        if (i == 0 || !arg.starts_with("--")) {
            rest.push_back(arg);
            continue;
        }
        if (arg == "--help") {
            // Only noted, so the remaining arguments and the file are still gone through.
            loaded.help = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        // Without an equals sign eq is npos and the name is the whole argument.
        const std::string name = arg.substr(0, eq);
        const Entry* e = FindOption(name);
        SettingsSection* other = nullptr;
        const SettingsSection::Key* otherKey = nullptr;
        for (SettingsSection* s : sections) {
            for (const SettingsSection::Key& k : s->Keys()) {
                if (k.option == name) {
                    other = s;
                    otherKey = &k;
                }
            }
        }
        if (!e && !otherKey && name != "--config") {
            rest.push_back(arg);  // the toolkit's, or unknown: the caller decides
            continue;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, which lets "--latitude -33.9"
            // work. It also means that "--night --stale" reads "--stale" as the value of --night.
            // Moving i on keeps it from being read again as an option.
            value = args[++i];
        } else {
            loaded.errors.push_back(name + " needs a value");
            continue;
        }
        if (e) {
            assignments.emplace_back(e, value);
        } else if (otherKey) {
            sectionValues.push_back({other, otherKey, value});
        } else {
            configPath = value;
        }
    }
    // Only after the loop, which still reads args by reference.
    args = rest;

    Pending p;
    // has_value tells ReadFile that the file was named by the user, and so must exist and be
    // usable.
    ReadFile(configPath.value_or(defaultPath), configPath.has_value(), p, sections, report,
             loaded.errors);
    for (const auto& [e, value] : assignments) {
        const Origin origin{OptionName(*e), true};
        const std::string why = e->apply(p, value, origin);
        if (!why.empty()) {
            // Unlike a bad line of the file, this goes into errors, and RunWithSettings then
            // refuses to start.
            loaded.errors.push_back(origin.where + "=" + value + ": " + why);
        }
    }
    for (const SectionValue& v : sectionValues) {
        const std::string why = v.section->Take(v.key->key, v.value, true);
        if (!why.empty()) {
            // For a secret key the report names the option but leaves out the value, so it does
            // not end up on the terminal.
            loaded.errors.push_back(v.key->secret ? v.key->option + ": " + why
                                                  : v.key->option + "=" + v.value + ": " + why);
        }
    }
    // The gaps are 5 degrees for the temperatures and 2 litres for the tank, the figures the help
    // texts in kEntries give; change them together.
    p.settings.engineHot = Resolve(p.engine, true, 5, "engine_hot", report, loaded.errors);
    p.settings.transmissionHot =
        Resolve(p.transmission, true, 5, "transmission_hot", report, loaded.errors);
    p.settings.fuelLow = Resolve(p.fuel, false, 2, "fuel_low", report, loaded.errors);
    loaded.settings = p.settings;
    return loaded;
}

namespace {

// "  --option=VALUE   what it does", the texts starting in one column.
void HelpLine(std::ostream& out, const std::string& option, std::string_view help) {
    // Splits the help at its first double blank: "on|off  grey the live figures" gives the value
    // "on|off" and the text after it.
    const std::size_t gap = help.find("  ");
    const std::string left = option + "=" + std::string(help.substr(0, gap));
    // Pads to 27 characters behind the two of indent: "--stale=on|off" has 14 and gets 13 blanks.
    // A longer option gets a single blank, and its text starts further right.
    out << "  " << left << std::string(left.size() < 27 ? 27 - left.size() : 1, ' ')
        << help.substr(gap + 2) << "\n";
}

}  // namespace

std::string OptionsHelp(const SettingsSection& section) {
    std::ostringstream out;
    for (const SettingsSection::Key& k : section.Keys()) {
        // A key with an empty help text can be used but is not listed.
        if (!k.help.empty()) {
            HelpLine(out, k.option, k.help);
        }
    }
    return out.str();
}

std::string OptionsHelp() {
    std::ostringstream out;
    // Padded by hand to the column HelpLine uses, since --config has no row in the table.
    out << "  --config=FILE              the settings file, instead of\n"
        << "                             $XDG_CONFIG_HOME/tripboard/tripboard.conf\n";
    for (const Entry& e : kEntries) {
        // Left out here because Usage prints the screen options in a part of their own.
        if (std::string_view(e.section) == "screen") {
            continue;
        }
        HelpLine(out, OptionName(e), e.help);
    }
    return out.str();
}

}  // namespace tb::extras
