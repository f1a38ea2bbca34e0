// SPDX-License-Identifier: GPL-3.0-or-later
// The application object for the window tests, made once the shared test main
// has pinned the environment (offscreen platform, C locale, temporary home).
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "run_dashboard.h"

namespace {

class QtApplication : public ::testing::Environment {
  public:
    void SetUp() override {
        app_ = std::make_unique<QApplication>(argc_, argv_);
        tb::PrepareApplication(*app_, "tripboard");
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "dashboard_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
