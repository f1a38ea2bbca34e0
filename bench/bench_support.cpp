// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_support.h"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Gives the benchmarks a temporary folder, child processes and readings of their CPU time and
// memory from /proc. A Child starts in its constructor, is sampled through its pid and is reaped
// by Running or Stop. It copies this process's environment and inherits its processor mask at that
// moment, so ChoosePlatform and PinToOneProcessor have to be called before the children are
// started to affect them.
extern char** environ;

namespace tb::bench {

namespace fs = std::filesystem;

PrivateFolder::PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tripboard-bench-XXXXXX";
    // mkdtemp writes the unique name over the X's in place, so pattern holds the real path
    // afterwards. path_ is set before Runtime() and Data() are used, as both build on it.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder in " + pattern);
    path_ = pattern;
    ::mkdir(Runtime().c_str(), 0700);
    ::mkdir(Data().c_str(), 0700);
}

PrivateFolder::~PrivateFolder() {
    // With an error code, a failed removal is ignored instead of thrown out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of all, so they are taken only once that vector has
    // stopped growing; a reallocation would leave them dangling. The same holds for envp below.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(env);
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);  // the given ones come first and win
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + program);
}

Child::~Child() {
    Stop();
}

// waitpid gives 0 only while the child still runs. The call that finds it ended also reaps it and
// discards its status.
bool Child::Running() {
    return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

void Child::Stop() {
    // Makes a second Stop, such as the destructor's after an explicit one, do nothing.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // 500 tries 0.01 s apart give the child about 5 s to end by itself before SIGKILL.
    for (int i = 0; i < 500; ++i) {
        // Not only the pid but also -1 ends the wait: that is the answer when Running has already
        // reaped the child.
        if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
            pid_ = -1;
            return;
        }
        Sleep(0.01);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

double CpuNs(pid_t pid) {
    double total = 0;
    std::error_code ec;
    // Threads that have exited have no entry here, so their time is not in the sum. If the process
    // is gone, the range is empty and the result 0.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns)
            total += ns;
    }
    return total;
}

Memory MemoryOf(pid_t pid) {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double kb = 0;
    std::string unit;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        // Skips lines whose second word is no number, such as the address range at the top.
        if (!(l >> key >> kb))
            continue;
        if (key == "Rss:")
            m.residentKb = kb;
        else if (key == "Private_Clean:" || key == "Private_Dirty:")
            m.privateKb += kb;
        else if (key == "Anonymous:")
            m.anonymousKb = kb;
    }
    return m;
}

// A platform already set wins, then a display, then offscreen; an empty variable counts as unset
// in both tests.
std::string ChoosePlatform() {
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && *p)
        return std::string(p) +
               (std::getenv("DISPLAY") ? std::string(" on DISPLAY=") + std::getenv("DISPLAY") : "");
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return std::string("xcb on DISPLAY=") + d;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return "offscreen (no display)";
}

namespace {

// Busy and total jiffies of each processor.
std::vector<std::pair<double, double>> ProcessorTimes() {
    std::vector<std::pair<double, double>> out;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        // Keeps "cpu0", "cpu1" and so on, but drops the "cpu" line that sums them all, where a
        // space follows the name.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !std::isdigit(line[3]))
            continue;
        std::istringstream l(line.substr(line.find(' ')));
        double v, total = 0, idle = 0;
        for (int i = 0; l >> v; ++i) {
            total += v;
            // Fields 3 and 4, counted from 0, are idle and waiting for I/O. User 10, nice 0,
            // system 5, idle 80 and iowait 5 give 15 busy of 100.
            if (i == 3 || i == 4)
                idle += v;
        }
        out.emplace_back(total - idle, total);
    }
    return out;
}

}  // namespace

int PinToOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    const auto before = ProcessorTimes();
    // The counters run from boot, so only the difference of two readings shows the present load.
    Sleep(0.3);
    const auto after = ProcessorTimes();
    int best = -1;
    // Above the highest possible load of 1, so even a fully busy processor can be chosen.
    double bestLoad = 2;
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i) {
        if (!CPU_ISSET(i, &allowed))
            continue;
        const double total = after[i].second - before[i].second;
        // 6 busy jiffies of 30 give 0.2. A processor whose counters did not move counts as fully
        // busy, which also avoids dividing by zero.
        const double load = total > 0 ? (after[i].first - before[i].first) / total : 1;
        if (load < bestLoad) {
            bestLoad = load;
            best = int(i);
        }
    }
    if (best < 0)
        return -1;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(best, &one);
    // Pid 0 means the calling thread; threads and children it starts later inherit the mask.
    return ::sched_setaffinity(0, sizeof one, &one) == 0 ? best : -1;
}

bool WaitForEntry(const std::string& folder, double seconds) {
    const double end = WallSeconds() + seconds;
    while (WallSeconds() < end) {
        std::error_code ec;
        // A folder that does not exist yet counts as having no entry, so the wait may begin before
        // it is made.
        if (fs::exists(folder, ec) && !fs::is_empty(folder, ec))
            return true;
        Sleep(0.02);
    }
    return false;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace tb::bench
