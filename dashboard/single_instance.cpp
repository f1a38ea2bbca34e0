// SPDX-License-Identifier: GPL-3.0-or-later
#include "single_instance.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <iostream>

#include "quit_on_signal.h"
#include "scaled_window.h"

namespace tb {

namespace {

// Settles at start-up whether this dashboard may run on its store, and words the messages that go
// with it. The constructor takes the lock and decides; a dashboard that may not start goes through
// Decline, which asks the keeper forward, reports, and hands back the exit status. One that runs
// registers its form with BringToFrontOnAsk, so that later asks arriving on the lock's descriptor
// are answered from the event loop.
constexpr const char* kShareStore = "--share-store";

std::string KeeperText(const InstanceLock& lock) {
    if (const auto& keeper = lock.Keeper())
        return keeper->program + " (pid " + std::to_string(keeper->pid) + ")";
    return "another dashboard";
}

// Platforms that draw nowhere a driver could see a box.
bool HasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The window on the screen: a form drawn scaled is shown by its view.
void BringToFront(QWidget& form) {
    // Only the minimised bit is cleared, so a window that was full screen or maximised before it
    // was minimised comes back that way.
    QWidget& window = *DrawnWindow(form);
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.raise();
    window.activateWindow();
}

}  // namespace

bool TakeShareStoreOption(std::vector<std::string>& args) {
    bool given = false;
    // The scan starts after the program name, or at the end for an empty vector. erase returns the
    // element after the removed one, so the iterator moves on only in the other branch; repeated
    // options are all removed.
    for (auto it = args.begin() + (args.empty() ? 0 : 1); it != args.end();) {
        if (*it == kShareStore) {
            given = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return given;
}

std::string ShareStoreHelp() {
    return "  --share-store              count on the store even while another dashboard\n"
           "                             keeps it; for tests only: both dashboards count\n"
           "                             every drive, so every figure is doubled\n";
}

std::string ExitStatusHelp() {
    return "Exit status: 0 when the window was closed or a termination signal came;\n"
           "1 when no display could be opened (a graphical session, xvfb-run, or\n"
           "-platform offscreen); 2 for a bad option, said before any display is\n"
           "opened; 3 when another dashboard (either program) keeps the\n"
           "store: it is brought to the front and this one does not start, so no\n"
           "drive is counted twice.\n";
}

// The lock is taken in the initialiser list, so its state is settled before the body runs. starts_
// keeps its default of true unless another dashboard keeps the store and share is false; that case
// prints nothing here, because Decline does the telling.
SingleDashboard::SingleDashboard(const std::string& storePath, const std::string& program,
                                 bool share)
    : storePath_(storePath), program_(program), lock_(InstanceLock::Take(storePath, program)) {
    switch (lock_.state()) {
        case InstanceLock::State::kHeld:
            break;
        case InstanceLock::State::kKeptByAnother:
            starts_ = share;
            if (share) {
                std::cerr << program_ << ": " << KeeperText(lock_) << " keeps the store "
                          << storePath_ << "; with " << kShareStore
                          << " this one counts on it too, so every drive is counted twice\n";
            }
            break;
        // Without a working lock the dashboard still starts; the user is only warned that a second
        // one would not be noticed.
        case InstanceLock::State::kUnguarded:
            std::cerr << program_ << ": a second dashboard on " << storePath_
                      << " cannot be kept out: " << lock_.Why() << "\n";
            break;
    }
}

int SingleDashboard::Decline() {
    // The ask comes first because its result decides the wording of both the console line and the
    // box.
    const bool fronted = lock_.AskKeeperToFront();
    const std::string keeper = KeeperText(lock_);
    const std::string front = fronted ? "its window is brought to the front"
                                      : "its window could not be brought to the front";
    std::cerr << program_ << ": " << keeper << " keeps the store " << storePath_ << "; " << front
              << ", and this one does not start, so no drive is counted twice (status "
              << kStoreKeptStatus << ")\n";
    if (!HasDisplay())
        return kStoreKeptStatus;
    // Installed before the loop below runs, so a termination signal ends the wait for the box and
    // the status is still returned.
    QuitOnTerminationSignals();
    auto* box = new QMessageBox(
        QMessageBox::Information, QString::fromStdString(program_),
        QString::fromStdString(keeper + " already keeps the trips of " + storePath_ + ", and " +
                               front + ".\nThis " + program_ +
                               " does not start, so no drive is counted twice."),
        QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // The box is the timer's context object: if the user closes it early it is deleted, and the
    // timer's call is dropped with it.
    QTimer::singleShot(kBoxSeconds * 1000, box, &QWidget::close);
    box->show();
    QApplication::exec();
    return kStoreKeptStatus;
}

void SingleDashboard::BringToFrontOnAsk(QWidget& form) {
    if (lock_.AskFd() < 0)
        return;
    // The notifier is a child of the form and goes with it. Its handler also uses this object's
    // lock and program name, so this object has to outlive the event handling.
    auto* notifier = new QSocketNotifier(lock_.AskFd(), QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [this, &form] {
        // Takes every waiting ask in one activation, so several dashboards started close together
        // are each reported.
        while (const auto asker = lock_.TakeAsk()) {
            std::cerr << program_ << ": another dashboard (pid " << *asker
                      << ") was started on this store and does not count; this window is "
                         "brought to the front\n";
            if (HasDisplay())
                BringToFront(form);
        }
    });
}

}  // namespace tb
