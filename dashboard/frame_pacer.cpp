// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_pacer.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <string>

namespace tb {

namespace {

// The shortest time between frames: one refresh of the window's screen.
qint64 RefreshNs(const QWidget* window) {
    const QScreen* screen = window->screen();
    // A missing screen or a rate of 1 Hz or less counts as 60 Hz, about 16.7 ms per frame.
    const double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return qint64(1e9 / hz);
}

}  // namespace

FramePacer::FramePacer(QWidget* window) : QObject(window), window_(window) {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FramePacer::Release);
    window->installEventFilter(this);
}

void FramePacer::NoteRecord() {
    lastRecord_ = clock_.nsecsElapsed();
    if (firstUnframed_ < 0)
        firstUnframed_ = lastRecord_;
}

void FramePacer::PaintNow() {
    if (!window_)
        return;
    // A widget shown since the last frame asks for its paint with a posted
    // event of its own, which makes its part of the window wait to be painted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    // A request the window has made and not yet handled is held first.
    QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
    if (heldSince_ < 0)
        return;
    timer_.stop();
    releasing_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    releasing_ = false;
}

// The longer of two waits counts. With a record at 100 ms, a frame held since 95 ms and now at 102
// ms, the burst needs 6 ms more and the hold limit allows 93, so the wait is 6 ms unless the
// screen refresh asks for more.
qint64 FramePacer::WaitNs(qint64 now) const {
    qint64 wait = 0;
    if (lastFrame_ >= 0)
        wait = std::max(wait, lastFrame_ + RefreshNs(window_) - now);
    if (lastRecord_ >= 0 && heldSince_ >= 0) {
        const qint64 burst = lastRecord_ + kQuietNs - now;
        const qint64 longest = heldSince_ + kLongestHoldNs - now;
        wait = std::max(wait, std::min(burst, longest));
    }
    return wait;
}

// A repaint the window asks for is held back (the request swallowed, so the
// window asks no more) and handed back once the burst is over.
bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 now = clock_.nsecsElapsed();
    // The request posted by Release passes without a new check; otherwise a record arriving in
    // between could hold it again.
    if (releasing_) {
        releasing_ = false;
        Framed(now);
        return false;
    }
    if (heldSince_ < 0)
        heldSince_ = now;
    const qint64 wait = WaitNs(now);
    if (wait <= 0) {
        Framed(now);
        return false;
    }
    // Rounded up to whole milliseconds, so the timer does not fire before the wait is over:
    // 6,000,001 ns gives 7 ms.
    timer_.start(int(std::max<qint64>(1, (wait + 999'999) / 1'000'000)));
    return true;
}

void FramePacer::Release() {
    if (!window_)
        return;
    // Records may have arrived since the timer was started, so the wait is worked out again.
    const qint64 wait = WaitNs(clock_.nsecsElapsed());
    if (wait > 0) {
        timer_.start(int(std::max<qint64>(1, (wait + 999'999) / 1'000'000)));
        return;
    }
    releasing_ = true;
    QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void FramePacer::Framed(qint64 now) {
    heldSince_ = -1;
    lastFrame_ = now;
    const qint64 waited = firstUnframed_ < 0 ? 0 : now - firstUnframed_;
    firstUnframed_ = -1;
    if (frameLog_ < 0)
        return;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The frame's time and how long the oldest record it shows has waited
    // for it (0: none since the last frame).
    const std::string line = std::to_string(us) + " " + std::to_string(waited / 1000) + "\n";
    [[maybe_unused]] const auto n = ::write(frameLog_, line.data(), line.size());
}

}  // namespace tb
