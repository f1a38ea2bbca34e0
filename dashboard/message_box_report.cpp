#include "message_box_report.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyle>
#include <cmath>

#include "cp1251.h"
#include "dialog_frame.h"
#include "fonts.h"
#include "layout.h"
#include "scaled_window.h"

namespace tb {

namespace {

// The box with the dialogs' own frame, over a window or the screen.
class FramedBox : public QMessageBox {
  public:
    FramedBox(const QString& title, const QString& text, QWidget* window)
        : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok),
          window_(window),
          beside_(QApplication::activeModalWidget()) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        frame_.scale = window ? DrawnScale(*window) : 1;
        if (window) {
            setPalette(window->palette());
        }
        if (frame_.scale != 1) {
            setFont(InstalledFont(FaceFont(QString::fromLatin1(kSansFace),
                                           std::max(1, int(std::lround(11 * frame_.scale))))));
            const int side = int(std::lround(
                style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this) *
                frame_.scale));
            setIconPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                              .pixmap(side, side));
        }
    }

  protected:
    void showEvent(QShowEvent* e) override {
        if (!framed_ && layout()) {
            framed_ = true;
            const QMargins m = layout()->contentsMargins();
            layout()->setContentsMargins(m.left() + frame_.Left(), m.top() + frame_.Top(),
                                         m.right() + frame_.Border(),
                                         m.bottom() + frame_.Border());
        }
        QMessageBox::showEvent(e);
        PlaceOverDashboard(*this, window_, beside_ != this ? beside_.data() : nullptr);
        raise();
        activateWindow();
    }
    void paintEvent(QPaintEvent*) override { frame_.Paint(*this, windowTitle()); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton &&
            frame_.CloseBox(width()).contains(e->position().toPoint())) {
            reject();
            return;
        }
        QMessageBox::mouseReleaseEvent(e);
    }

  private:
    QPointer<QWidget> window_;
    QPointer<QWidget> beside_;  // the dialog the box reports on, when one is open
    DialogFrame frame_;
    bool framed_ = false;
};

}  // namespace

void MessageBoxReport::Show(std::string_view message) {
    ShowWithDetail(message, {});
}

void MessageBoxReport::ShowWithDetail(std::string_view message, std::string_view detail) {
    const std::string utf8 = Cp1251ToUtf8(message);
    FramedBox box(title_, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), window_);
    if (!detail.empty())
        box.setInformativeText(QString::fromUtf8(detail.data(), qsizetype(detail.size())));
    box.exec();
}

}  // namespace tb
