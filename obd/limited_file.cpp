// SPDX-License-Identifier: GPL-3.0-or-later
#include "limited_file.h"

#include <cerrno>
#include <cstring>

namespace tb::obd {

std::unique_ptr<LimitedFile> LimitedFile::Open(const std::string& path, Mode mode, long limitBytes,
                                               std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), mode == Mode::kAppend ? "ae" : "we");
    if (!file) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<LimitedFile>(new LimitedFile(file, limitBytes));
}

LimitedFile::~LimitedFile() {
    std::fclose(file_);
}

void LimitedFile::Write(std::string_view lines, std::string_view last) {
    if (full_)
        return;
    if (written_ + long(lines.size()) > limit_) {
        full_ = true;
        lines = last;
    }
    written_ += long(lines.size());
    std::fwrite(lines.data(), 1, lines.size(), file_);
    std::fflush(file_);
}

}  // namespace tb::obd
