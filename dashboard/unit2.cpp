// SPDX-License-Identifier: GPL-3.0-or-later
#include "unit2.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <cmath>

#include "error_report.h"
#include "failure.h"
#include "fonts.h"
#include "layout.h"
#include "mask_edit.h"
#include "number_text.h"
#include "scaled_window.h"

namespace tb {

namespace {

constexpr const char* kInvalidInput = "Invalid input value.  Use escape key to abandon changes";
constexpr QSize kClient{134, 111};
constexpr int kFontPixels = 11;

// The controls' designed places in the client area.
struct Place {
    const char* name;
    QRect rect;
};
constexpr Place kPlaces[] = {
    {"Button1", {48, 32, 75, 25}},
    {"MaskEdit1", {8, 32, 25, 21}},
    {"Button2", {8, 72, 113, 25}},
    {"Label1", {8, 8, 83, 13}},
};

int Scaled(int designed, double scale) {
    return int(std::lround(designed * scale));
}

QRect Scaled(const QRect& r, double scale) {
    return QRect(Scaled(r.left(), scale), Scaled(r.top(), scale), Scaled(r.width(), scale),
                 Scaled(r.height(), scale));
}

}  // namespace

TForm2::TForm2(ErrorReport& report, std::function<void(double)> setPendingRefuel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      report_(report),
      setPendingRefuel_(std::move(setPendingRefuel)),
      client_(new QWidget(this)) {
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("Новая заправка"));
    client_->setObjectName("Client");

    // Created in tab order.
    Button1 = new QPushButton(QStringLiteral("Готово"), client_);
    Button1->setObjectName("Button1");
    // The platform's message; the error report adds the full stop.
    MaskEdit1 =
        new MaskEdit(client_, [this] { Guarded(report_, [] { throw Failure(kInvalidInput); }); });
    MaskEdit1->setObjectName("MaskEdit1");
    Button2 = new QPushButton(QStringLiteral("Полный бак"), client_);
    Button2->setObjectName("Button2");
    Label1 = new QLabel(QStringLiteral("Новая заправка"), client_);
    Label1->setObjectName("Label1");
    SetScale(1);

    setTabOrder(Button1, MaskEdit1);
    setTabOrder(MaskEdit1, Button2);
    // Enter presses "Готово" wherever the focus is: no button takes the
    // default over when it or the entry before it gets the focus.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    Button1->setDefault(true);
    Button1->setFocus(Qt::OtherFocusReason);

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

void TForm2::Follow(QWidget* window) {
    window_ = window;
}

// Every size and font of the dialog at `scale` times the designed ones.
void TForm2::SetScale(double scale) {
    frame_.scale = scale;
    setFont(InstalledFont(FaceFont(QString::fromLatin1(kSansFace),
                                   std::max(1, Scaled(kFontPixels, scale)))));
    client_->setGeometry(frame_.Left(), frame_.Top(), Scaled(kClient.width(), scale),
                         Scaled(kClient.height(), scale));
    for (const Place& p : kPlaces) {
        if (auto* w = client_->findChild<QWidget*>(QLatin1String(p.name))) {
            w->setGeometry(Scaled(p.rect, scale));
        }
    }
    setFixedSize(client_->width() + 2 * frame_.Border(), client_->height() + frame_.Top() +
                                                             frame_.Border());
    update();
}

// The litres as entered: nothing for 0.
void TForm2::Take(double litres) {
    if (litres != 0) {
        setPendingRefuel_(litres);
    }
}

// Enter presses the default button even when the mask is not satisfied, so
// the entry is checked here, where the dialog accepts.
void TForm2::Button1Click() {
    if (!MaskEdit1->Validate()) {
        return;
    }
    const std::string text = MaskEdit1->EntryText().toStdString();
    if (Guarded(report_, [&] { Take(ToFloat(text)); })) {
        MaskEdit1->Commit();
        accept();
    }
}

void TForm2::Button2Click() {
    if (!MaskEdit1->Validate()) {
        return;
    }
    if (fullTank_) {
        fullTank_();
    } else {
        setPendingRefuel_(kTankCapacity);
    }
    MaskEdit1->Commit();
    accept();
}

// Esc abandons a change to the entry (the entry takes it first); on an
// unchanged entry it closes the dialog as its close box does.
void TForm2::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->matches(QKeySequence::Cancel)) {
        e->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TForm2::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && CloseBox().contains(e->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mouseReleaseEvent(e);
}

void TForm2::paintEvent(QPaintEvent*) {
    frame_.Paint(*this, windowTitle());
}

// Each showing: the entry as first shown, the main window's scale and
// palette, centred on it; the keyboard's focus taken also where no window
// manager gives it.
void TForm2::showEvent(QShowEvent* e) {
    // The entry takes the keyboard with its text selected: typing replaces it.
    MaskEdit1->Reset();
    MaskEdit1->setFocus(Qt::OtherFocusReason);
    MaskEdit1->selectAll();
    if (window_) {
        SetScale(DrawnScale(*window_));
        setPalette(window_->palette());
        if (QWindow* handle = windowHandle()) {
            if (QWidget* top = DrawnWindow(*window_); top && top->windowHandle()) {
                handle->setTransientParent(top->windowHandle());
            }
        }
    }
    PlaceOverDashboard(*this, window_);
    QDialog::showEvent(e);
    raise();
    activateWindow();
}

}  // namespace tb
