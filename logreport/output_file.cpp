// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "file_bytes.h"
#include "logbook_file.h"
#include "path_parts.h"
#include "texts.h"

namespace tb::logreport {

namespace {

namespace fs = std::filesystem;

// Checks and writes the report's output files. CheckOutputPath compares an output with the files
// to keep, by the path ResolvedPath gives and by file identity, and WriteOutputFile fills a
// temporary file and renames it into place. Writing does not repeat the check, so the caller has
// to make it first.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw logbook::LogbookError(
        U8(Texts::tr("cannot write %1: %2")
               .arg(QString::fromStdString(path), QString::fromStdString(why))));
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec).lexically_normal();
    // The bound ends loops such as a link a to b and b back to a.
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        // The folder part with its links followed, then the last part.
        const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
        p = (ec ? p.parent_path() : folder) / p.filename();
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            break;
        }
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) {
            break;
        }
        // A relative target counts from the link's own folder: /a/out pointing to ../b/x becomes
        // /b/x.
        p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
    }
    return p.string();
}

void CheckOutputPath(const std::string& out, const std::vector<std::string>& kept) {
    const std::string resolved = ResolvedPath(out);
    struct stat o {};
    // stat follows links and fails for an output that does not exist yet, which leaves only the
    // comparison of paths.
    const bool exists = ::stat(out.c_str(), &o) == 0;
    for (const std::string& k : kept) {
        struct stat s {};
        const bool same =
            resolved == ResolvedPath(k) ||
            (exists && ::stat(k.c_str(), &s) == 0 && SameFile(s, o));
        if (same) {
            throw OutputRefused(
                U8(Texts::tr("will not write over %1 (it is %2)")
                       .arg(QString::fromStdString(out), QString::fromStdString(k))));
        }
    }
}

void WriteOutputFile(const std::string& path, std::string_view bytes) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 16; ++tries) {
        temp =
            (folder / ("." + target.filename().string() + "." + std::to_string(random()) + ".new"))
                .string();
        // O_EXCL refuses a name already taken, and the loop then tries another random one. The
        // file lies in the target's folder because rename cannot cross file systems.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        Fail(path, std::strerror(errno));
    }
    // Synced before the rename, so that after a crash the final name does not stand for data that
    // never reached the disk.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close may change errno, so the error of the write is kept first.
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.c_str());
        Fail(path, std::strerror(written ? errno : saved));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        Fail(path, std::strerror(e));
    }
}

}  // namespace tb::logreport
