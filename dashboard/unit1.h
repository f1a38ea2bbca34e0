// SPDX-License-Identifier: GPL-3.0-or-later
// Form1, the main window: the widgets of its layout table bound to the
// window's logic (the Board), the one-second Timer1, the server link watched
// from the event loop, the buttons and the standard error report.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "board.h"
#include "copydata_client.h"
#include "dashboard_config.h"
#include "display_relay.h"
#include "form_view.h"
#include "frame_pacer.h"
#include "message_box_report.h"
#include "trip_store.h"

class QLabel;
class QSocketNotifier;

namespace tb {

class TForm2;

class TForm1 : public FormView {
    Q_OBJECT
  public:
    // Runs FormCreate before the window is first shown.
    explicit TForm1(const DashboardConfig& config, QWidget* parent = nullptr);
    ~TForm1() override;

    Board& Logic() { return board_; }
    ErrorReport& Report() { return report_; }
    CopyDataClient& Link() { return client_; }
    QTimer& Timer1() { return timer1_; }
    FramePacer& Pacer() { return *pacer_; }
    // What the logic draws through; a layer beside the core may stand in it.
    DisplayRelay& Display() { return display_; }
    // The dialog follows this window (scale, palette, place).
    void SetRefuelDialog(TForm2* form2);
    TForm2* RefuelDialog() const { return form2_; }
    // Under "Заправка" while a refuel entered waits for the link: it is not
    // counted yet (the store keeps it). Null until the first one.
    QLabel* RefuelNote() const { return note_; }

    void Button7Click();   // "Закрыть"
    void Button10Click();  // "Заправка"

    // Passed on by the display relay: the note waits for the link.
    void LinkStateChanged(bool up) override;

  private:
    // A trip cycle's commit is about to start: what the window has received
    // is painted first when commits take long (an SD card); measured on each.
    void BeforeStoreCommit();
    void AfterRecord();
    void WatchConnection(int fd);
    void BindButtons();
    void ShowRefuelNote();

    DisplayRelay display_;
    std::unique_ptr<Clock> ownClock_;
    Clock& clock_;
    CopyDataClient client_;
    TripStore store_;
    MessageBoxReport report_;
    Board board_;
    QTimer timer1_;
    QSocketNotifier* notifier_ = nullptr;
    FramePacer* pacer_;
    TForm2* form2_ = nullptr;
    QLabel* note_ = nullptr;
    bool linkUp_ = false;  // a record came since the link was last lost
    // The last commit took longer than a quarter of a frame (and before the
    // first: unknown, so taken as slow).
    bool commitsSlow_ = true;
    bool committing_ = false;
    QElapsedTimer commitClock_;
};

}  // namespace tb
