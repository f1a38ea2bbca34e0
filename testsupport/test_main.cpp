// SPDX-License-Identifier: GPL-3.0-or-later
// The shared test main: pins the environment every test runs in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace tb::test {

namespace {
// Points the home and XDG folders at a TempDir that lives as long as main, then runs the tests.
// TestHome() reads it through this pointer, so it may be called only while main runs.
TempDir* home = nullptr;
}

const std::string& TestHome() { return home->path(); }

}  // namespace tb::test

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    // The environment value is for programs the tests start and for later setlocale calls.
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    tb::test::TempDir home;
    tb::test::home = &home;
    const std::string data = home.path() + "/data";
    const std::string runtime = home.path() + "/runtime";
    mkdir(data.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
