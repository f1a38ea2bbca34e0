// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_extras.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <iostream>

#include "alarm_mark.h"
#include "bar.h"
#include "colors.h"
#include "night_palette.h"
#include "text_field.h"
#include "unit1.h"
#include "unit2.h"

namespace tb::extras {

namespace {

// Milliseconds between clock checks, so 30000, or half a minute. A change between day and night
// can show up to that much late; a check that finds no change ends at once in SetNight.
constexpr int kClockCheckMs = 30 * 1000;

// Date, time and offset all come from one reading, so they cannot straddle midnight or a clock
// change. The time becomes minutes since midnight, so 18:45 gives 18 * 60 + 45 = 1125, and Qt's
// offset in seconds becomes minutes, so 7200 gives 120.
LocalMoment SystemNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour() * 60 + t.minute(), now.offsetFromUtc() / 60};
}

// QPalette keeps separate colours for each group. A group left out would keep its old colours and
// show them when the window loses focus or a widget is disabled.
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                            QPalette::Disabled};

}  // namespace

// TroubleCode leaves the switch for the last return, which also gives a result for a value outside
// the enumeration. SetText compares against the FuelLow name to find the tank level.
const char* WindowExtras::FieldOf(Alarm a) {
    switch (a) {
        case Alarm::EngineHot:
            return "Label41";
        case Alarm::TransmissionHot:
            return "Label42";
        case Alarm::FuelLow:
            return "Label89";
        case Alarm::TroubleCode:
            break;
    }
    return "Label20";
}

// The order matters: the day look is saved first, then the relay and the record callback are
// hooked up, and only then may FollowClock repaint. A repaint before the saving would record night
// colours as the day ones.
WindowExtras::WindowExtras(TForm1& form, const Settings& settings, ExtrasSetup setup)
    : form_(form), window_(form), settings_(settings), setup_(std::move(setup)), alarms_(settings) {
    if (!setup_.now) {
        setup_.now = SystemNow;
    }
    if (!setup_.log) {
        setup_.log = &std::cerr;
    }
    dayPalette_ = window_.palette();
    if (QWidget* dialog = form_.RefuelDialog()) {
        dialogPalette_ = dialog->palette();
    }
    // Fixed from here on: the reference NightFill gets for every fill, and the answer WindowColor
    // gives.
    dayWindow_ = dayPalette_.color(QPalette::Active, QPalette::Window);
    for (const ControlRow& r : window_.Layout().controls) {
        if (TextField* f = window_.Field(r.name)) {
            fieldPalettes_[f] = f->palette();
        }
        // A bar's colour as the layout or the logic gave it, until the logic
        // gives another.
        if (Bar* b = window_.BarControl(r.name)) {
            barColors_[r.name] = ToBgr(b->BarColor());
        }
        if (AreaChart* c = window_.Chart(r.name)) {
            charts_[r.name] = ChartLook{c, c->Background(), c->Series()->color(), c->Ink()};
            chartOfSeries_[r.series] = r.name;
        }
    }
    // With the setting off, live_ stays empty, and SetStale then does nothing.
    if (settings_.stale) {
        for (const std::string& name : setup_.liveFields) {
            if (TextField* f = window_.Field(name)) {
                live_.insert(f);
            }
        }
    }
    for (Alarm a : kAlarms) {
        if (alarms_.Enabled(a)) {
            if (TextField* f = window_.Field(FieldOf(a))) {
                // Made in day colours because night_ is still false here; the FollowClock call at
                // the end recolours the marks if it is night. Alarms that are not enabled get no
                // entry in marks_.
                marks_[a] = new AlarmMark(f, MarkColor(false), MarkTint(false));
            }
        }
    }
    form_.Display().SetTarget(this);
    form_.Logic().recordHandled = [this](const ParameterRecord& r) {
        RecordHandled(r.id, r.value);
    };
    if (settings_.night == NightMode::Auto) {
        clock_.setInterval(kClockCheckMs);
        connect(&clock_, &QTimer::timeout, this, &WindowExtras::FollowClock);
        clock_.start();
    }
    // Called in every mode, not just Auto: without the timer, this is the constructor's one chance
    // to apply the palette the settings ask for.
    FollowClock();
}

std::unique_ptr<WindowExtras> WindowExtras::For(TForm1& form, const Settings& settings,
                                                ExtrasSetup setup) {
    if (!DisplayExtrasOn(settings)) {
        return nullptr;
    }
    return std::make_unique<WindowExtras>(form, settings, std::move(setup));
}

// Both hooks are undone before the marks go, since the callback holds this object's address and
// Apply reaches into marks_. The form is used here, so it must outlive this object.
WindowExtras::~WindowExtras() {
    form_.Logic().recordHandled = {};
    form_.Display().SetTarget(nullptr);
    for (const auto& [alarm, mark] : marks_) {
        delete mark;
    }
}

AlarmMark* WindowExtras::Mark(Alarm a) const {
    const auto it = marks_.find(a);
    return it == marks_.end() ? nullptr : it->second;
}

bool WindowExtras::Marked(Alarm a) const {
    const auto it = marks_.find(a);
    return it != marks_.end() && it->second->Raised();
}

void WindowExtras::FollowClock() {
    // In Auto mode this also overrides a SetNight call made from elsewhere, at the next tick at
    // the latest.
    SetNight(NightAt(settings_, setup_.now()));
}

// Takes a day colour and gives the one to draw now. Callers store the day colour and never the
// result, so no colour is translated twice.
QColor WindowExtras::Fill(std::uint32_t bgr) const {
    const QColor day = FromBgr(bgr);
    return night_ ? NightFill(day, dayWindow_) : day;
}

// Everything the palette touches is set again through the widgets' own
// setters: the window first, so the fields inherit from the new one.
void WindowExtras::SetNight(bool night) {
    if (night == night_) {
        return;
    }
    // Set before any repainting, because Fill and Restyle read it.
    night_ = night;
    window_.setPalette(night_ ? NightWindowPalette() : dayPalette_);
    // The refuel dialog opens over the window: dark at night too.
    if (QWidget* dialog = form_.RefuelDialog()) {
        dialog->setPalette(night_ ? NightWindowPalette() : dialogPalette_);
    }
    for (const auto& [field, palette] : fieldPalettes_) {
        Restyle(field);
    }
    for (const auto& [bar, color] : barColors_) {
        // Goes straight to the window: this class's own SetBarColor would store the translated
        // colour as the day one.
        window_.SetBarColor(bar, ToBgr(Fill(color)));
        // The sunken frame too: the night bevels' shades would vanish on the
        // dark window.
        if (Bar* b = window_.BarControl(bar)) {
            QPalette p = b->palette();
            for (auto group : kGroups) {
                p.setColor(group, QPalette::Dark,
                           night_ ? NightBarFrame(false) : dayPalette_.color(group, QPalette::Dark));
                p.setColor(group, QPalette::Light,
                           night_ ? NightBarFrame(true) : dayPalette_.color(group, QPalette::Light));
            }
            b->setPalette(p);
        }
    }
    for (auto& [name, look] : charts_) {
        look.chart->SetBackground(Fill(ToBgr(look.background)));
        look.chart->SetAreaColor(Fill(ToBgr(look.area)));
        if (night_) {
            const QColor lines = NightChartLines();
            look.chart->SetInk(
                {QBrush(NightChartText()), QBrush(NightChartText()), lines, QPen(lines)});
        } else {
            look.chart->SetInk(look.ink);
        }
    }
    for (const auto& [alarm, mark] : marks_) {
        mark->SetColors(MarkColor(night_), MarkTint(night_));
    }
}

// Starts from the saved palette each time, so repeated switches do not build up. The field must
// have an entry in fieldPalettes_, as at() throws otherwise.
void WindowExtras::Restyle(TextField* field) {
    QPalette p = fieldPalettes_.at(field);
    if (night_) {
        for (auto group : kGroups) {
            // Only colours the field set for itself are translated; the rest keep coming from the
            // window's palette.
            if (p.isBrushSet(group, QPalette::WindowText)) {
                p.setColor(group, QPalette::WindowText,
                           NightText(p.color(group, QPalette::WindowText)));
            }
            if (p.isBrushSet(group, QPalette::Window)) {
                p.setColor(group, QPalette::Window,
                           NightFill(p.color(group, QPalette::Window), dayWindow_));
            }
        }
    }
    // Comes last so that grey wins over the text colour in both palettes. Once the link is back,
    // the next Restyle brings the field's own colour back from the saved palette.
    if (stale_ && live_.count(field)) {
        for (auto group : kGroups) {
            p.setColor(group, QPalette::WindowText, StaleText(night_));
        }
    }
    field->setPalette(p);
}

void WindowExtras::SetStale(bool stale) {
    // With no live fields the flag stays false as well, so Stale() does not report a lost link
    // when greying is off.
    if (stale == stale_ || live_.empty()) {
        return;
    }
    stale_ = stale;
    for (TextField* f : live_) {
        Restyle(f);
    }
}

// An empty change means there is nothing to report. Otherwise the message is logged both when an
// alarm is raised and when it clears, but only a raised one sounds.
void WindowExtras::Apply(const std::optional<AlarmChange>& change) {
    if (!change) {
        return;
    }
    if (const auto it = marks_.find(change->alarm); it != marks_.end()) {
        it->second->SetRaised(change->raised);
    }
    *setup_.log << setup_.program << ": " << change->message << std::endl;
    if (change->raised && settings_.alarmSound) {
        Sound();
    }
}

// The sound theme's warning through the desktop's sound server, by its
// player, started and left alone: nothing waits for it. What cannot be
// played is said once.
void WindowExtras::Sound() {
    // A player given through SetSound replaces the checks below as well as paplay.
    if (sound_) {
        sound_();
        return;
    }
    const QString file = QString::fromLatin1(kAlarmSoundFile);
    std::string why;
    if (!QFileInfo(file).isFile()) {
        why = std::string(kAlarmSoundFile) + " is missing (package sound-theme-freedesktop)";
    } else if (!QProcess::startDetached(QStringLiteral("paplay"), {file})) {
        why = "paplay cannot be started (package pulseaudio-utils)";
    }
    // The flag silences only the message. Each later alarm still tries to play, so a sound file
    // installed meanwhile is picked up.
    if (!why.empty() && !soundRefused_) {
        soundRefused_ = true;
        *setup_.log << setup_.program << ": alarm_sound: " << why << "; no sound" << std::endl;
    }
}

void WindowExtras::RecordHandled(std::uint32_t id, std::string_view value) {
    Apply(alarms_.Record(id, value));
}

void WindowExtras::SetText(std::string_view field, std::string_view text) {
    window_.SetText(field, text);
    // The tank level is taken from the text shown in this field, while the other readings reach
    // the alarms through RecordHandled.
    if (field == FieldOf(Alarm::FuelLow)) {
        Apply(alarms_.FuelLevel(text));
    }
}

// The link's state comes before the record's own fields are shown, so a
// record's figures are never drawn grey.
void WindowExtras::LinkStateChanged(bool up) {
    SetStale(!up);
    window_.LinkStateChanged(up);
}

void WindowExtras::SetBarPosition(std::string_view bar, std::int32_t position) {
    window_.SetBarPosition(bar, position);
}

void WindowExtras::SetBarColor(std::string_view bar, std::uint32_t color) {
    // The untranslated colour is kept so that SetNight can work out the bar's colour again at each
    // switch.
    barColors_[std::string(bar)] = color;
    window_.SetBarColor(bar, ToBgr(Fill(color)));
}

void WindowExtras::SetVisible(std::string_view field, bool visible) {
    window_.SetVisible(field, visible);
}

void WindowExtras::ClearSeries(std::string_view series) {
    window_.ClearSeries(series);
}

void WindowExtras::AddSeriesPoint(std::string_view series, double x, double y,
                                  std::uint32_t color) {
    // The chart's area colour follows the latest point's colour, kept as the day value for
    // SetNight. The inner lookup finds its chart because the constructor fills both maps together;
    // a point of an unknown series is just passed on.
    if (const auto it = chartOfSeries_.find(series); it != chartOfSeries_.end()) {
        charts_.find(it->second)->second.area = FromBgr(color);
    }
    window_.AddSeriesPoint(series, x, y, ToBgr(Fill(color)));
}

void WindowExtras::SetChartColor(std::string_view chart, std::uint32_t color) {
    // Remembers the day background before the translated one goes to the window, so returning to
    // day restores what the logic last set.
    if (const auto it = charts_.find(chart); it != charts_.end()) {
        it->second.background = FromBgr(color);
    }
    window_.SetChartColor(chart, ToBgr(Fill(color)));
}

// The logic always sees the day window colour it would see without the extras.
std::uint32_t WindowExtras::WindowColor() {
    return ToBgr(dayWindow_);
}

void WindowExtras::MoveWindow(int left, int top) {
    window_.MoveWindow(left, top);
}

void WindowExtras::SetWindowSize(int width, int height) {
    window_.SetWindowSize(width, height);
}

std::uint32_t WindowExtras::WindowHandle() {
    return window_.WindowHandle();
}

}  // namespace tb::extras
