// SPDX-License-Identifier: GPL-3.0-or-later
// A program started by a test: its own process, waited for with a limit and
// stopped by signal, so a hung child fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <map>
#include <string>
#include <vector>

namespace tb::test {

class ChildProcess {
  public:
    // env: extra NAME=value entries on top of the test's environment.
    // output: a file that takes the child's standard output and error.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, const std::string& output = {});
    ~ChildProcess();  // kills a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int sig);
    // The raw wait status once the child has ended within timeoutMs.
    std::optional<int> Wait(int timeoutMs);
    bool Running();

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// "exited 0", "killed by signal 15": for readable failures.
std::string DescribeStatus(int status);

// Waits until path exists, up to timeoutMs.
bool WaitForFile(const std::string& path, int timeoutMs);

// Waits until the window "Tarmolink" of the link directory accepts a
// connection (its socket file appears a moment before it listens).
bool WaitForServerWindow(int timeoutMs);

std::string ReadFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);

// A store file's keys by section and name, as its text has them.
using Ini = std::map<std::string, std::map<std::string, std::string>>;
Ini ReadIni(const std::string& path);
// The simulator's summary file: its name=value lines.
std::map<std::string, std::string> ReadSummary(const std::string& path);

}  // namespace tb::test
