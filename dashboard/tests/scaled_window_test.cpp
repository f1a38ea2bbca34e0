// SPDX-License-Identifier: GPL-3.0-or-later
// The designed window on screens of other sizes: the options, the fit, and
// the window drawn at the screen's scale.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>

#include "form_view.h"
#include "layout.h"
#include "qt_app.h"
#include "scaled_window.h"
#include "screen_options.h"

namespace tb::test {
namespace {

TEST(ScreenOptions, OwnOptionsAreTakenAndTheRestLeftForTheToolkit) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool fit, kiosk;
        std::optional<double> scale;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {{"tripboard"}, true, false, false, {}, {"tripboard"}},
        {{"tripboard", "--fit"}, true, true, false, {}, {"tripboard"}},
        {{"tripboard", "--kiosk"}, true, true, true, {}, {"tripboard"}},  // implies the fit
        {{"tripboard", "--scale", "1.25"}, true, false, false, 1.25, {"tripboard"}},
        {{"tripboard", "--scale=0.5", "-platform", "offscreen"},
         true, false, false, 0.5, {"tripboard", "-platform", "offscreen"}},
        {{"tripboard", "--scale"}, false, false, false, {}, {}},
        {{"tripboard", "--scale", "0.1"}, false, false, false, {}, {}},
        {{"tripboard", "--scale", "1,5"}, false, false, false, {}, {}},
        {{"tripboard", "--scale", "inf"}, false, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        std::string error;
        const auto options = TakeScreenOptions(args, &error);
        ASSERT_EQ(bool(options), c.ok) << c.args.back();
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options->fit, c.fit) << c.args.back();
        EXPECT_EQ(options->kiosk, c.kiosk) << c.args.back();
        EXPECT_EQ(options->scale, c.scale) << c.args.back();
        EXPECT_EQ(args, c.rest) << c.args.back();
    }
    // Which give the designed window in a window of its own: a scale of 1
    // does, also over a fit asked for elsewhere; a kiosk never does.
    const struct {
        std::vector<std::string> args;
        bool designed;
    } designed[] = {
        {{"tripboard"}, true},
        {{"tripboard", "--scale=1"}, true},
        {{"tripboard", "--fit", "--scale=1"}, true},
        {{"tripboard", "--fit"}, false},
        {{"tripboard", "--scale=1.5"}, false},
        {{"tripboard", "--kiosk", "--scale=1"}, false},
    };
    for (const auto& c : designed) {
        std::vector<std::string> args = c.args;
        std::string error;
        EXPECT_EQ(TakeScreenOptions(args, &error)->Designed(), c.designed) << c.args.back();
    }
}

TEST(FitFactor, CommonCarScreensTakeTheWholeWindowWithItsProportions) {
    struct Case {
        QSize screen;
        double factor;
    };
    // The factor is the smaller of width / 1024 and height / 600. For 800 x 480 these are 0.78125
    // and 0.8, so the width decides; for 1920 x 720 they are 1.875 and 1.2, so the height does. An
    // empty screen size gives 1.0.
    const Case cases[] = {
        {{800, 480}, 0.78125}, {{1024, 600}, 1.0},  {{1280, 720}, 1.2},
        {{1280, 800}, 1.25},   {{1920, 720}, 1.2},  {{0, 0}, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FitFactor(c.screen), c.factor) << c.screen.width() << "x" << c.screen.height();
    ScreenOptions designed, forced;
    // A given scale is used as it stands, even where the window then outgrows the screen: 2 on 800
    // x 480.
    forced.scale = 2;
    EXPECT_EQ(ScaleFor(designed, {800, 480}), 1.0);  // as designed on every screen
    EXPECT_EQ(ScaleFor(forced, {800, 480}), 2.0);
}

// The difference, channel by channel and averaged, between two images of one size.
double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

TEST(ScaledWindow, WholeLayoutIsScaledWithItsProportionsAndNothingCut) {
    QDir().mkpath(TRIPBOARD_ARTIFACTS_DIR);
    for (QSize screen : {QSize(800, 480), QSize(1280, 720), QSize(1280, 800), QSize(1920, 720)}) {
        const QString name = QString("%1x%2").arg(screen.width()).arg(screen.height());
        FormView form(FourTripLayout());
        form.show();
        QApplication::processEvents();
        const QImage asDesigned = form.grab().toImage();
        const double s = FitFactor(screen);
        ScaledWindow view(form, s);
        QApplication::processEvents();
        const QImage shot = form.grab().toImage();
        const QSize expected(int(std::lround(1024 * s)), int(std::lround(600 * s)));
        EXPECT_EQ(shot.size(), expected) << name.toStdString();
        EXPECT_EQ(DrawnRect(form).size(), expected) << name.toStdString();
        EXPECT_LE(shot.width(), screen.width());
        EXPECT_LE(shot.height(), screen.height());
        EXPECT_TRUE(shot.save(QString(TRIPBOARD_ARTIFACTS_DIR) + "/fit-" + name + ".png"));
        // The designed window shrunk or grown as a picture looks the same.
        const QImage designed =
            asDesigned.scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(MeanDifference(shot.convertToFormat(QImage::Format_RGB32),
                                 designed.convertToFormat(QImage::Format_RGB32)),
                  6.0)
            << name.toStdString();
        // Every control at its designed box times the scale, to the pixel,
        // from the design's corner (centred in the window's whole pixels).
        const double left = (shot.width() - 1024 * s) / 2;
        const double top = (shot.height() - 600 * s) / 2;
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (w->parentWidget() != &form || !w->isVisible())
                continue;
            const QRect d = DesignedGeometry(*w);
            const QRect g = w->geometry();
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_LE(std::abs(g.left() - (left + d.left() * s)), 0.5 + 1e-9);
            EXPECT_LE(std::abs(g.top() - (top + d.top() * s)), 0.5 + 1e-9);
            EXPECT_LE(std::abs(g.right() + 1 - (left + (d.right() + 1) * s)), 0.5 + 1e-9);
            EXPECT_LE(std::abs(g.bottom() + 1 - (top + (d.bottom() + 1) * s)), 0.5 + 1e-9);
        }
    }
}

TEST(ScaledWindow, InputReachesTheDesignedControlsWhereTheyAreDrawn) {
    FormView form(FourTripLayout());
    const double s = FitFactor({800, 480});
    ScaledWindow view(form, s, {800, 480});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    bool pressed = false;
    QObject::connect(form.Button("Button8"), &QPushButton::clicked, [&] { pressed = true; });
    // "Сброс Трип А" at (352, 184), 113 x 33 as designed; the design centred
    // on the 800 x 480 screen (a margin above and below it).
    const double top = (480 - 600 * s) / 2;
    const QPoint centre(int((352 + 56) * s), int(top + (184 + 16) * s));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(PumpUntil([&] { return pressed; }));
    // The logic's moves and sizes leave the window covering its screen.
    const QRect shown = form.geometry();
    form.MoveWindow(10, 20);
    form.SetWindowSize(1024, 600);
    EXPECT_EQ(form.geometry(), shown);
}

// Either may go first: a window destroyed before its scale goes cleanly;
// the other order gives the window back as designed.
TEST(ScaledWindow, WindowAndScaleMayEndInEitherOrder) {
    {
        auto form = std::make_unique<FormView>(FourTripLayout());
        ScaledWindow view(*form, 0.5);
        form->show();
        QApplication::processEvents();
        form.reset();
        QApplication::processEvents();
        EXPECT_EQ(view.Window(), nullptr);
    }
    FormView form(FourTripLayout());
    const QRect button = form.Button("Button8")->geometry();
    {
        ScaledWindow view(form, 0.5);
        form.show();
        QApplication::processEvents();
        EXPECT_NE(form.Button("Button8")->geometry(), button);
    }
    EXPECT_EQ(form.size(), QSize(1024, 600));
    EXPECT_EQ(form.Button("Button8")->geometry(), button);
    EXPECT_EQ(DrawnScale(form), 1.0);
}

}  // namespace
}  // namespace tb::test
