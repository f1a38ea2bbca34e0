// SPDX-License-Identifier: GPL-3.0-or-later
// The extras on the real windows of both builds, offscreen, with readings
// given through the logic's dispatch: the plain window's pixels when every
// option is off, the greyed live fields while the link is lost, the alarm
// marks, and the night palette's legibility measured on screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAreaSeries>
#include <QDir>
#include <QImage>
#include <QLineSeries>
#include <QMessageBox>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "alarm_mark.h"
#include "area_chart.h"
#include "bar.h"
#include "bevel.h"
#include "cp1251.h"
#include "fake_clock.h"
#include "layout_two_trip.h"
#include "live_fields.h"
#include "night_palette.h"
#include "parameter_record.h"
#include "qt_app.h"
#include "scaled_window.h"
#include "temp_dir.h"
#include "text_field.h"
#include "text_pile.h"
#include "two_trip.h"
#include "unit1.h"
#include "unit2.h"
#include "window_extras.h"

namespace tb::extras {
namespace {

using test::PumpUntil;

// One record as a test writes it. The value is UTF-8 here and Feed turns it into CP1251; the
// descriptor stays empty for ids that are sent without one.
struct In {
    std::uint32_t id;
    const char* value;
    const char* descriptor = "";
};

struct Build {
    const char* program;
    bool fourTrip;
};
// The order matters: tests without a parameter take kBuilds[0], the four-trip program.
const Build kBuilds[] = {{"tripboard", true}, {"tripboard-ab", false}};
// GoogleTest finds this overload through the namespace and prints the program name for a failing
// parameter instead of its raw bytes.
void PrintTo(const Build& b, std::ostream* os) {
    *os << b.program;
}

// One window of a build on its own store and clock, fed through the dispatch.
class Window {
  public:
    // A null settingsFile leaves the path without a file, which differs from an empty file. With
    // withExtras false no layer is attached, and that window serves as the plain reference.
    explicit Window(const Build& build, const char* settingsFile = nullptr, bool withExtras = true)
        : build_(build) {
        // The store is on disk before the form is given its path, so a tank level of 20 is there
        // from the start.
        std::ofstream(dir_.file("rashod.ini"), std::ios::binary)
            << "[TripTank]\r\nFuelLevel=20\r\n";
        DashboardConfig c;
        if (!build.fourTrip) {
            c.layout = TwoTripLayout();
            c.variant = TwoTripVariant();
        }
        c.programName = build.program;
        c.linkDirectory = dir_.path();
        c.storePath = dir_.file("rashod.ini");
        c.clock = &clock_;
        form = std::make_unique<TForm1>(c);
        // A real timer would slip in silent ticks of its own, and the tests count them exactly:
        // ten leave the link up and the eleventh loses it.
        form->Timer1().stop();  // the tests tick it themselves
        if (withExtras) {
            std::vector<std::string> args = {build.program};
            const std::string conf = dir_.file("tripboard.conf");
            if (settingsFile) {
                std::ofstream(conf) << settingsFile;
            }
            std::ostringstream fileReport;
            const Loaded loaded = LoadSettings(args, fileReport, conf);
            // Any complaint about the settings fails the test here, so a mistyped key can't pass
            // as an option that is simply off.
            EXPECT_EQ(fileReport.str(), "");
            // The clock callback reads the member now at each call, so a test moves the time by
            // assigning w.now and calling FollowClock. The log is this window's own stream, which
            // lets tests compare the alarm messages.
            extras = std::make_unique<WindowExtras>(
                *form, loaded.settings,
                ExtrasSetup{build.program,
                            build.fourTrip ? FourTripLiveFields() : TwoTripLiveFields(),
                            [this] { return now; }, &log});
        }
        form->show();
        Settle();
    }
    // The layer goes first because its destructor still uses the form to unhook itself. Resetting
    // both here also ends the form while clock_ and dir_ exist; left to member order, those two
    // are declared later and would be destroyed before it.
    ~Window() {
        extras.reset();
        form.reset();
    }

    // Encodes each record and hands it to the logic in list order, then lets the window settle. Id
    // 137 has no handler, so 0 is expected for it and 1 for the others.
    void Feed(std::initializer_list<In> records) {
        // A record the logic refuses would wait in the modal error report.
        QTimer guard;
        // A modal box runs its own event loop inside HandleRecord, and this timer keeps firing
        // there. It records the failure and closes the box, so the test goes on instead of
        // hanging.
        guard.setInterval(20);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "error report: " << box->text().toStdString();
                box->reject();
            }
        });
        guard.start();
        for (const In& r : records) {
            const auto data = EncodeParameterRecord(Utf8ToCp1251(r.value), r.descriptor);
            EXPECT_EQ(form->Logic().HandleRecord(r.id, data.data(), data.size()),
                      r.id == 137 ? 0 : 1)
                << r.id << " " << r.value;
        }
        Settle();
    }
    // Calls the logic's timer handler directly, so n ticks pass with no record between them and no
    // real waiting.
    void Tick(int n) {
        for (int i = 0; i < n; ++i) {
            form->Logic().Timer1Timer();
        }
        Settle();
    }
    // A short drive: every live field, both charts with points, a bar colour.
    void Drive() {
        Feed({{11, "800"},
              {86, "2.5"},
              {131, "8.0", "Short,l/100km"},
              {134, "120", "Odo,km"},
              {88, "133"},
              {2, "95"},
              {81, "60"},
              {82, "40"},
              {1, "57"},
              {84, "3.5", "Fuel,l"},
              {85, "0.4", "Idle,l"},
              {80, "3"},
              {83, "7"},
              {89, "1", "DTC,"},
              {90, "0133 01", "Code,"},
              {87, "1"}});
        for (int i = 2; i <= 4; ++i) {
            // The fake clock moves one second before each further cycle, so the cycles don't share
            // a timestamp.
            clock_.advance(1000);
            Feed({{134, i == 3 ? "120.4" : "120.2", "Odo,km"}, {87, i == 3 ? "3" : "2"}});
        }
    }
    // The fuel level the next cycle shows.
    void SetTank(const char* litres) {
        // Rewrites the store, then sends an id 87 record, whose cycle shows the new level. The
        // engine time grows from 101, so each call sends a new value.
        std::ofstream(dir_.file("rashod.ini"), std::ios::binary)
            << "[TripTank]\r\nFuelLevel=" << litres << "\r\n";
        clock_.advance(1000);
        // The temporary string lives until the end of this statement, so the pointer held in the
        // record stays valid throughout Feed.
        Feed({{87, std::to_string(++engineTime_).c_str()}});
    }
    // Handling one event can post others, such as a repaint after a palette change, so a single
    // pass might leave the window half updated.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }
    // Screenshots are compared with == and read pixel by pixel, so they are all brought to one
    // format first.
    QImage Shot() {
        Settle();
        return form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    TextField* Field(const std::string& name) { return form->Field(name); }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<WindowExtras> extras;
    std::ostringstream log;
    // Noon in June at UTC+3, so a window with night set to auto starts by day.
    LocalMoment now{2024, 6, 21, 12 * 60, 180};

  private:
    Build build_;
    test::TempDir dir_;
    test::FakeClock clock_;
    int engineTime_ = 100;
};

double Contrast(QRgb a, QRgb b) {
    return extras::Contrast(QColor(a), QColor(b));
}

// The colour of a box's pixels that stands out most from its commonest one,
// and that commonest one.
std::pair<QRgb, QRgb> InkAndBackground(const QImage& shot, const QRect& box) {
    std::map<QRgb, int> counts;
    const QRect r = box.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            ++counts[shot.pixel(x, y) & 0xFFFFFF];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (const auto& [c, n] : counts) {
        if (n > most) {
            most = n;
            background = c;
        }
    }
    QRgb ink = background;
    for (const auto& [c, n] : counts) {
        if (Contrast(c, background) > Contrast(ink, background)) {
            ink = c;
        }
    }
    return {ink, background};
}

// A text's contrast on a screenshot: its background is the commonest colour
// of its box, its ink the pixel that stands out most from that.
double TextContrast(const QImage& shot, const QRect& box) {
    const auto [ink, background] = InkAndBackground(shot, box);
    return Contrast(ink, background);
}

// Goes through the layout by name. Rows that aren't text fields give null and are left out, as are
// hidden fields, which would have no ink to measure.
std::vector<TextField*> VisibleFields(TForm1& form) {
    std::vector<TextField*> out;
    for (const ControlRow& r : form.Layout().controls) {
        if (TextField* f = form.Field(r.name); f && f->isVisible()) {
            out.push_back(f);
        }
    }
    return out;
}

class BothBuilds : public ::testing::TestWithParam<Build> {};
// The generator gives each case a readable suffix. GoogleTest allows only letters, digits and
// underscores there, so the program name with its hyphen wouldn't do.
INSTANTIATE_TEST_SUITE_P(, BothBuilds, ::testing::ValuesIn(kBuilds), [](const auto& info) {
    return std::string(info.param.fourTrip ? "FourTrip" : "TwoTrip");
});

// The same drive and a lost link on the plain window, on one with no
// settings file, on one whose file sets every option off, and on one that
// went to night and back: the same pixels.
TEST_P(BothBuilds, WithEveryOptionOffTheWindowIsPixelForPixelThePlainOne) {
    // Eleven ticks after the drive lose the link, so the comparison covers the lost-link state as
    // well as the figures.
    auto shotOf = [](Window& w) {
        w.Drive();
        w.Tick(11);
        return w.Shot();
    };
    QImage plain;
    {
        // The reference has no layer at all, so it shows what the form draws alone. Each window
        // lives in its own block and is gone before the next one is built.
        Window w(GetParam(), nullptr, false);
        plain = shotOf(w);
    }
    {
        Window w(GetParam());
        EXPECT_TRUE(shotOf(w) == plain) << "no settings file";
        EXPECT_EQ(w.log.str(), "");
    }
    {
        Window w(GetParam(),
                 "[display]\nnight = off\nstale = off\n[alarms]\nengine_hot = off\n"
                 "transmission_hot = off\nfuel_low = off\ntrouble_code = off\n");
        EXPECT_TRUE(shotOf(w) == plain) << "every option off";
    }
    {
        Window w(GetParam());
        w.Drive();
        w.extras->SetNight(true);
        // The link is lost while the night palette is on, so the status change passes through the
        // layer in night mode and has to leave no trace by day.
        w.Tick(11);
        EXPECT_FALSE(w.Shot() == plain);
        w.extras->SetNight(false);
        EXPECT_TRUE(w.Shot() == plain) << "night and back";
    }
}

TEST_P(BothBuilds, StaleGreysTheLiveFieldsFromTheEleventhSilentTickUntilTheNextRecord) {
    Window w(GetParam(), "[display]\nstale = on\n");
    w.Drive();
    const auto& live = GetParam().fourTrip ? FourTripLiveFields() : TwoTripLiveFields();
    // Stored figures, the tank, the range and the link status never grey.
    const std::vector<std::string> kept = {"Label26", "Label62", "Label75", "Label82",
                                           "Label89", "Label34", "Label23", "Label44"};
    // Taken before any silent tick. The fields that never grey are compared with this one colour,
    // so it has to be their colour too.
    const QColor plain = w.Field("Label41")->palette().color(QPalette::WindowText);
    auto greyed = [&](const std::string& name) {
        // StaleText(false) is the day shade of grey; this test stays in the day palette
        // throughout.
        return w.Field(name)->palette().color(QPalette::WindowText) == StaleText(false);
    };
    // The steps build on each other in one window. Silent ticks add up: 10 is still live, 11 is
    // stale, and 22 repeats the lost status, which must not undo the greying. Any record brings
    // the link back, even one whose id has no handler.
    const struct {
        const char* step;
        int ticks;
        std::optional<In> record;
        bool stale;
    } steps[] = {
        {"ten silent ticks", 10, {}, false},
        {"the eleventh", 1, {}, true},
        {"ten more", 10, {}, true},
        {"the next lost-link tick", 1, {}, true},
        {"a record", 0, In{83, "5"}, false},
        {"eleven ticks again", 11, {}, true},
        {"an id without a handler", 0, In{137, "1"}, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // Ticks run before the step's record, so a row with both would lose the link first and
        // then restore it.
        w.Tick(s.ticks);
        if (s.record) {
            w.Feed({*s.record});
        }
        EXPECT_EQ(w.extras->Stale(), s.stale);
        for (const std::string& name : live) {
            // A listed name without a field in this window is skipped, as the layer itself does.
            if (w.Field(name)) {
                EXPECT_EQ(greyed(name), s.stale) << name;
            }
        }
        for (const std::string& name : kept) {
            EXPECT_EQ(w.Field(name)->palette().color(QPalette::WindowText), plain) << name;
        }
    }
    // The record's own figure is shown in the plain colour at once.
    EXPECT_EQ(w.Field("Label47")->palette().color(QPalette::WindowText), plain);
}

// Readings through the dispatch; each row says which marks stand after it.
TEST_P(BothBuilds, AlarmsMarkTheirFieldsAroundTheirHysteresisBands) {
    Window w(GetParam(),
             "[alarms]\nengine_hot = 105\nengine_hot_clear = 100\ntransmission_hot = 120\n"
             "fuel_low = 5\nfuel_low_clear = 7\ntrouble_code = on\n");
    w.Feed(
        {{11, "800"}, {86, "0"}, {131, "0", "Short,l/100km"}, {134, "100", "Odo,km"}, {87, "1"}});
    const struct {
        In record;  // id 0: the tank level of the next cycle
        bool engine, transmission, fuel, code;
    } steps[] = {
        {{2, "104"}, false, false, false, false},        {{2, "105"}, true, false, false, false},
        {{2, "100"}, true, false, false, false},         {{81, "125"}, true, true, false, false},
        {{2, "99"}, false, true, false, false},          {{0, "4.9"}, false, true, true, false},
        {{0, "6.5"}, false, true, true, false},          {{0, "7.2"}, false, true, false, false},
        {{89, "2", "DTC,"}, false, true, false, true},   {{81, "114"}, false, false, false, true},
        {{89, "0", "DTC,"}, false, false, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.record.id << " " << s.record.value);
        if (s.record.id == 0) {
            w.SetTank(s.record.value);
            ASSERT_EQ(w.Field("Label89")->text(), QString(s.record.value));
        } else {
            w.Feed({s.record});
        }
        const bool expected[] = {s.engine, s.transmission, s.fuel, s.code};
        for (Alarm a : kAlarms) {
            const bool up = expected[std::size_t(a)];
            EXPECT_EQ(w.extras->Marked(a), up) << WindowExtras::FieldOf(a);
            TextField* field = w.Field(WindowExtras::FieldOf(a));
            const auto marks = w.form->findChildren<AlarmMark*>();
            const bool shown = std::any_of(marks.begin(), marks.end(), [&](AlarmMark* m) {
                return m->isVisible() && m->geometry() == m->Extent() &&
                       m->geometry().intersects(field->geometry());
            });
            EXPECT_EQ(shown, up) << WindowExtras::FieldOf(a);
        }
    }
    // Each raise and clear written once, with its reading.
    EXPECT_EQ(w.log.str(),
              std::string(GetParam().program) +
                  ": alarm: engine temperature 105 °C, at or above 105\n" + GetParam().program +
                  ": alarm: transmission temperature 125 °C, at or above 120\n" +
                  GetParam().program + ": alarm cleared: engine temperature 99 °C, below 100\n" +
                  GetParam().program + ": alarm: fuel level 4.9 l, below 5\n" + GetParam().program +
                  ": alarm cleared: fuel level 7.2 l, above 7\n" + GetParam().program +
                  ": alarm: new trouble code, 2 stored\n" + GetParam().program +
                  ": alarm cleared: transmission temperature 114 °C, below 115\n" +
                  GetParam().program + ": alarm cleared: no trouble code stored\n");
}

// The record that raises an alarm also changes its field's text: the mark
// frames the new text at once, before the window paints it.
TEST_P(BothBuilds, AMarkFramesItsFieldsNewTextBeforeTheWindowPaints) {
    Window w(GetParam(), "[alarms]\nengine_hot = 105\n");
    w.Feed({{2, "7"}});
    const auto data = EncodeParameterRecord("105", "");
    ASSERT_EQ(w.form->Logic().HandleRecord(2, data.data(), data.size()), 1);
    const auto marks = w.form->findChildren<AlarmMark*>();
    const auto raised =
        std::find_if(marks.begin(), marks.end(), [](const AlarmMark* m) { return m->Raised(); });
    ASSERT_NE(raised, marks.end());
    const QRect framed = (*raised)->geometry();
    const QRect text = w.Field("Label41")->geometry();
    const int out = AlarmMark::kGap + AlarmMark::kWidth;
    EXPECT_EQ(framed.left(), text.left() - out);
    EXPECT_EQ(framed.right(), text.right() + out);
    EXPECT_EQ(framed.top(), text.top() - out);
}

// Every mark raised at once, in both palettes: a tint behind the field and a
// frame around it, neither over a neighbouring control nor past the window's
// edge (the engine-temperature bar below the reading, the LED beside the
// trouble-code line).
TEST_P(BothBuilds, AMarkIsATintAndAFrameThatCoverNoNeighbour) {
    Window w(GetParam(),
             "[alarms]\nengine_hot = 105\ntransmission_hot = 120\nfuel_low = 5\n"
             "trouble_code = on\n");
    w.Drive();
    w.Feed({{2, "110"}, {81, "125"}, {89, "3", "DTC,"},
            {90, "P0133 (A) - O2 Sensor Circuit Slow Response (Bank 1 Sensor 1)", "Code,"}});
    w.SetTank("3.5");
    for (bool night : {false, true}) {
        SCOPED_TRACE(night ? "night" : "day");
        w.extras->SetNight(night);
        const QImage shot = w.Shot();
        for (Alarm a : kAlarms) {
            AlarmMark* mark = w.extras->Mark(a);
            ASSERT_NE(mark, nullptr);
            ASSERT_TRUE(mark->isVisible()) << WindowExtras::FieldOf(a);
            TextField* field = w.Field(WindowExtras::FieldOf(a));
            const QRect m = mark->geometry();
            EXPECT_TRUE(w.form->rect().contains(m)) << WindowExtras::FieldOf(a);
            for (QWidget* n : w.form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (n == field || n == mark || !n->isVisible() || qobject_cast<AlarmMark*>(n) ||
                    qobject_cast<Bevel*>(n) || qobject_cast<TextPile*>(n) ||
                    n->geometry().contains(field->geometry())) {
                    continue;
                }
                EXPECT_FALSE(m.intersects(n->geometry()))
                    << WindowExtras::FieldOf(a) << " over " << n->objectName().toStdString();
            }
            // The frame, thick, and the tint inside it, on the screenshot.
            for (int i = 0; i < AlarmMark::kWidth; ++i) {
                EXPECT_EQ(QColor(shot.pixel(m.left() + i, m.center().y())), MarkColor(night));
            }
            EXPECT_EQ(QColor(shot.pixel(m.left() + AlarmMark::kWidth, m.center().y())),
                      MarkTint(night));
            EXPECT_GE(Contrast(MarkColor(night).rgb(), w.form->palette().color(QPalette::Window).rgb()), 3.0);
        }
    }
}

// Raised, a mark blinks at 1 Hz, eight half-second steps hidden, then stays;
// raised again after a clear, it blinks again. Its timer's steps are taken
// here one by one.
TEST_P(BothBuilds, AMarkBlinksAtOneHertzForTheFirstSecondsThenStays) {
    Window w(GetParam(), "[alarms]\nengine_hot = 105\n");
    AlarmMark* mark = w.extras->Mark(Alarm::EngineHot);
    ASSERT_NE(mark, nullptr);
    for (const char* round : {"first raise", "raised again"}) {
        SCOPED_TRACE(round);
        w.Feed({{2, "110"}});
        ASSERT_TRUE(mark->Raised());
        EXPECT_TRUE(mark->isVisible());
        EXPECT_TRUE(mark->BlinkTimer().isActive());
        EXPECT_EQ(mark->BlinkTimer().interval(), 500);
        int changes = 0, hidden = 0;
        bool was = mark->isVisible();
        for (int step = 0; step < 40 && mark->BlinkTimer().isActive(); ++step) {
            mark->Blink();
            changes += mark->isVisible() != was;
            hidden += !mark->isVisible();
            was = mark->isVisible();
        }
        EXPECT_EQ(changes, 2 * AlarmMark::kBlinks / 2);
        EXPECT_EQ(hidden, AlarmMark::kBlinks / 2);
        EXPECT_FALSE(mark->BlinkTimer().isActive());
        EXPECT_TRUE(mark->isVisible());
        mark->Blink();
        EXPECT_TRUE(mark->isVisible()) << "it stays";
        w.Feed({{2, "90"}});
        EXPECT_FALSE(mark->isVisible());
        EXPECT_FALSE(mark->BlinkTimer().isActive());
    }
}

// alarm_sound = on plays once per raise, never at a clear; off (the
// default) plays nothing. A sound that cannot be played is said once.
TEST(AlarmSound, OncePerRaiseOnlyWhenAskedFor) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        Window w(kBuilds[0], on ? "[alarms]\nengine_hot = 105\nalarm_sound = on\n"
                                : "[alarms]\nengine_hot = 105\n");
        int played = 0;
        w.extras->SetSound([&] { ++played; });
        w.Feed({{2, "110"}, {2, "111"}, {2, "90"}, {2, "106"}});
        EXPECT_EQ(played, on ? 2 : 0);
    }
    Window w(kBuilds[0], "[alarms]\nengine_hot = 105\nalarm_sound = on\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    w.Feed({{2, "110"}, {2, "90"}, {2, "110"}});
    qputenv("PATH", path);
    const std::string log = w.log.str();
    const auto said = log.find("alarm_sound: ");
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find("alarm_sound: ", said + 1), std::string::npos) << log;
}

// Every text field measured on a screenshot, in both palettes, with the live
// figures plain and greyed and an alarm raised.
TEST_P(BothBuilds, EveryTextFieldReadsAtFourAndAHalfToOneInBothPalettes) {
    // 110 degrees is above the limit of 105, so the engine mark stands in every shot. The fuel
    // alarm is enabled but stays down with 20 litres.
    Window w(GetParam(), "[display]\nstale = on\n[alarms]\nengine_hot = 105\nfuel_low = 5\n");
    w.Drive();
    w.Feed({{2, "110"}});
    for (bool night : {false, true}) {
        for (bool stale : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (night ? "night" : "day") << (stale ? ", link lost" : ""));
            w.extras->SetNight(night);
            if (stale) {
                // Only silent ticks lose the link, and any record restores it. The order of the
                // loops therefore makes the second night value start from a lost link, which the
                // record in the other branch clears.
                w.Tick(11);
            } else {
                w.Feed({{83, "7"}});
            }
            // Measuring in the wrong state would prove nothing, so the test stops here instead of
            // reporting contrasts.
            ASSERT_EQ(w.extras->Stale(), stale);
            const QImage shot = w.Shot();
            for (TextField* f : VisibleFields(*w.form)) {
                const double c = TextContrast(shot, f->geometry());
                // The red "od" on the day window is the designed colour.
                if (!night && !stale && f->objectName() == "Label35") {
                    // Pure red can't reach 4.5 even on white: its luminance is 0.2126, so the
                    // ratio is 1.05 / 0.2626, about 4.0. The colour is checked instead. At night,
                    // or with the link lost, this field is measured like the rest.
                    EXPECT_EQ(f->palette().color(QPalette::WindowText), QColor(255, 0, 0));
                    continue;
                }
                EXPECT_GE(c, 4.5) << f->objectName().toStdString() << " \""
                                  << f->text().toStdString() << "\"";
            }
        }
    }
}

// Bars, their frames, the charts' areas and grid lines measured on
// screenshots of both programs: at night each stands out from what it lies
// on at 3 : 1 or better (the day palette is the designed one and only
// reported). A greyed live figure differs from a live one at 1.8 : 1 or
// more in both palettes.
TEST_P(BothBuilds, NightBarsFramesChartAreasAndLinesStandOutAtThreeToOne) {
    Window w(GetParam(), "[display]\nstale = on\n");
    w.Drive();
    for (bool night : {false, true}) {
        SCOPED_TRACE(night ? "night" : "day");
        w.extras->SetNight(night);
        const QImage shot = w.Shot();
        const QRgb window = w.form->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
        auto measured = [&](const std::string& what, double c, bool required) {
            std::cout << GetParam().program << (night ? " night " : " day ") << what << " "
                      << std::fixed << std::setprecision(2) << c << " : 1\n";
            if (required) {
                EXPECT_GE(c, 3.0) << what;
            }
        };
        for (Bar* b : w.form->findChildren<Bar*>()) {
            const std::string name = b->objectName().toStdString();
            const QRect g = b->geometry();
            const QRect inside = g.adjusted(1, 1, -1, -1);
            const bool vertical = b->orientation() == Qt::Vertical;
            const double share = double(b->value() - b->minimum()) / (b->maximum() - b->minimum());
            ASSERT_GT(share, 0.1) << name;
            ASSERT_LT(share, 0.9) << name;
            // One point in the filled part, one in the empty part.
            const QPoint filled = vertical ? QPoint(inside.center().x(), inside.bottom() - 2)
                                           : QPoint(inside.left() + 2, inside.center().y());
            const QPoint empty = vertical ? QPoint(inside.center().x(), inside.top() + 2)
                                          : QPoint(inside.right() - 2, inside.center().y());
            const QRgb fill = shot.pixel(filled), base = shot.pixel(empty);
            measured(name + " bar on its background", Contrast(fill, base), night);
            for (const QPoint edge : {QPoint(g.left(), g.center().y()), QPoint(g.right(), g.center().y())}) {
                const QRgb frame = shot.pixel(edge);
                measured(name + " frame on the bar", Contrast(frame, base), night);
                measured(name + " frame on the window", Contrast(frame, window), night);
            }
        }
        for (AreaChart* c : w.form->findChildren<AreaChart*>()) {
            const std::string name = c->objectName().toStdString();
            const QRectF plot = c->chart()->plotArea();
            const QRect box = QRect(c->mapTo(w.form.get(), c->mapFromScene(plot.topLeft())),
                                    plot.size().toSize())
                                  .adjusted(2, 2, -2, -2);
            std::map<QRgb, int> counts;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    ++counts[shot.pixel(x, y) & 0xFFFFFF];
                }
            }
            const QRgb area = c->Series()->color().rgb() & 0xFFFFFF;
            ASSERT_GT(counts[area], 100) << name << ": the area is drawn";
            QRgb background = 0;
            int most = 0;
            for (const auto& [colour, n] : counts) {
                if (colour != area && n > most) {
                    most = n;
                    background = colour;
                }
            }
            measured(name + " area on the chart", Contrast(area, background), night);
            const QRgb grid = c->Ink().grid.rgb() & 0xFFFFFF;
            ASSERT_GT(counts[grid], 20) << name << ": the grid lines are drawn";
            measured(name + " grid lines on the chart", Contrast(grid, background), night);
        }
        // A live figure, then greyed: the same field's ink on the screenshot.
        TextField* live = w.Field("Label47");
        w.Feed({{83, "88"}});
        const QRgb plain = InkAndBackground(w.Shot(), live->geometry()).first;
        w.Tick(11);
        ASSERT_TRUE(w.extras->Stale());
        const QRgb greyed = InkAndBackground(w.Shot(), live->geometry()).first;
        const double step = Contrast(plain, greyed);
        std::cout << GetParam().program << (night ? " night" : " day")
                  << " live and greyed figure " << std::fixed << std::setprecision(2) << step
                  << " : 1\n";
        EXPECT_GE(step, 1.8);
        w.Feed({{83, "7"}});
    }
}

TEST_P(BothBuilds, NightKeepsEveryChartPointAndTheLogicsColours) {
    Window w(GetParam());
    w.Drive();
    AreaChart* chart = w.form->Chart("Chart1");
    // A copy of the points, so later changes to the series can't alter what it is compared with.
    const auto before = chart->Points()->points();
    ASSERT_EQ(before.size(), 20);
    const QColor dayBackground = chart->Background();
    // Read through the display interface, as the logic reads it, and not from the widget's
    // palette, which does change at night.
    const std::uint32_t logicSees = w.form->Display().WindowColor();
    w.extras->SetNight(true);
    EXPECT_EQ(chart->Points()->points(), before);
    EXPECT_NE(chart->Background(), dayBackground);
    EXPECT_EQ(w.form->Display().WindowColor(), logicSees);
    // A cycle at night adds its point in the night colours.
    w.Feed({{134, "121", "Odo,km"}, {87, "9"}});
    // The count stays at 20 after another cycle: the series keeps a fixed length, so an added
    // point doesn't make it grow.
    EXPECT_EQ(chart->Points()->count(), 20);
    EXPECT_EQ(chart->Series()->color(), NightFill(QColor(0, 0, 255), QColor()));
    EXPECT_EQ(chart->Background(), w.form->palette().color(QPalette::Window));
    w.extras->SetNight(false);
    EXPECT_EQ(chart->Background(), dayBackground);
    // The logic gave this colour again while night was on. Getting plain blue back shows that the
    // layer kept the day colour and not the night shade it had drawn.
    EXPECT_EQ(chart->Series()->color(), QColor(0, 0, 255));
}

// What a program puts on its window: nothing when no setting asks for the
// palette, the greying or an alarm (the screen settings only place the
// window), the layer as soon as one does.
TEST(ExtrasOnTheProgramsWindow, OnlyWhenASettingAsksForThem) {
    const struct {
        const char* file;  // null: no settings file
        bool layer;
    } cases[] = {
        {nullptr, false},
        {"[display]\nnight = off\nstale = off\n[alarms]\nengine_hot = off\n"
         "transmission_hot = off\nfuel_low = off\ntrouble_code = off\n",
         false},
        {"[screen]\nfit = on\nkiosk = on\nscale = 0.5\n", false},
        {"[display]\nnight = on\n", true},
        {"[display]\nnight = auto\n", true},
        {"[display]\nstale = on\n", true},
        {"[alarms]\nengine_hot = 105\n", true},
        {"[alarms]\ntransmission_hot = 120\n", true},
        {"[alarms]\nfuel_low = 5\n", true},
        {"[alarms]\ntrouble_code = on\n", true},
    };
    for (const auto& c : cases) {
        const std::string name = c.file ? c.file : "no file";
        // Built without a layer of its own, because a form's display has one target and
        // WindowExtras::For is what attaches it here.
        Window w(kBuilds[0], nullptr, false);
        test::TempDir dir;
        const std::string conf = dir.file("tripboard.conf");
        if (c.file) {
            std::ofstream(conf) << c.file;
        }
        std::vector<std::string> args = {"tripboard"};
        std::ostringstream report;
        const Loaded loaded = LoadSettings(args, report, conf);
        EXPECT_EQ(report.str(), "") << name;
        // The predicate and the factory are checked separately, since other code may ask the
        // predicate without building the layer.
        EXPECT_EQ(DisplayExtrasOn(loaded.settings), c.layer) << name;
        // No clock is given, so the auto row runs on the system time. That is harmless: only the
        // layer's presence is checked, not which palette it chose. The layer is declared after the
        // window and so is destroyed before it.
        const auto extras = WindowExtras::For(*w.form, loaded.settings,
                                              ExtrasSetup{"tripboard", {}, {}, &w.log});
        EXPECT_EQ(extras != nullptr, c.layer) << name;
    }
}

// The refuel dialog, opened over the window at night, is dark as well.
TEST(RefuelDialog, FollowsThePalette) {
    Window w(kBuilds[0], nullptr, false);
    TForm2 dialog(w.form->Report(), [](double) {});
    // The dialog must be known to the form before the layer is built, because the constructor is
    // where its day palette is saved. The declaration order also makes the layer go first, then
    // the dialog, then the window.
    w.form->SetRefuelDialog(&dialog);
    const QColor day = dialog.palette().color(QPalette::Window);
    WindowExtras extras(*w.form, Settings{}, ExtrasSetup{"tripboard", {}, {}, &w.log});
    extras.SetNight(true);
    EXPECT_EQ(dialog.palette().color(QPalette::Window),
              NightWindowPalette().color(QPalette::Window));
    EXPECT_EQ(dialog.palette().color(QPalette::ButtonText),
              NightWindowPalette().color(QPalette::ButtonText));
    extras.SetNight(false);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), day);
}

// Scaled to another screen, the margins around the design darken with it:
// they are the window's own background.
TEST_P(BothBuilds, NightReachesTheMarginsOfAScaledWindow) {
    Window w(GetParam());
    // The design centred in a wider screen: margins left and right of it.
    ScaledWindow view(*w.form, 0.5, QSize(800, 300));
    const auto margin = [&] { return w.form->grab().toImage().pixelColor(2, 150); };
    const QColor day = margin();
    w.extras->SetNight(true);
    EXPECT_EQ(margin(), NightWindowPalette().color(QPalette::Window));
    w.extras->SetNight(false);
    EXPECT_EQ(margin(), day);
}

// Every bar, whether the layout or the logic coloured it, turns its night
// shade and back.
TEST_P(BothBuilds, NightDarkensEveryBarAndDayRestoresIt) {
    Window w(GetParam());
    w.Feed({{2, "100"}});  // ProgressBar1 red by the logic; the others as laid out
    std::map<QString, QColor> day;
    for (Bar* b : w.form->findChildren<Bar*>()) {
        day[b->objectName()] = b->BarColor();
    }
    // Bars are keyed by object name, so two bars sharing a name would collapse into one entry and
    // fail this count.
    ASSERT_EQ(day.size(), GetParam().fourTrip ? 5u : 3u);
    // Must be read before night comes on: the shade is worked out from the day window colour, and
    // afterwards the palette returns the night one.
    const QColor window = w.form->palette().color(QPalette::Window);
    w.extras->SetNight(true);
    for (Bar* b : w.form->findChildren<Bar*>()) {
        EXPECT_EQ(b->BarColor(), NightFill(day[b->objectName()], window))
            << b->objectName().toStdString();
    }
    w.extras->SetNight(false);
    for (Bar* b : w.form->findChildren<Bar*>()) {
        EXPECT_EQ(b->BarColor(), day[b->objectName()]) << b->objectName().toStdString();
    }
}

TEST_P(BothBuilds, AutoFollowsTheSunAtTheConfiguredPlace) {
    Window w(GetParam(), "[display]\nnight = auto\nlatitude = 55.75\nlongitude = 37.62\n");
    EXPECT_FALSE(w.extras->Night());
    // 21:30 is past the Moscow sunset of about 21:18, and 04:00 the next morning is past the
    // sunrise of about 03:44. FollowClock is called directly so the test needn't wait for the
    // layer's timer.
    w.now = {2024, 6, 21, 21 * 60 + 30, 180};
    w.extras->FollowClock();
    EXPECT_TRUE(w.extras->Night());
    EXPECT_EQ(w.form->palette().color(QPalette::Window),
              NightWindowPalette().color(QPalette::Window));
    w.now = {2024, 6, 22, 4 * 60, 180};
    w.extras->FollowClock();
    EXPECT_FALSE(w.extras->Night());
}

// Screenshots of both programs for the build's artifacts.
TEST_P(BothBuilds, ScreenshotsAtNightAndWithAnAlarm) {
    Window w(GetParam(), "[alarms]\nengine_hot = 105\nfuel_low = 5\ntrouble_code = on\n");
    w.Drive();
    w.Feed({{2, "108"}});
    // 108 is above the engine limit of 105 and 3.5 below the fuel limit of 5, so the pictures show
    // a high alarm and a low one together.
    w.SetTank("3.5");
    ASSERT_TRUE(w.extras->Marked(Alarm::EngineHot));
    // Saving doesn't create directories, so the path is made first. The file suffix selects PNG.
    QDir().mkpath(TRIPBOARD_ARTIFACTS_DIR);
    const QString base = QString(TRIPBOARD_ARTIFACTS_DIR) + "/" + GetParam().program;
    EXPECT_TRUE(w.Shot().save(base + "-alarm.png"));
    w.extras->SetNight(true);
    EXPECT_TRUE(w.Shot().save(base + "-night-alarm.png"));
    // Ordinary engine and tank readings again before the last picture.
    w.Feed({{2, "90"}});
    w.SetTank("20");
    EXPECT_TRUE(w.Shot().save(base + "-night.png"));
}

}  // namespace
}  // namespace tb::extras
