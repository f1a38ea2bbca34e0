// SPDX-License-Identifier: GPL-3.0-or-later
// The logbook's rows as the client sends them: logbook.csv read through the
// logbook's own reader, again whenever the file changed (its inode, size or
// time). Only rows with their line end count, so a row being appended this
// very moment is taken at the next look, whole.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "logbook_row.h"

namespace tb::publish {

class LogbookFeed {
  public:
    explicit LogbookFeed(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // Looks at the file; true when its rows were read again and are not the
    // ones it held. why: what kept them from being read (empty when the file
    // is simply not there yet).
    bool Refresh(std::string& why);
    const std::vector<logbook::LogRow>& Rows() const { return rows_; }
    // Of the last Refresh that found other rows: whether they are the rows
    // held before with more after them, and whether none were held before.
    bool Appended() const { return appended_; }
    bool WasEmpty() const { return wasEmpty_; }

  private:
    std::string path_;
    std::vector<logbook::LogRow> rows_;
    bool appended_ = false;
    bool wasEmpty_ = true;
    struct Seen {
        ino_t inode = 0;
        off_t size = -1;
        long long mtimeNs = -1;
        friend bool operator==(const Seen&, const Seen&) = default;
    } seen_;
};

}  // namespace tb::publish
