// SPDX-License-Identifier: GPL-3.0-or-later
#include "scaled_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "text_field.h"

namespace tb {

double FitFactor(QSize screen, QSize designed) {
    if (screen.width() <= 0 || screen.height() <= 0)
        return 1;
    return std::min(double(screen.width()) / designed.width(),
                    double(screen.height()) / designed.height());
}

double ScaleFor(const ScreenOptions& options, QSize screen) {
    if (options.scale)
        return *options.scale;
    if (options.fit || options.kiosk)
        return FitFactor(screen);
    return 1;
}

ScaledWindow::ScaledWindow(QWidget& window, double scale)
    : QGraphicsView(static_cast<QWidget*>(nullptr)), window_(&window), scale_(scale) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(window.windowTitle());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    setBackgroundBrush(window.palette().color(QPalette::Button));
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    proxy_ = scene->addWidget(&window);
    proxy_->setPos(0, 0);
    scene->setSceneRect(0, 0, kDesignedWindow.width(), kDesignedWindow.height());
    setAlignment(Qt::AlignCenter);
    setTransform(QTransform::fromScale(scale, scale));
    resize(int(kDesignedWindow.width() * scale + 0.5), int(kDesignedWindow.height() * scale + 0.5));
    window.installEventFilter(this);
}

ScaledWindow::~ScaledWindow() {
    if (window_)
        window_->removeEventFilter(this);
    if (proxy_)
        proxy_->setWidget(nullptr);
}

// The window's texts set since the last frame are laid out before the view
// paints a frame: one it asks for, or one the screen asks for (exposed).
// What that moves reaches the view as posted work (the window's own repaint
// request, which hands its changed parts to the scene, and the scene's
// update); both are taken in first, so the frame shows the fields where they
// now are.
void ScaledWindow::Settle() {
    if (TextField::SettleAll() && window_) {
        QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);
    }
}

bool ScaledWindow::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        Settle();
    }
    return QGraphicsView::event(event);
}

void ScaledWindow::showEvent(QShowEvent* event) {
    if (QWindow* w = windowHandle(); w && !watchingWindow_) {
        watchingWindow_ = true;
        w->installEventFilter(this);
    }
    QGraphicsView::showEvent(event);
}

QPixmap ScaledWindow::grab(const QRect& rectangle) {
    Settle();
    return QGraphicsView::grab(rectangle);
}

bool ScaledWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        Settle();
    }
    if (window_ && watched == window_) {
        switch (event->type()) {
            case QEvent::Move:
                // The window's own moves (centred, then to the corner) are the
                // view's to make on the screen; inside it stays at the origin.
                if (window_->pos() != QPoint(0, 0))
                    window_->move(0, 0);
                break;
            case QEvent::PaletteChange:
                // The margins around the window keep to its palette (a night one too).
                setBackgroundBrush(window_->palette().color(QPalette::Button));
                break;
            case QEvent::Close:
            case QEvent::Hide:
                // "Закрыть" closes the main window, which ends the program.
                close();
                break;
            default:
                break;
        }
    }
    return QGraphicsView::eventFilter(watched, event);
}

void ScaledWindow::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    centerOn(kDesignedWindow.width() / 2.0, kDesignedWindow.height() / 2.0);
}

std::unique_ptr<ScaledWindow> ShowMainWindow(QWidget& window, const ScreenOptions& options) {
    if (options.Designed()) {
        window.show();
        return nullptr;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : kDesignedWindow;
    const double scale = ScaleFor(options, size);
    auto view = std::make_unique<ScaledWindow>(window, scale);
    if (options.scale && screen && view->size().boundedTo(size) != view->size()) {
        // Once, when the window is shown: the part off the screen cannot be reached.
        std::cerr << QCoreApplication::applicationName().toStdString() << ": scale "
                  << *options.scale << " draws the window at " << view->width() << " x "
                  << view->height() << ", larger than the screen " << size.width() << " x "
                  << size.height() << ", whose edges cut it off; --fit draws it whole (scale "
                  << std::floor(FitFactor(size) * 100) / 100.0 << ")" << std::endl;
    }
    window.show();
    if (options.kiosk) {
        // The whole screen also where no window manager takes the full-screen request.
        if (screen)
            view->setGeometry(screen->geometry());
        view->showFullScreen();
    } else if (options.fit) {
        // The whole screen, the window centred in it, as the kiosk shows it.
        if (screen)
            view->setGeometry(screen->geometry());
        view->show();
    } else {
        if (screen)
            view->move(screen->geometry().topLeft());
        view->show();
    }
    return view;
}

double DrawnScale(const QWidget& window) {
    if (const QGraphicsProxyWidget* proxy = window.graphicsProxyWidget()) {
        if (proxy->scene() && !proxy->scene()->views().isEmpty())
            return proxy->scene()->views().front()->transform().m11();
    }
    return 1;
}

QRect DrawnRect(const QWidget& window) {
    if (const QGraphicsProxyWidget* proxy = window.graphicsProxyWidget()) {
        if (proxy->scene() && !proxy->scene()->views().isEmpty()) {
            const QGraphicsView* view = proxy->scene()->views().front();
            const QRectF inScene = proxy->sceneBoundingRect();
            const QRectF inView = view->transform().mapRect(inScene);
            const QPoint at = view->viewport()->mapToGlobal(view->mapFromScene(inScene.topLeft()));
            return QRect(at, QSize(int(std::lround(inView.width())),
                                   int(std::lround(inView.height()))));
        }
    }
    return QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
}

QWidget* DrawnWindow(QWidget& window) {
    if (const QGraphicsProxyWidget* proxy = window.graphicsProxyWidget()) {
        if (proxy->scene() && !proxy->scene()->views().isEmpty())
            return proxy->scene()->views().front();
    }
    return window.window();
}

}  // namespace tb
