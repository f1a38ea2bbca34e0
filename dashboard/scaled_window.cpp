// SPDX-License-Identifier: GPL-3.0-or-later
#include "scaled_window.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "text_field.h"

namespace tb {

namespace {

// The window in the scene, kept as a picture at the screen's pixels (the
// scene's device-coordinate cache): a frame draws into it only the parts of
// the window that changed, and the view shows the picture. The cache hands
// each paint the changed rectangles as the painter's clip; the window is
// rendered over just those, in one pass, so only the widgets that lie in
// them are drawn, each once.
class FormProxy : public QGraphicsProxyWidget {
  public:
    FormProxy() { setCacheMode(QGraphicsItem::DeviceCoordinateCache); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
        QWidget* w = widget();
        if (!w || !w->isVisible())
            return;
        const QRect whole = rect().toAlignedRect();
        if (!painter->hasClipping()) {
            const QRect exposed = option->exposedRect.toAlignedRect() & whole;
            if (!exposed.isEmpty())
                DrawPart(*painter, *w, exposed);
            return;
        }
        // The changed rectangles in the cache's pixels, exactly as it clips to
        // them, taken back to the window's pixels and widened by two of them,
        // so that every widget that reaches into one is drawn. The cache
        // paints into a fresh transparent picture of the changed rectangles'
        // box and copies just the changed pixels from it, so the part is drawn
        // unclipped: the window's background, then every widget that lies in
        // it, each clipped to its own place as in a paint of the whole window.
        // Every changed pixel is then the one a whole paint gives (a painter's
        // clip taken through the scale would move its edges by a pixel, and
        // text under a clip that is not whole pixels is drawn another way).
        // The cache lies on whole pixels of the view and keeps the fraction of
        // a pixel at which the view places the window, so the window is drawn
        // at the very coordinates a paint of the whole view draws it at.
        const QTransform toPicture = painter->worldTransform();
        painter->resetTransform();
        const QRegion changed = painter->clipRegion();
        painter->setWorldTransform(toPicture);
        const QTransform toWindow = toPicture.inverted();
        QRegion part;
        for (const QRect& pixels : changed)
            part += toWindow.mapRect(QRectF(pixels)).toAlignedRect().adjusted(-2, -2, 2, 2) & whole;
        if (part.isEmpty())
            return;
        painter->setClipping(false);
        DrawPart(*painter, *w, part);
    }

  private:
    // The window's background over `part`, each rectangle in a fill whose
    // edges keep to whole pixels (antialiased, neighbouring fills would leave
    // faint seams along their edges), then the widgets that lie in it.
    static void DrawPart(QPainter& painter, QWidget& window, const QRegion& part) {
        const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (const QRect& r : part)
            painter.fillRect(r, window.palette().brush(window.backgroundRole()));
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        window.render(&painter, part.boundingRect().topLeft(), part, QWidget::DrawChildren);
    }
};

// The view's drawing area, which can tell a paint for the screen from one
// into a picture (QWidget::grab or render of the view).
class Viewport : public QWidget {
  public:
    bool DrawnElsewhere() const {
        QPoint offset;
        const QPaintDevice* into = redirected(&offset);
        QBackingStore* screen = window()->backingStore();
        return into && (!screen || into != screen->paintDevice());
    }
};

}  // namespace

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
    // The view draws every pixel of its area itself (drawBackground and the
    // window's picture), so nothing is filled under it first.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setViewport(new Viewport);
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    // The picture draws the window's background itself (FormProxy::DrawPart).
    filledBackground_ = window.autoFillBackground();
    window.setAutoFillBackground(false);
    proxy_ = new FormProxy;
    scene->addItem(proxy_);
    proxy_->setWidget(&window);
    proxy_->setPos(0, 0);
    scene->setSceneRect(0, 0, kDesignedWindow.width(), kDesignedWindow.height());
    setAlignment(Qt::AlignCenter);
    setTransform(QTransform::fromScale(scale, scale));
    resize(int(kDesignedWindow.width() * scale + 0.5), int(kDesignedWindow.height() * scale + 0.5));
    window.installEventFilter(this);
}

ScaledWindow::~ScaledWindow() {
    if (window_) {
        window_->removeEventFilter(this);
        window_->setAutoFillBackground(filledBackground_);
    }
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
    TextField::SettleAll();
    if (window_) {
        QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(scene(), QEvent::MetaCall);
    }
}

// On the screen the view shows the kept picture, updated where the window
// changed. Drawn into a picture, the window is painted afresh instead, whole,
// and composed as the kept one is: drawn at the screen's pixels into a
// transparent picture of the window's bounds widened by a pixel, which is
// then laid over the margins; so a fresh paint is what the screen should hold.
void ScaledWindow::paintEvent(QPaintEvent* event) {
    if (!proxy_ || !static_cast<Viewport*>(viewport())->DrawnElsewhere()) {
        QGraphicsView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHints(renderHints());
    painter.setWorldTransform(viewportTransform());
    drawBackground(&painter, mapToScene(event->rect()).boundingRect());
    const QTransform toView = proxy_->sceneTransform() * viewportTransform();
    const QRectF bounds = proxy_->boundingRect();
    const QRect inView = toView.mapRect(bounds).toRect().adjusted(-1, -1, 1, 1);
    const qreal ratio = viewport()->devicePixelRatio();
    QPixmap picture(inView.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter fresh(&picture);
        fresh.setRenderHints(painter.renderHints());
        fresh.setWorldTransform(toView * QTransform::fromTranslate(-inView.left(), -inView.top()));
        QStyleOptionGraphicsItem option;
        option.exposedRect = bounds.adjusted(-1, -1, 1, 1);
        proxy_->paint(&fresh, &option, nullptr);
    }
    painter.setWorldTransform(QTransform());
    painter.drawPixmap(inView.topLeft(), picture);
}

// The margins around the window, in the face colour. The window's picture
// covers its own pixels whole, except along its edges, where the scale may
// end it within a pixel; the background is drawn only outside the pixels it
// covers whole, so a frame does not fill the changed part twice.
void ScaledWindow::drawBackground(QPainter* painter, const QRectF& rect) {
    const QTransform toView = painter->worldTransform();
    QRegion margins(toView.mapRect(rect).toAlignedRect());
    if (proxy_ && proxy_->isVisible()) {
        const QRectF window = toView.mapRect(proxy_->sceneBoundingRect());
        const QPoint topLeft(int(std::ceil(window.left())), int(std::ceil(window.top())));
        const QPoint end(int(std::floor(window.right())), int(std::floor(window.bottom())));
        margins -= QRect(topLeft, end - QPoint(1, 1));
    }
    if (margins.isEmpty())
        return;
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const QRect& r : margins)
        painter->fillRect(r, backgroundBrush());
    painter->restore();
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

// A fresh paint of the whole window (see paintEvent), not the kept picture.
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
