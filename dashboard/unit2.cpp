#include "unit2.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "error_report.h"
#include "failure.h"
#include "fonts.h"
#include "layout.h"
#include "mask_edit.h"
#include "number_text.h"

namespace tb {

namespace {
constexpr const char* kInvalidInput = "Invalid input value.  Use escape key to abandon changes";
}

TForm2::TForm2(ErrorReport& report, std::function<void(double)> setPendingRefuel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      report_(report),
      setPendingRefuel_(std::move(setPendingRefuel)) {
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("Новая заправка"));
    setFont(InstalledFont(FaceFont(QString::fromLatin1(kSansFace), 11)));
    setFixedSize(134, 111);

    // Created in tab order.
    Button1 = new QPushButton(QStringLiteral("Готово"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(48, 32, 75, 25);
    // The platform's message; the error report adds the full stop.
    MaskEdit1 =
        new MaskEdit(this, [this] { Guarded(report_, [] { throw Failure(kInvalidInput); }); });
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setGeometry(8, 32, 25, 21);
    Button2 = new QPushButton(QStringLiteral("Полный бак"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(8, 72, 113, 25);
    Label1 = new QLabel(QStringLiteral("Новая заправка"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 83, 13);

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

// Enter presses the default button even when the mask is not satisfied, so
// the entry is checked here, where the dialog accepts.
void TForm2::Button1Click() {
    if (!MaskEdit1->Validate()) {
        return;
    }
    const std::string text = MaskEdit1->EntryText().toStdString();
    if (Guarded(report_, [&] { setPendingRefuel_(ToFloat(text)); })) {
        MaskEdit1->Commit();
        accept();
    }
}

void TForm2::Button2Click() {
    if (!MaskEdit1->Validate()) {
        return;
    }
    setPendingRefuel_(kTankCapacity);
    if (fullTank_) {
        fullTank_();
    }
    MaskEdit1->Commit();
    accept();
}

// The dialog has no cancel button: Esc abandons a change to the entry (the
// entry takes it first) and otherwise does nothing.
void TForm2::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->matches(QKeySequence::Cancel)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Centred on the screen, not on the main window.
void TForm2::showEvent(QShowEvent* e) {
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
    }
    QDialog::showEvent(e);
}

}  // namespace tb
