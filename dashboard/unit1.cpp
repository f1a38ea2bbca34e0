// SPDX-License-Identifier: GPL-3.0-or-later
#include "unit1.h"

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "scaled_window.h"
#include "unit2.h"

namespace tb {

namespace {

// Wires the main window to its Board: button clicks, the one-second timer and records from the
// link each end in a Board call, and the Board draws through the display relay. While a record is
// handled, a store commit may call back into the window, which times it and so decides whether to
// paint before the next one. The refuel note is worked out afresh after each record, link change
// and refuel dialog.
std::unique_ptr<Clock> OwnClock(const DashboardConfig& c) {
    return c.clock ? nullptr : std::make_unique<SystemClock>();
}

struct ButtonBinding {
    const char* name;
    void (Board::*click)();
};

constexpr std::array<ButtonBinding, 10> kBoardButtons = {{
    {"Button1", &Board::Button1Click},
    {"Button2", &Board::Button2Click},
    {"Button3", &Board::Button3Click},
    {"Button4", &Board::Button4Click},
    {"Button5", &Board::Button5Click},
    {"Button6", &Board::Button6Click},
    {"Button8", &Board::Button8Click},
    {"Button9", &Board::Button9Click},
    {"Button11", &Board::Button11Click},
    {"Button12", &Board::Button12Click},
}};

}  // namespace

// board_ is built from the members before it, and clock_ may refer to what ownClock_ holds, so
// their declaration order in the class matters. The commit hook uses pacer_, which is set only
// after board_ is built, so the hook must not run during the Board's construction.
TForm1::TForm1(const DashboardConfig& config, QWidget* parent)
    : FormView(config.layout, parent),
      display_(*this),
      ownClock_(OwnClock(config)),
      clock_(config.clock ? *config.clock : *ownClock_),
      client_(config.serverTitle, config.linkDirectory),
      store_(config.storePath.empty() ? DefaultStorePath() : config.storePath),
      report_(QString::fromStdString(config.programName)),
      board_(BoardEnv{display_, client_, clock_, store_, report_, config.resets,
                      [this] { BeforeStoreCommit(); }},
             config.variant),
      pacer_(new FramePacer(this)) {
    setObjectName("Form1");
    client_.SetRecordHandler(
        [this](std::uint32_t tag, const std::uint8_t* data, std::size_t count) {
            // The answer is kept while the window catches up. AfterRecord comes first, so that the
            // commit's time does not include the pacer's or the note's work.
            const std::int32_t answer = board_.HandleRecord(tag, data, count);
            AfterRecord();
            pacer_->NoteRecord();
            ShowRefuelNote();
            return answer;
        });
    client_.SetConnectionObserver([this](int fd) { WatchConnection(fd); });
    BindButtons();
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, [this] { board_.Timer1Timer(); });
    report_.Follow(this);
    // FormCreate runs once the handlers and buttons are bound, but before the timer starts, so no
    // tick reaches the Board ahead of it.
    board_.FormCreate();
    ShowRefuelNote();
    timer1_.start();
}

// The handlers capture this window, so they are cleared before the members go. The notifier is
// deleted here because its slot uses client_, which would be gone by the time QObject deletes its
// children.
TForm1::~TForm1() {
    timer1_.stop();
    client_.SetConnectionObserver({});
    client_.SetRecordHandler({});
    delete notifier_;
}

// Slower than this, a commit would keep a frame from the screen: the next
// one's changes are painted before it starts.
constexpr qint64 kSlowCommitNs = 4'000'000;

void TForm1::BeforeStoreCommit() {
    // The last measured commit stands for the coming one: after one of 9 ms the window is painted
    // first, after one of 2 ms it is not.
    if (commitsSlow_) {
        pacer_->PaintNow();
    }
    committing_ = true;
    // Started after any painting, so that only the time from here on counts.
    commitClock_.start();
}

void TForm1::AfterRecord() {
    // A record that committed nothing leaves the last measurement as it was.
    if (committing_) {
        committing_ = false;
        commitsSlow_ = commitClock_.nsecsElapsed() > kSlowCommitNs;
    }
}

void TForm1::BindButtons() {
    for (const ButtonBinding& b : kBoardButtons) {
        // A button that is not found is skipped, so a layout may lack some of them.
        if (QPushButton* button = Button(b.name)) {
            connect(button, &QPushButton::clicked, this,
                    [this, click = b.click] { (board_.*click)(); });
        }
    }
    if (QPushButton* close = Button("Button7")) {
        connect(close, &QPushButton::clicked, this, &TForm1::Button7Click);
    }
    if (QPushButton* refuel = Button("Button10")) {
        connect(refuel, &QPushButton::clicked, this, &TForm1::Button10Click);
    }
}

void TForm1::Button7Click() {
    close();
}

void TForm1::SetRefuelDialog(TForm2* form2) {
    form2_ = form2;
    if (form2_) {
        form2_->Follow(this);
    }
}

// The keyboard comes back to the dashboard also where no window manager
// gives it back.
void TForm1::Button10Click() {
    // exec() returns only when the dialog has closed; a refuel may be pending by then, so the note
    // is refreshed.
    if (form2_) {
        form2_->exec();
        if (QWidget* top = DrawnWindow(*this)) {
            top->activateWindow();
        }
        ShowRefuelNote();
    }
}

void TForm1::LinkStateChanged(bool up) {
    if (up != linkUp_) {
        linkUp_ = up;
        ShowRefuelNote();
    }
}

void TForm1::ShowRefuelNote() {
    const BoardState& s = board_.state;
    const bool waiting = s.PendingRefuel != 0 && !linkUp_;
    if (!waiting) {
        if (note_) {
            note_->hide();
        }
        return;
    }
    if (!note_) {
        note_ = new QLabel(this);
        note_->setObjectName("RefuelNote");
        note_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        note_->setWordWrap(true);
        // Its text in a face drawn at the window's scale (the label lays its
        // text out at its own pixels).
        if (const double scale = DrawnScale(*this); scale != 1) {
            // QFontInfo gives a pixel size even where the font was set in points, for which
            // QFont::pixelSize() is -1. At scale 1.5, 11 pixels become 17 (16.5 rounded up).
            QFont f = note_->font();
            f.setPixelSize(std::max(1, int(std::lround(QFontInfo(f).pixelSize() * scale))));
            note_->setFont(f);
        }
        if (const QPushButton* refuel = Button("Button10")) {
            const QRect b = DesignedGeometry(*refuel);
            // QRect::bottom() is the last row inside: a button at top 100 with height 25 ends at
            // 124, so the note starts at 130, five rows clear of it.
            PlaceDesigned(*note_, QRect(b.left() - 4, b.bottom() + 6, b.width() + 8, 30));
        }
    }
    note_->setText(s.PendingRefuelFull
                       ? QStringLiteral("Полный бак\nещё не учтён")
                       : QStringLiteral("Заправка %1 л\nещё не учтена").arg(s.PendingRefuel));
    note_->show();
}

// The notifier for a closed connection may be the one whose signal is being
// delivered right now, so it is disabled at once and deleted later.
void TForm1::WatchConnection(int fd) {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    // A negative descriptor means there is no connection to watch: the old notifier is dropped and
    // none replaces it.
    if (fd >= 0) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { client_.OnReadable(); });
    }
}

}  // namespace tb
