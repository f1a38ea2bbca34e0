// SPDX-License-Identifier: GPL-3.0-or-later
#include "form_view.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "area_chart.h"
#include "bar.h"
#include "bevel.h"
#include "colors.h"
#include "cp1251.h"
#include "cp1251_text.h"
#include "fonts.h"
#include "push_button.h"
#include "scaled_window.h"
#include "text_field.h"
#include "text_pile.h"

namespace tb {

namespace {

// Builds the window's child widgets from a layout table and carries the logic's calls to them by
// name. The constructor sets palette, font and size, then Build makes the widgets and fills the
// name maps that the setters look in; a name not found there changes nothing. Texts set on fields
// are laid out later, so event, eventFilter and grab call TextField::SettleAll before handing on
// to QWidget. The first showEvent hooks the native window for exposures and centres it.
QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// So many text fields at one place make a pile.
constexpr std::size_t kPileSize = 3;

// Sets one role in all three groups, so the colour stays the same when the window loses focus or a
// control is disabled. Only the palette passed in changes; the caller still has to hand it to the
// widget.
void SetColorEverywhere(QPalette& pal, QPalette::ColorRole role, const QColor& c) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, role, c);
    }
}

}  // namespace

FormView::FormView(LayoutTable layout, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), layout_(std::move(layout)) {
    setWindowTitle(Utf8(layout_.caption));
    // The background is the button-face colour.
    QPalette pal = palette();
    // Must come before Build: a chart without a colour of its own takes this Window colour, and
    // WindowColor() reports it to the logic.
    SetColorEverywhere(pal, QPalette::Window, pal.color(QPalette::Active, QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    // Buttons and charts draw in the installed stand-in of the default face;
    // text fields name their designed face.
    setFont(InstalledFont(FaceFont(Utf8(layout_.defaultFace), layout_.defaultPixelHeight)));
    resize(layout_.width, layout_.height);
    Build();
}

// Runs once, from the constructor, after the palette and font that charts copy are set. Each
// control gets this window as its parent, so Qt deletes it and the maps hold plain pointers. When
// two rows share a name, the later one in build order is the one found by that name.
void FormView::Build() {
    // Bevels first, so every other control lies over them.
    auto ordered = layout_.controls;
    // Siblings made later lie on top, so the order of creation is the stacking order. The stable
    // partition keeps the table's order within the bevels and within the rest, and it works on a
    // copy, leaving layout_ as it was given.
    std::stable_partition(ordered.begin(), ordered.end(), [](const ControlRow& r) {
        return r.kind == ControlKind::BevelBox || r.kind == ControlKind::BevelFrame;
    });
    for (const ControlRow& r : ordered) {
        QWidget* w = nullptr;
        switch (r.kind) {
            case ControlKind::Text: {
                auto* t = new TextField(this, r.left, r.top, r.width, r.align == Align::Right);
                // A row without a face takes the default height along with the default face; its
                // own pixelHeight is then not used.
                QFont f = r.face.empty()
                              ? FaceFont(Utf8(layout_.defaultFace), layout_.defaultPixelHeight)
                              : FaceFont(Utf8(r.face), r.pixelHeight);
                f.setStrikeOut(r.strikeOut);
                t->setFont(f);
                if (r.color) {
                    QPalette p = t->palette();
                    SetColorEverywhere(p, QPalette::WindowText, FromBgr(*r.color));
                    t->setPalette(p);
                }
                // Themed text fields are transparent; classic ones fill their box.
                t->setAutoFillBackground(!layout_.visualStyles && !r.transparent);
                t->SetFieldText(Utf8(r.text));
                w = t;
                break;
            }
            case ControlKind::Bar: {
                auto* b = new Bar(
                    this, r.orientation == Orientation::Vertical ? Qt::Vertical : Qt::Horizontal,
                    r.minimum, r.maximum, r.position);
                PlaceDesigned(*b, QRect(r.left, r.top, r.width, r.height));
                // Themed bars share one fill, the blue the logic asks for at a
                // normal engine temperature; classic ones start in the style's.
                if (layout_.visualStyles) {
                    b->SetBarColor(kBlue);
                }
                w = b;
                break;
            }
            case ControlKind::BevelBox:
            case ControlKind::BevelFrame: {
                auto* b = new Bevel(this, r.kind == ControlKind::BevelFrame);
                PlaceDesigned(*b, QRect(r.left, r.top, r.width, r.height));
                w = b;
                break;
            }
            case ControlKind::Chart: {
                ChartSettings s;
                s.title = Utf8(r.text);
                s.font = font();
                s.seriesName = Utf8(r.series);
                s.seriesColor = FromBgr(r.seriesColor);
                s.background = r.color ? FromBgr(*r.color) : palette().color(QPalette::Window);
                s.mouseZoom = r.mouseZoom;
                s.walls = r.walls;
                s.labelSeparationPercent = r.labelSeparationPercent;
                auto* c = new AreaChart(this, s);
                PlaceDesigned(*c, QRect(r.left, r.top, r.width, r.height));
                // Points are addressed by the series name, while SetChartColor finds the same
                // chart by its control name in controls_. Both keys have to match what the logic
                // uses.
                series_[r.series] = c;
                w = c;
                break;
            }
            case ControlKind::Button: {
                auto* b = new PushButton(Utf8(r.text), this);
                PlaceDesigned(*b, QRect(r.left, r.top, r.width, r.height));
                // A focused button answers Enter as well as Space.
                b->setAutoDefault(true);
                b->setFocusPolicy(Qt::StrongFocus);
                w = b;
                break;
            }
        }
        w->setObjectName(Utf8(r.name));
        // A child hidden explicitly here stays hidden when the window is shown; the others appear
        // together with the window.
        w->setVisible(!r.hidden);
        controls_[r.name] = w;
        // The logic sets a field's text for most records: found without a cast.
        if (auto* t = qobject_cast<TextField*>(w)) {
            fields_[r.name] = t;
        } else {
            // Keeps fields_ in step with controls_: if a text and then a button bear the same
            // name, Field() must not go on returning the text that the button has replaced.
            fields_.erase(r.name);
        }
    }
    // Text fields piled at one place are drawn as one layer.
    std::map<std::pair<int, int>, std::vector<TextField*>> places;
    // Only an exact match of left and top counts as one place: three texts at (10, 20) make a
    // pile, but two there and one at (11, 20) do not.
    for (const ControlRow& r : ordered) {
        if (r.kind == ControlKind::Text) {
            places[{r.left, r.top}].push_back(Field(r.name));
        }
    }
    for (auto& [place, fields] : places) {
        if (fields.size() >= kPileSize) {
            new TextPile(this, std::move(fields));
        }
    }
    QWidget* previous = nullptr;
    // Each call links one pair, so the pairs must be made in order. A name without a control is
    // skipped and previous stays: A, missing, C links A directly to C.
    for (const std::string& name : layout_.tabOrder) {
        QWidget* w = Control(name);
        if (!w) {
            continue;
        }
        if (previous) {
            setTabOrder(previous, w);
        }
        previous = w;
    }
    if (QWidget* f = Control(layout_.focused)) {
        f->setFocus(Qt::OtherFocusReason);
    }
}

// Gives null both for an unknown name and for a control of another type, so callers need one check
// only. The transparent hash lets the map be searched by string_view without building a
// std::string.
template <class T>
T* FormView::Find(std::string_view name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : qobject_cast<T*>(it->second);
}

QWidget* FormView::Control(std::string_view name) const {
    return Find<QWidget>(name);
}
TextField* FormView::Field(std::string_view name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : it->second;
}
Bar* FormView::BarControl(std::string_view name) const {
    return Find<Bar>(name);
}
AreaChart* FormView::Chart(std::string_view name) const {
    return Find<AreaChart>(name);
}
QPushButton* FormView::Button(std::string_view name) const {
    return Find<QPushButton>(name);
}

void FormView::SetText(std::string_view field, std::string_view text) {
    if (TextField* t = Field(field)) {
        // The logic's texts are Windows-1251, whereas those of the layout table go through Utf8()
        // in Build; the two conversions are not interchangeable.
        t->SetFieldText(Cp1251Text(text));
    }
}

void FormView::SetBarPosition(std::string_view bar, std::int32_t position) {
    if (Bar* b = BarControl(bar)) {
        b->SetPosition(position);
    }
}

void FormView::SetBarColor(std::string_view bar, std::uint32_t color) {
    if (Bar* b = BarControl(bar)) {
        b->SetBarColor(color);
    }
}

void FormView::SetVisible(std::string_view field, bool visible) {
    if (QWidget* w = Control(field)) {
        w->setVisible(visible);
    }
}

void FormView::ClearSeries(std::string_view series) {
    auto it = series_.find(series);
    if (it != series_.end()) {
        it->second->Clear();
    }
}

void FormView::AddSeriesPoint(std::string_view series, double x, double y, std::uint32_t color) {
    auto it = series_.find(series);
    if (it != series_.end()) {
        it->second->AddPoint(x, y, FromBgr(color));
    }
}

void FormView::SetChartColor(std::string_view chart, std::uint32_t color) {
    if (AreaChart* c = Chart(chart)) {
        c->SetBackground(FromBgr(color));
    }
}

std::uint32_t FormView::WindowColor() {
    return ToBgr(palette().color(QPalette::Window));
}

// Drawn at another scale, the window keeps the place and size it was given
// on the screen (scaled_window.h), and the logic's own are not taken.
void FormView::MoveWindow(int left, int top) {
    if (DrawnAsDesigned(*this)) {
        move(left, top);
    }
}

void FormView::SetWindowSize(int width, int height) {
    if (DrawnAsDesigned(*this)) {
        resize(width, height);
    }
}

std::uint32_t FormView::WindowHandle() {
    return std::uint32_t(::getpid());
}

bool FormView::event(QEvent* e) {
    // A paint that nothing announced (the window drawn elsewhere) finds the
    // texts laid out here at the latest.
    if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) {
        // Has to precede QWidget::event, which does the painting; texts settled after it would
        // miss this frame.
        TextField::SettleAll();
    }
    return QWidget::event(e);
}

// Expose goes to the native QWindow and not to this widget, so event() does not see it. The filter
// only looks: the event is passed on to its receiver.
bool FormView::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Expose && watched == windowHandle()) {
        TextField::SettleAll();
    }
    return QWidget::eventFilter(watched, e);
}

// QWidget::grab is not virtual, so this version runs only when called on a FormView; through a
// QWidget pointer the texts are not settled first.
QPixmap FormView::grab(const QRect& rectangle) {
    TextField::SettleAll();
    return QWidget::grab(rectangle);
}

void FormView::showEvent(QShowEvent* e) {
    if (!shown_) {
        shown_ = true;
        // The native window exists by the time of the first show, which is why the filter is
        // installed here and not in the constructor.
        if (QWindow* w = windowHandle()) {
            w->installEventFilter(this);
        }
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
            const QRect g = s->geometry();
            // A window larger than the screen starts at the screen's edge, keeping its top left
            // corner in view. On a screen 1920 wide, a width of 1000 gives an offset of 460, and a
            // width of 2000 gives 0 instead of -40.
            move(g.left() + std::max(0, (g.width() - width()) / 2),
                 g.top() + std::max(0, (g.height() - height()) / 2));
        }
    }
    QWidget::showEvent(e);
}

}  // namespace tb
