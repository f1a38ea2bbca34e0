// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_recorder.h"

#include <algorithm>
#include <cmath>

#include "cp1251.h"

namespace tb::obd {

namespace {

// A text field may hold neither the field separator nor a line end.
std::string Field(const std::string& cp1251) {
    std::string text = Cp1251ToUtf8(cp1251);
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

std::shared_ptr<DriveRecorder> DriveRecorder::Open(const std::string& path, std::string* error) {
    auto file = LimitedFile::Open(path, LimitedFile::Mode::kFresh, kLimitBytes, error);
    if (!file)
        return nullptr;
    file->Write("# tarmolink-obd drive record, for tarmolink-sim --replay: drive ms, id, value, "
                "descriptor\n",
                {});
    return std::shared_ptr<DriveRecorder>(new DriveRecorder(std::move(file)));
}

void DriveRecorder::Write(double seconds, const std::vector<OutRecord>& records) {
    if (first_ < 0)
        first_ = seconds;
    // Drive times never go back, so the stream stays one a replay reads.
    lastMs_ = std::max(lastMs_, std::llround((seconds - first_) * 1000));
    std::string lines;
    for (const OutRecord& r : records)
        lines += std::to_string(lastMs_) + '\t' + std::to_string(r.id) + '\t' + Field(r.value) +
                 '\t' + Field(r.descriptor) + '\n';
    file_->Write(lines, "# record size limit reached; nothing more is written\n");
}

}  // namespace tb::obd
