// SPDX-License-Identifier: GPL-3.0-or-later
#include "logbook_feed.h"

#include <sys/stat.h>

#include <algorithm>

#include "logbook_file.h"

namespace tb::publish {

// Compares the file's inode, size and time with those of the last successful read, and parses it
// again only on a difference. A missing file gives the same Seen as a fresh feed, so nothing is
// read until one appears. The rows, appended_ and wasEmpty_ change together, and only when the
// parsed rows differ from those held.
bool LogbookFeed::Refresh(std::string& why) {
    why.clear();
    struct stat st {};
    Seen now;
    if (::lstat(path_.c_str(), &st) == 0) {
        now = {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    if (now == seen_) {
        return false;
    }
    try {
        const auto bytes = logbook::ReadLogbookBytes(path_);
        std::vector<logbook::LogRow> rows;
        if (bytes) {
            // Up to the last line end: a row still being written is left for later.
            const std::size_t end = bytes->find_last_of("\r\n");
            if (end != std::string::npos) {
                rows = logbook::ParseLogbook(std::string_view(*bytes).substr(0, end + 1)).rows;
            }
        }
        // Set only once the read succeeded, so after a LogbookError the next call tries again.
        seen_ = now;
        if (rows == rows_) {
            return false;
        }
        appended_ = rows.size() >= rows_.size() &&
                    std::equal(rows_.begin(), rows_.end(), rows.begin());
        wasEmpty_ = rows_.empty();
        rows_ = std::move(rows);
        return true;
    } catch (const logbook::LogbookError& e) {
        why = e.what();
        return false;
    }
}

}  // namespace tb::publish
