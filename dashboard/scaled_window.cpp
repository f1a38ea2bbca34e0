// SPDX-License-Identifier: GPL-3.0-or-later
#include "scaled_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tb {

namespace {

// How a window drawn scaled is drawn: the scale, where the designed
// window's corner lies in its pixels, and its designed size.
struct Drawn {
    double scale = 1;
    QPointF origin;
    QSize designed;
    bool Designed() const { return scale == 1 && origin.isNull(); }
};

// The windows drawn scaled (one or two), looked up at every paint.
std::vector<std::pair<QPointer<const QWidget>, Drawn>>& Scaled() {
    static std::vector<std::pair<QPointer<const QWidget>, Drawn>> scaled;
    return scaled;
}

const Drawn* FindDrawn(const QWidget* window) {
    for (const auto& [w, d] : Scaled()) {
        if (w == window)
            return &d;
    }
    return nullptr;
}

void SetDrawn(const QWidget& window, const std::optional<Drawn>& drawn) {
    auto& scaled = Scaled();
    scaled.erase(std::remove_if(scaled.begin(), scaled.end(),
                                [&](const auto& e) { return !e.first || e.first == &window; }),
                 scaled.end());
    if (drawn)
        scaled.emplace_back(&window, *drawn);
}

Drawn DrawnOf(const QWidget& control) {
    const Drawn* d = FindDrawn(control.window());
    return d ? *d : Drawn{};
}

// Each control placed by its designed box: that box.
std::unordered_map<const QWidget*, QRect>& DesignedBoxes() {
    static std::unordered_map<const QWidget*, QRect> boxes;
    return boxes;
}

const QRect* DesignedBox(const QWidget& control) {
    const auto& boxes = DesignedBoxes();
    const auto at = boxes.find(&control);
    return at == boxes.end() ? nullptr : &at->second;
}

// The designed place of `widget`'s top left corner in its window's designed
// coordinates (the window's own corner for the window).
QPoint DesignedInWindow(const QWidget& widget) {
    QPoint at;
    for (const QWidget* w = &widget; w && !w->isWindow(); w = w->parentWidget())
        at += DesignedGeometry(*w).topLeft();
    return at;
}

// Where a designed box of a control in its parent lies in the parent's
// pixels: its corners taken through the scale from the designed window's
// corner, each to the nearest pixel, so neighbouring boxes share their edges.
QRect OnScreen(const QWidget& control, const QRect& designed) {
    const Drawn d = DrawnOf(control);
    if (d.Designed())
        return designed;
    const QWidget* parent = control.parentWidget();
    const QPoint inWindow =
        (parent && !control.isWindow() ? DesignedInWindow(*parent) : QPoint()) + designed.topLeft();
    auto pixel = [&](double x, double origin) { return int(std::lround(origin + x * d.scale)); };
    const QPoint a(pixel(inWindow.x(), d.origin.x()), pixel(inWindow.y(), d.origin.y()));
    const QPoint b(pixel(inWindow.x() + designed.width(), d.origin.x()),
                   pixel(inWindow.y() + designed.height(), d.origin.y()));
    const QPoint parentAt =
        parent && !control.isWindow() && !parent->isWindow() ? parent->mapTo(parent->window(), QPoint())
                                                              : QPoint();
    return QRect(a - parentAt, QSize(b.x() - a.x(), b.y() - a.y()));
}

// Every control placed by its designed box, placed again at the window's
// scale; parents come before their children.
void PlaceAll(QWidget& window) {
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow())
            continue;
        if (const QRect* designed = DesignedBox(*w))
            w->setGeometry(OnScreen(*w, *designed));
    }
}

}  // namespace

double FitFactor(QSize screen, QSize designed) {
    // An empty screen size gives 1, so the result is not zero or negative.
    if (screen.width() <= 0 || screen.height() <= 0)
        return 1;
    // The tighter direction decides: 1920 x 1080 gives min(1.875, 1.8) = 1.8, and the sides keep a
    // margin.
    return std::min(double(screen.width()) / designed.width(),
                    double(screen.height()) / designed.height());
}

double ScaleFor(const ScreenOptions& options, QSize screen) {
    // A forced factor wins over --fit and --kiosk, even when the result is larger than the screen.
    if (options.scale)
        return *options.scale;
    if (options.fit || options.kiosk)
        return FitFactor(screen);
    return 1;
}

void PlaceDesigned(QWidget& control, const QRect& designed) {
    auto& boxes = DesignedBoxes();
    const auto [at, added] = boxes.insert_or_assign(&control, designed);
    if (added) {
        QObject::connect(&control, &QObject::destroyed,
                         [key = &control] { DesignedBoxes().erase(key); });
    }
    control.setGeometry(OnScreen(control, designed));
}

QRect DesignedGeometry(const QWidget& control) {
    if (const QRect* designed = DesignedBox(control))
        return *designed;
    if (control.isWindow()) {
        if (const Drawn* d = FindDrawn(&control))
            return QRect(control.geometry().topLeft(), d->designed);
    }
    return control.geometry();
}

QTransform ToDesigned(const QWidget& control) {
    const Drawn d = DrawnOf(control);
    if (d.Designed())
        return {};
    const QWidget* window = control.window();
    const QPointF designedAt = d.origin + QPointF(DesignedInWindow(control)) * d.scale;
    const QPointF at = &control == window ? QPointF() : QPointF(control.mapTo(window, QPoint()));
    QTransform t;
    t.translate(designedAt.x() - at.x(), designedAt.y() - at.y());
    t.scale(d.scale, d.scale);
    return t;
}

ScaledWindow::ScaledWindow(QWidget& window, double scale, QSize area)
    : window_(&window) {
    // Texts drawn large through the scale keep to the picture cache of the
    // glyphs, as at the designed sizes (all below Qt's bound of 64 pixels),
    // rather than being filled as outlines at every paint.
    if (!qEnvironmentVariableIsSet("QT_MAX_CACHED_GLYPH_SIZE"))
        qputenv("QT_MAX_CACHED_GLYPH_SIZE",
                QByteArray::number(int(std::ceil(64 * std::max(1.0, scale)))));
    const Drawn* before = FindDrawn(&window);
    Drawn d;
    d.designed = before ? before->designed : window.size();
    d.scale = scale;
    const QSize drawn(int(std::lround(d.designed.width() * scale)),
                      int(std::lround(d.designed.height() * scale)));
    SetDrawn(window, d);
    window.resize(area.isEmpty() ? drawn : area);
    Centre();
    window.installEventFilter(this);
}

void ScaledWindow::Centre() {
    Drawn d = DrawnOf(*window_);
    d.origin = QPointF((window_->width() - d.designed.width() * d.scale) / 2,
                       (window_->height() - d.designed.height() * d.scale) / 2);
    SetDrawn(*window_, d);
    PlaceAll(*window_);
    window_->update();
}

bool ScaledWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        Centre();
    return QObject::eventFilter(watched, event);
}

ScaledWindow::~ScaledWindow() {
    if (!window_)
        return;
    window_->removeEventFilter(this);
    const QSize designed = DrawnOf(*window_).designed;
    SetDrawn(*window_, std::nullopt);
    window_->resize(designed);
    PlaceAll(*window_);
    window_->update();
}

std::unique_ptr<ScaledWindow> ShowMainWindow(QWidget& window, const ScreenOptions& options) {
    if (options.Designed()) {
        window.show();
        return nullptr;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : kDesignedWindow;
    const double scale = ScaleFor(options, size);
    const bool whole = (options.fit || options.kiosk) && screen;
    auto scaled = std::make_unique<ScaledWindow>(window, scale, whole ? size : QSize());
    const QSize drawn = DrawnRect(window).size();
    if (options.scale && screen && drawn.boundedTo(size) != drawn) {
        // Once, when the window is shown: the part off the screen cannot be reached.
        std::cerr << QCoreApplication::applicationName().toStdString() << ": scale "
                  << *options.scale << " draws the window at " << drawn.width() << " x "
                  << drawn.height() << ", larger than the screen " << size.width() << " x "
                  << size.height() << ", whose edges cut it off; --fit draws it whole (scale "
                  << std::floor(FitFactor(size) * 100) / 100.0 << ")" << std::endl;
    }
    if (options.kiosk) {
        // The whole screen also where no window manager takes the full-screen request.
        if (screen)
            window.setGeometry(screen->geometry());
        window.showFullScreen();
    } else if (options.fit) {
        // The whole screen, the design centred in it, as the kiosk shows it.
        if (screen)
            window.setGeometry(screen->geometry());
        window.show();
    } else {
        window.show();
        if (screen)
            window.move(screen->geometry().topLeft());
    }
    return scaled;
}

double DrawnScale(const QWidget& window) {
    return DrawnOf(window).scale;
}

bool DrawnAsDesigned(const QWidget& window) {
    return DrawnOf(window).Designed();
}

QRect DrawnRect(const QWidget& window) {
    const QWidget& top = *window.window();
    const Drawn d = DrawnOf(top);
    if (d.Designed())
        return QRect(top.mapToGlobal(QPoint(0, 0)), top.size());
    const QSize designed = d.designed;
    const QPoint at(int(std::lround(d.origin.x())), int(std::lround(d.origin.y())));
    return QRect(top.mapToGlobal(at), QSize(int(std::lround(designed.width() * d.scale)),
                                            int(std::lround(designed.height() * d.scale))));
}

QWidget* DrawnWindow(QWidget& window) {
    return window.window();
}

}  // namespace tb
