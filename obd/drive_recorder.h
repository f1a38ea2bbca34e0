// SPDX-License-Identifier: GPL-3.0-or-later
// The drive record (--record FILE): every reading of every pass, in the
// record stream of tarmolink-sim, so that a real drive can be played back to
// the dashboard at home with `tarmolink-sim --replay FILE`:
//   <drive ms> TAB <id> TAB <value> TAB <descriptor>
// the drive time counted from the first pass recorded, texts in UTF-8.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "limited_file.h"
#include "readings_map.h"

namespace tb::obd {

class DriveRecorder {
  public:
    // Starts the file afresh; nothing, with the reason in *error, when it
    // cannot be written.
    static std::shared_ptr<DriveRecorder> Open(const std::string& path, std::string* error);

    // One pass sampled at `seconds` on a steady clock; passes come in order.
    void Write(double seconds, const std::vector<OutRecord>& records);

    // The record stops growing here (some days of driving), with a comment line.
    static constexpr long kLimitBytes = 256L << 20;

  private:
    explicit DriveRecorder(std::unique_ptr<LimitedFile> file) : file_(std::move(file)) {}
    std::unique_ptr<LimitedFile> file_;
    double first_ = -1;
    long long lastMs_ = 0;
};

}  // namespace tb::obd
