// SPDX-License-Identifier: GPL-3.0-or-later
// How far the logbook's rows have been acknowledged by a broker: the file
// logbook.sent beside logbook.csv, one line per broker and topic the rows
// went to, made and checked as the logbook is (the store folder's checks, the
// user's own plain file, mode 0600) and replaced whole, durably: a temporary
// file written and fsynced, renamed over it, the folder fsynced. A kill or a
// power cut leaves the old mark or the new one, never a torn one.
//
//   tripboard logbook sent
//   <rows> <digest> <target>
//
// rows: how many of the logbook's rows, from the first, the broker has
// acknowledged; digest: the 64-bit FNV-1a digest (hexadecimal) of the last
// of them as a logbook line, by which the mark finds its row again when the
// rows before it changed; target: "mqtt://host:port/topic".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logbook_row.h"

namespace tb::publish {

struct SentMark {
    std::size_t rows = 0;
    std::uint64_t digest = 0;  // of the last row acknowledged; 0 without one
    friend bool operator==(const SentMark&, const SentMark&) = default;
};

// The digest a mark keeps of a row.
std::uint64_t RowDigest(const logbook::LogRow& row);

// "<folder of the logbook>/logbook.sent".
std::string SentPathFor(const std::string& logbookPath);

class SentFile {
  public:
    SentFile(std::string logbookPath, std::string target);
    const std::string& Path() const { return path_; }

    // This target's mark: {0, 0} when the file or its line is not there yet;
    // nothing, with why, when the file or its folder is refused or the file
    // is not a mark file.
    std::optional<SentMark> Load(std::string& why) const;
    // Puts the mark in place of this target's line (the other targets' lines
    // are kept); false, with why, when it cannot be written.
    bool Save(const SentMark& mark, std::string& why) const;

  private:
    std::string path_;
    std::string target_;
};

// Where sending starts again in the rows: just after the row the mark names,
// found at its place or, when rows before it changed (a hand edit), at the
// last row with its digest. Not found: from the first row, and `found` says
// so, so that no row is left out.
struct Resume {
    std::size_t next = 0;
    bool found = true;
};
Resume ResumeAt(const std::vector<logbook::LogRow>& rows, const SentMark& mark);

}  // namespace tb::publish
