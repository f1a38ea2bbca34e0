// SPDX-License-Identifier: GPL-3.0-or-later
// The extras on a live main window: the night palette, the alarm marks (and
// their sound) and the greying of live figures while the link is lost. They stand in the
// window's display relay, so every operation of the logic passes them on its
// way to the widgets: colours are translated for the palette on the way, and
// the link status and tank level are watched there; the readings come from the
// records the logic has handled. The logic itself is not changed: it keeps
// seeing the day colours it set.
#pragma once

#include <QObject>
#include <QPalette>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "alarms.h"
#include "area_chart.h"
#include "display_fields.h"
#include "settings.h"
#include "solar.h"

namespace tb {
class TForm1;
class FormView;
class TextField;
}  // namespace tb

namespace tb::extras {

class AlarmMark;

struct ExtrasSetup {
    std::string program = "tripboard";  // the first word of every line written
    // The fields that show live readings (greyed while the link is lost).
    std::vector<std::string> liveFields;
    std::function<LocalMoment()> now;  // null: the system's local clock
    std::ostream* log = nullptr;       // null: stderr
};

inline constexpr const char* kAlarmSoundFile =
    "/usr/share/sounds/freedesktop/stereo/dialog-warning.oga";

class WindowExtras : public QObject, private DisplayFields {
    Q_OBJECT
  public:
    WindowExtras(TForm1& form, const Settings& settings, ExtrasSetup setup);
    // The extras a program puts on its window: none at all when no setting
    // asks for one, so the plain window's display path has nothing in front.
    static std::unique_ptr<WindowExtras> For(TForm1& form, const Settings& settings,
                                             ExtrasSetup setup);
    ~WindowExtras() override;

    bool Night() const { return night_; }
    void SetNight(bool night);
    // night = auto: the palette the clock asks for now.
    void FollowClock();
    bool Stale() const { return stale_; }
    bool Marked(Alarm a) const;
    AlarmMark* Mark(Alarm a) const;
    // What plays the alarm sound (alarm_sound = on); null: the sound theme's
    // warning through paplay.
    void SetSound(std::function<void()> sound) { sound_ = std::move(sound); }
    // The field an alarm marks.
    static const char* FieldOf(Alarm a);

  private:
    // DisplayFields, passed on to the window.
    void SetText(std::string_view field, std::string_view text) override;
    void LinkStateChanged(bool up) override;
    void SetBarPosition(std::string_view bar, std::int32_t position) override;
    void SetBarColor(std::string_view bar, std::uint32_t color) override;
    void SetVisible(std::string_view field, bool visible) override;
    void ClearSeries(std::string_view series) override;
    void AddSeriesPoint(std::string_view series, double x, double y, std::uint32_t color) override;
    void SetChartColor(std::string_view chart, std::uint32_t color) override;
    std::uint32_t WindowColor() override;
    void MoveWindow(int left, int top) override;
    void SetWindowSize(int width, int height) override;
    std::uint32_t WindowHandle() override;

    void RecordHandled(std::uint32_t id, std::string_view value);
    void Apply(const std::optional<AlarmChange>& change);
    void SetStale(bool stale);
    void Sound();
    void Restyle(TextField* field);
    QColor Fill(std::uint32_t bgr) const;

    TForm1& form_;
    FormView& window_;
    Settings settings_;
    ExtrasSetup setup_;
    Alarms alarms_;
    bool night_ = false;
    bool stale_ = false;
    QTimer clock_;

    // What the window looked like when the extras came, to return to.
    QPalette dayPalette_;
    QPalette dialogPalette_;  // the refuel dialog's
    QColor dayWindow_;
    std::map<TextField*, QPalette> fieldPalettes_;
    std::set<TextField*> live_;
    struct ChartLook {
        AreaChart* chart;
        QColor background;  // as the logic set it
        QColor area;
        ChartInk ink;
    };
    std::map<std::string, ChartLook, std::less<>> charts_;  // by chart name
    std::map<std::string, std::string, std::less<>> chartOfSeries_;
    std::map<std::string, std::uint32_t, std::less<>> barColors_;  // as the logic set them
    std::map<Alarm, AlarmMark*> marks_;
    std::function<void()> sound_;
    bool soundRefused_ = false;
};

}  // namespace tb::extras
