// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's widgets built from a layout table, and the display-field
// model on them: the logic reaches every control by its name.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "display_fields.h"
#include "layout.h"

class QPushButton;

namespace tb {

class AreaChart;
class Bar;
class Bevel;
class TextField;

class FormView : public QWidget, public DisplayFields {
    Q_OBJECT
  public:
    explicit FormView(LayoutTable layout, QWidget* parent = nullptr);

    const LayoutTable& Layout() const { return layout_; }
    QWidget* Control(std::string_view name) const;
    TextField* Field(std::string_view name) const;
    Bar* BarControl(std::string_view name) const;
    AreaChart* Chart(std::string_view name) const;
    QPushButton* Button(std::string_view name) const;

    // DisplayFields: texts arrive as Windows-1251; a name the window does not
    // have is ignored.
    void SetText(std::string_view field, std::string_view text) override;
    void SetBarPosition(std::string_view bar, std::int32_t position) override;
    void SetBarColor(std::string_view bar, std::uint32_t color) override;
    void SetVisible(std::string_view field, bool visible) override;
    void ClearSeries(std::string_view series) override;
    void AddSeriesPoint(std::string_view series, double x, double y, std::uint32_t color) override;
    void SetChartColor(std::string_view chart, std::uint32_t color) override;
    std::uint32_t WindowColor() override;
    void MoveWindow(int left, int top) override;
    void SetWindowSize(int width, int height) override;
    // The link names the window by the process id.
    std::uint32_t WindowHandle() override;

    // The window drawn into a picture, its texts laid out first.
    QPixmap grab(const QRect& rectangle = QRect(QPoint(0, 0), QSize(-1, -1)));

  protected:
    // Centred on the screen once, when first shown.
    void showEvent(QShowEvent* e) override;
    // The texts set since the last frame are laid out before a frame is
    // painted: one the window asks for, one the screen asks for (exposed).
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void Build();
    template <class T>
    T* Find(std::string_view name) const;

    // By name, hashed: the logic looks a control up for every text it sets.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    LayoutTable layout_;
    std::unordered_map<std::string, QWidget*, NameHash, std::equal_to<>> controls_;
    std::unordered_map<std::string, TextField*, NameHash, std::equal_to<>> fields_;
    std::map<std::string, AreaChart*, std::less<>> series_;
    bool shown_ = false;
};

}  // namespace tb
