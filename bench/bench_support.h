// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks of the real programs share: a private folder removed
// at the end, child processes, their CPU time and memory, the platform the
// window runs on, and pinning to one processor.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tb::bench {

// A folder of its own under $TMPDIR (or /tmp), with private runtime and data
// folders for the programs; removed with everything in it on destruction.
class PrivateFolder {
  public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string Runtime() const { return path_ + "/runtime"; }
    std::string Data() const { return path_ + "/data"; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A child process, given extra NAME=value settings; ended (SIGTERM, then
// SIGKILL after a bounded wait) and reaped on destruction.
class Child {
  public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t Pid() const { return pid_; }
    bool Running();
    void Stop();

  private:
    pid_t pid_ = -1;
};

// CPU time of every thread of a process so far, in nanoseconds.
double CpuNs(pid_t pid);
struct Memory {
    double residentKb = 0;
    double privateKb = 0;    // pages no other process maps at the moment
    double anonymousKb = 0;  // heap, stacks and other memory backed by no file
};
Memory MemoryOf(pid_t pid);

// "xcb on DISPLAY=:99" or "offscreen"; sets QT_QPA_PLATFORM for the children.
std::string ChoosePlatform();

// The processor with the least load over a short look at /proc/stat, among
// those this process may run on; the calling process is pinned to it (its
// children inherit it).
int PinToOneProcessor();

// Waits (bounded) until the folder has an entry; false when it never does.
bool WaitForEntry(const std::string& folder, double seconds);

double WallSeconds();
void Sleep(double seconds);

}  // namespace tb::bench
