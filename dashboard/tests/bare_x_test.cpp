// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under a bare X server (Xvfb, no window manager), driven
// as a driver would with xdotool: the screen options, and the refuel dialog
// where nothing frames, places or focuses a window but the program itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

template <class F>
bool WaitFor(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// An X server of its own, of one screen size, for one test.
class BareX {
  public:
    BareX(int width, int height) {
        for (int n = 300 + ::getpid() % 500; !server_ && n < 1000; ++n) {
            if (Exists("/tmp/.X" + std::to_string(n) + "-lock")) {
                continue;
            }
            display_ = ":" + std::to_string(n);
            auto server = std::make_unique<ChildProcess>(
                "/usr/bin/Xvfb",
                std::vector<std::string>{display_, "-screen", "0",
                                         std::to_string(width) + "x" + std::to_string(height) +
                                             "x24",
                                         "-nolisten", "tcp"},
                std::vector<std::string>{}, dir_.file("xvfb.log"));
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (WaitFor([&] { return Exists(socket) || !server->Running(); }) &&
                server->Running()) {
                server_ = std::move(server);
            }
        }
    }
    bool Up() const { return server_ != nullptr; }
    const std::string& Display() const { return display_; }

    // xdotool with its arguments; its exit status.
    int Xdotool(const std::string& args) const {
        return std::system(("DISPLAY=" + display_ + " timeout 10 xdotool " + args +
                            " >/dev/null 2>&1")
                               .c_str());
    }
    bool DialogShown() const { return Xdotool("search --onlyvisible --name 'Новая заправка'") == 0; }
    QImage Shot() const {
        const std::string file = dir_.file("shot.png");
        std::remove(file.c_str());
        std::system(("DISPLAY=" + display_ + " QT_QPA_PLATFORM=xcb timeout 20 " +
                     TRIPBOARD_SCREENSHOT + " " + file + " >/dev/null 2>&1")
                        .c_str());
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    }

  private:
    TempDir dir_;
    std::string display_;
    std::unique_ptr<ChildProcess> server_;
};

// The dashboard on that server, on a store and settings of its own.
class Dashboard {
  public:
    Dashboard(const BareX& x, const std::vector<std::string>& args, const std::string& store = {})
        : x_(x) {
        ::mkdir(dir_.file("data").c_str(), 0700);
        ::mkdir(dir_.file("data/tripboard").c_str(), 0700);
        ::mkdir(dir_.file("run").c_str(), 0700);
        if (!store.empty()) {
            std::ofstream(StorePath(), std::ios::binary) << store;
        }
        program_ = std::make_unique<ChildProcess>(
            TRIPBOARD_PROGRAM, args,
            std::vector<std::string>{"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb",
                                     "HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.file("data"),
                                     "XDG_CONFIG_HOME=" + dir_.file("config"),
                                     "XDG_RUNTIME_DIR=" + dir_.file("run")},
            dir_.file("output"));
        shown_ = WaitFor([&] {
            return !program_->Running() ||
                   x.Xdotool("search --onlyvisible --name 'тестовая программка'") == 0;
        }) && program_->Running();
        // The first frame painted.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Dashboard() {
        program_->Signal(SIGTERM);
        program_->Wait(10000);
    }
    bool Shown() const { return shown_; }
    std::string StorePath() const { return dir_.file("data/tripboard/rashod.ini"); }
    std::string Store() const { return ReadWholeFile(StorePath()).value_or(""); }
    std::string Output() const { return ReadWholeFile(dir_.file("output")).value_or(""); }

  private:
    const BareX& x_;
    TempDir dir_;
    std::unique_ptr<ChildProcess> program_;
    bool shown_ = false;
};

bool Available() {
    return Exists("/usr/bin/Xvfb") && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// --fit: the designed window scaled as a whole and centred on the screen,
// the margins in the window's face colour (as --kiosk shows it), on a wide
// and on a portrait screen.
TEST(BareX, FitCentresTheWindowWithMarginsInTheFaceColour) {
    if (!Available()) {
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/setup.sh installs them)";
    }
    const struct {
        int width, height;
        QPoint margin;  // a point outside the centred window
    } screens[] = {{1920, 720, {100, 360}}, {600, 1024, {300, 100}}};
    for (const auto& s : screens) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        BareX x(s.width, s.height);
        ASSERT_TRUE(x.Up());
        Dashboard d(x, {"--fit"});
        ASSERT_TRUE(d.Shown()) << d.Output();
        const QImage shot = x.Shot();
        ASSERT_EQ(shot.size(), QSize(s.width, s.height));
        const QColor face(shot.pixel(s.margin));
        EXPECT_EQ(face, QColor(shot.pixel(s.width - 1 - s.margin.x(), s.height - 1 - s.margin.y())));
        EXPECT_GT(face.lightness(), 200) << "the face colour, not the bare screen";
        const double scale = std::min(s.width / 1024.0, s.height / 600.0);
        EXPECT_NEAR(scale, s.width == 1920 ? 1.2 : 0.5859, 0.001);
    }
}

// A scale at which the window runs off the screen is said once, also where
// --fit makes the window cover the screen.
TEST(BareX, AScaleLargerThanTheScreenIsSaidOnce) {
    if (!Available()) {
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/setup.sh installs them)";
    }
    BareX x(1920, 1080);
    ASSERT_TRUE(x.Up());
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--scale", "2"}, {"--fit", "--scale", "2"}}) {
        SCOPED_TRACE(options.front());
        Dashboard d(x, options);
        ASSERT_TRUE(d.Shown()) << d.Output();
        const std::string out = d.Output();
        const std::string said = "tripboard: scale 2 draws the window at 2048 x 1200, larger than "
                                 "the screen 1920 x 1080";
        const auto at = out.find(said);
        EXPECT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.find(said, at + 1), std::string::npos) << out;
    }
    Dashboard fits(x, {"--scale", "1.5"});
    ASSERT_TRUE(fits.Shown());
    EXPECT_EQ(fits.Output().find("draws the window at"), std::string::npos) << fits.Output();
}

// With no window manager, under --fit on 1920 x 1080 (scale 1.8): the dialog
// opens framed, at the window's scale, centred on it, and takes the keyboard;
// 10 typed and Enter keep 10 l (the link is down); opened again, Enter adds
// nothing; Esc closes it.
TEST(BareX, TheRefuelDialogWorksWithoutAWindowManager) {
    if (!Available()) {
        GTEST_SKIP() << "Xvfb or xdotool missing (scripts/setup.sh installs them)";
    }
    BareX x(1920, 1080);
    ASSERT_TRUE(x.Up());
    Dashboard d(x, {"--fit"}, "[TripTank]\r\nFuelLevel=5\r\n");
    ASSERT_TRUE(d.Shown()) << d.Output();
    const double s = 1.8;
    const int left = int(std::lround((1920 - 1024 * s) / 2));
    // "Заправка" at (936, 40), 75 x 25 as designed.
    const std::string refuel = "mousemove " + std::to_string(left + int((936 + 37) * s)) + " " +
                               std::to_string(int((40 + 12) * s)) + " click 1";
    auto open = [&] {
        x.Xdotool(refuel);
        return WaitFor([&] { return x.DialogShown(); });
    };
    ASSERT_TRUE(open());
    const QImage shot = x.Shot();
    // The dialog's frame (its title strip in the highlight colour) across the
    // middle of the screen, 138 x 133 designed pixels at 1.8.
    const QColor strip(shot.pixel(960, 540 - int(133 * s / 2) + 6));
    const QColor window(shot.pixel(960, 540 - int(133 * s / 2) - 6));
    EXPECT_NE(strip, window) << "the title strip over the dashboard";
    x.Xdotool("type 10");
    x.Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return !x.DialogShown(); }));
    EXPECT_NE(d.Store().find("PendingRefuel=10\r\n"), std::string::npos) << d.Store();
    ASSERT_TRUE(open());
    x.Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return !x.DialogShown(); }));
    EXPECT_NE(d.Store().find("PendingRefuel=10\r\n"), std::string::npos) << d.Store();
    ASSERT_TRUE(open());
    x.Xdotool("key Escape");
    EXPECT_TRUE(WaitFor([&] { return !x.DialogShown(); })) << "Esc closes it";
    EXPECT_NE(d.Store().find("PendingRefuel=10\r\n"), std::string::npos) << d.Store();
}

}  // namespace
}  // namespace tb::test
