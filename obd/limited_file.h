// SPDX-License-Identifier: GPL-3.0-or-later
// A text file the bridge writes line by line (the exchange log, the drive
// record): each line written at once, so the file holds everything up to a
// crash or a pulled plug, and the file stops growing at its limit, counted
// from the size it already has, with a last line that says so.
//
// It is opened as the dashboards open what they keep: only the user's own
// regular file that neither group nor others may write, through no symbolic
// link but the user's own; never a FIFO or device (looked at without
// blocking), and never the dashboards' store, logbook or any other file kept
// in the store's folder. A write that fails is said once on standard error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "file_bytes.h"

namespace tb::obd {

class LimitedFile {
  public:
    enum class Mode { kAppend, kFresh };
    // Nothing, with the reason in *error, when the file cannot be opened or
    // is refused.
    static std::unique_ptr<LimitedFile> Open(const std::string& path, Mode mode, long limitBytes,
                                             std::string* error);
    LimitedFile(const LimitedFile&) = delete;
    LimitedFile& operator=(const LimitedFile&) = delete;

    // Writes `lines`; once they would pass the limit, `last` instead, and
    // nothing after it.
    void Write(std::string_view lines, std::string_view last);
    bool Full() const { return full_; }

  private:
    LimitedFile(int fd, std::string path, long limit, long size)
        : fd_(fd), path_(std::move(path)), limit_(limit), written_(size) {}
    void Put(std::string_view bytes);

    Fd fd_;
    std::string path_;
    long limit_;
    long written_;
    bool full_ = false;
    bool failed_ = false;  // a write failed and was said
};

}  // namespace tb::obd
