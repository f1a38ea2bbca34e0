// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-screenshot: grabs the whole screen of the display it runs on and
// writes it as a PNG, for the headless main job.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tripboard-screenshot OUT.png\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "tripboard-screenshot: no screen\n");
        return 1;
    }
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "tripboard-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
