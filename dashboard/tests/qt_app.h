// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests that run the Qt event loop (the application object itself
// is made by qt_app.cpp).
#pragma once

#include <QApplication>
#include <QElapsedTimer>

namespace tb::test {

// Runs the event loop until done() or a generous limit (a guard against a
// hang, not a timing).
template <class F>
bool PumpUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace tb::test
