// SPDX-License-Identifier: GPL-3.0-or-later
// One dashboard per store, as the programs start: the store's lock is taken
// once the command line has been read and before any window connects to the
// server. A dashboard (of either build) started while another keeps the same
// store does not count: it asks the other to bring its window to the front,
// says on standard error (and, with a display, in a box that closes by
// itself) which program and process keep the store, and ends with
// kStoreKeptStatus. The dashboard that keeps the store brings its window to
// the front when asked.
//
// --share-store lets a dashboard count on a store that another keeps: for
// tests that run two dashboards on one store on purpose; then both count
// every drive.
#pragma once

#include <string>
#include <vector>

#include "instance_lock.h"

class QWidget;

namespace tb {

// The exit status of a dashboard that did not start because another keeps
// its store (0 is a dashboard that ran, 2 a bad command line).
inline constexpr int kStoreKeptStatus = 3;

// Takes --share-store out of args (args[0] stays); true when it was given.
bool TakeShareStoreOption(std::vector<std::string>& args);

// The option's lines of --help, and the exit statuses.
std::string ShareStoreHelp();
std::string ExitStatusHelp();

class SingleDashboard {
  public:
    // Takes the lock of the store at storePath for `program`. Needs the
    // application object. A store kept elsewhere is said here only with
    // share (this one counts too) or when no lock can be had at all.
    SingleDashboard(const std::string& storePath, const std::string& program, bool share);

    // False when another dashboard keeps the store and share was not given.
    bool Starts() const { return starts_; }
    // For one that does not start: asks the keeper to the front, says who
    // keeps the store, shows the box where there is a display (until it is
    // closed, a termination signal comes or kBoxSeconds pass) and returns
    // the status to end with.
    int Decline();

    // From now on an ask of a second dashboard brings the window that shows
    // `form` (the form itself, also when it is drawn scaled) to the
    // front. Lives with `form`.
    void BringToFrontOnAsk(QWidget& form);

    static constexpr int kBoxSeconds = 20;

  private:
    std::string storePath_;
    std::string program_;
    InstanceLock lock_;
    bool starts_ = true;
};

}  // namespace tb
