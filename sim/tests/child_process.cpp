// SPDX-License-Identifier: GPL-3.0-or-later
#include "child_process.h"

#include "link_directory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tb::test {

// Starts a program for a test, follows it to its end and reads the files it leaves. The
// constructor forks and runs the program; Wait is the one place that collects the child and stores
// its status, and Running, Signal and the destructor build on that. The waiting functions poll
// every 5 ms against a steady-clock deadline, so changes of the wall clock do not matter. The file
// readers give an empty result for a missing file, so a test finds missing keys or lines there.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& output) {
    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    // These pointers lead into argvStore, which must not change between here and execv.
    std::vector<char*> argv;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // putenv keeps the pointer instead of copying the text, so these writable copies have to last
    // until execv.
    std::vector<std::string> envStore = env;
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test killed by its runner takes its children with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (auto& e : envStore)
            putenv(e.data());
        if (!output.empty()) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                _exit(127);
            // The copies made by dup2 do not inherit O_CLOEXEC, so 1 and 2 stay open in the new
            // program while fd itself closes.
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // Unblock what the test may have blocked, so SIGTERM reaches the child.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers
        // inherited from the test, and the parent sees status 127.
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        Signal(SIGKILL);
        // Collects the killed child, which would otherwise stay a zombie while the test runs.
        Wait(5000);
    }
}

void ChildProcess::Signal(int sig) {
    // Once the status is stored the child has been collected and the system may give its pid to
    // another process, so nothing is sent any more.
    if (pid_ > 0 && !status_)
        kill(pid_, sig);
}

bool ChildProcess::Running() {
    // This check also collects a child that has ended; the stored status is there for a later
    // Wait.
    return pid_ > 0 && !Wait(0);
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
    // A collected child cannot be waited for again, so later calls return the stored status.
    if (status_ || pid_ <= 0)
        return status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return status_;
        }
        // Tested after waitpid, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status))
        return "exited " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

bool WaitForFile(const std::string& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool WaitForServerWindow(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string dir = DefaultLinkDirectory();
    while (true) {
        const int fd = ConnectToWindow(dir, "Tarmolink");
        if (fd >= 0) {
            // The simulator counts a dashboard on CmdRegister, not on connecting, so this probe
            // does not start the drive.
            close(fd);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Ini ReadIni(const std::string& path) {
    Ini ini;
    std::istringstream in(ReadFile(path));
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // getline cuts at the line feed only; a carriage return left behind would end up in the
        // value and hide the closing bracket of a section line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Keys before the first section line go under the empty name. The first '=' splits a line,
        // so "a=b=c" gives key "a" and value "b=c"; a repeated key keeps its last value.
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (const auto eq = line.find('='); eq != std::string::npos)
            ini[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return ini;
}

std::map<std::string, std::string> ReadSummary(const std::string& path) {
    std::map<std::string, std::string> out;
    for (const auto& line : ReadLines(path)) {
        // Lines without '=' are skipped, and unlike ReadIni this leaves a trailing carriage return
        // in the value.
        if (const auto eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

}  // namespace tb::test
