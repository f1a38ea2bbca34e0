// SPDX-License-Identifier: GPL-3.0-or-later
// Paints the window once per burst of server records: a repaint the window
// asks for while records are arriving waits until they have stopped for a
// moment (or until a frame's longest wait is over, under a steady stream),
// and frames never come faster than the screen refreshes. What the window
// shows once a frame is painted is exactly what it would show unpaced.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace tb {

class FramePacer : public QObject {
  public:
    // No record for this long ends a burst.
    static constexpr qint64 kQuietNs = 8'000'000;
    // The longest a frame waits for a burst to end.
    static constexpr qint64 kLongestHoldNs = 100'000'000;

    explicit FramePacer(QWidget* window);

    // A record has been handled (its changes are made).
    void NoteRecord();
    // Paints the frame that waits, if one does, now: what the window was
    // given is on the screen before the caller goes on (a slow store commit).
    void PaintNow();
    // Each frame appends a line to fd (for the benchmarks): its wall-clock
    // time in microseconds, and how many microseconds the oldest record
    // handled since the frame before has waited for it; -1: none.
    void SetFrameLog(int fd) { frameLog_ = fd; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    qint64 WaitNs(qint64 now) const;
    void Release();
    void Framed(qint64 now);

    QPointer<QWidget> window_;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 lastRecord_ = -1;
    qint64 lastFrame_ = -1;
    qint64 heldSince_ = -1;  // -1: no frame waiting
    qint64 firstUnframed_ = -1;  // the oldest record since the last frame; -1: none
    bool releasing_ = false;
    int frameLog_ = -1;
};

}  // namespace tb
