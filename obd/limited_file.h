// SPDX-License-Identifier: GPL-3.0-or-later
// A text file the bridge writes line by line (the exchange log, the drive
// record): each line flushed at once, so the file holds everything up to a
// crash or a pulled plug, and the file stops growing at its limit with a
// last line that says so.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tb::obd {

class LimitedFile {
  public:
    enum class Mode { kAppend, kFresh };
    // Nothing, with the reason in *error, when the file cannot be opened.
    static std::unique_ptr<LimitedFile> Open(const std::string& path, Mode mode, long limitBytes,
                                             std::string* error);
    ~LimitedFile();
    LimitedFile(const LimitedFile&) = delete;
    LimitedFile& operator=(const LimitedFile&) = delete;

    // Writes `lines`; once they would pass the limit, `last` instead, and
    // nothing after it.
    void Write(std::string_view lines, std::string_view last);
    bool Full() const { return full_; }

  private:
    LimitedFile(std::FILE* file, long limit) : file_(file), limit_(limit) {}
    std::FILE* file_;
    long limit_;
    long written_ = 0;
    bool full_ = false;
};

}  // namespace tb::obd
