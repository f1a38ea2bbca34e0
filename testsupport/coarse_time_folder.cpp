// SPDX-License-Identifier: GPL-3.0-or-later
#include "coarse_time_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace tb::test {

namespace {

// Runs a tool with its output discarded; true when it exits 0.
bool RunTool(std::vector<std::string> argv) {
    // fork gives 0 in the child, which turns into the tool and does not return from this branch.
    const pid_t child = ::fork();
    if (child == 0) {
        // Both output streams go to /dev/null, so a tool's own messages do not mix with the test's
        // output.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        // execvp takes an array closed by a null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork gives -1 and is not waited for. A tool that cannot be started ends with 127,
    // which counts as a failure just like death by a signal.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

// Each step that fails leaves its reason in why_ and returns with mounted_ still false.
CoarseTimeFolder::CoarseTimeFolder() : mount_(dir_.file("mnt")) {
    if (::geteuid() != 0) {
        why_ = "mounting a file system with whole-second file times needs root";
        return;
    }
    const std::string image = dir_.file("ext2.img");
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // 8 << 20 is 8 MiB, set as the file's length without writing any data.
    const bool sized = fd >= 0 && ::ftruncate(fd, 8 << 20) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!sized || ::mkdir(mount_.c_str(), 0700) != 0) {
        why_ = "the image file cannot be made in " + dir_.path();
        return;
    }
    if (!RunTool({"mkfs.ext2", "-q", "-F", "-I", "128", image})) {
        why_ = "mkfs.ext2 (e2fsprogs) cannot make the image";
        return;
    }
    if (!RunTool({"mount", "-o", "loop", image, mount_})) {
        why_ = "the image cannot be loop-mounted here";
        return;
    }
    // Remount() and the destructor act only once this is set.
    mounted_ = true;
    ::chmod(mount_.c_str(), 0700);
}

bool CoarseTimeFolder::Remount(const std::string& options) {
    return mounted_ && RunTool({"mount", "-o", "remount," + options, mount_});
}

CoarseTimeFolder::~CoarseTimeFolder() {
    // A plain umount fails while something still uses the folder; -l detaches it anyway. This
    // comes before dir_ is destroyed, whose removal would otherwise run into the mounted file
    // system.
    if (mounted_ && !RunTool({"umount", mount_}))
        RunTool({"umount", "-l", mount_});
}

}  // namespace tb::test
