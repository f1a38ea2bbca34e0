// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "problem_log.h"

namespace tb::obd {
namespace {

// One problem is said once while it lasts, whatever its reason's text; again
// after it has cleared, or when it comes with other advice.
TEST(ProblemLog, SaidOnceWhileItLastsWhateverItsText) {
    struct Step {
        const char* problem;  // nothing: cleared
        const char* advice;
        bool said;
    };
    const std::vector<Step> steps = {
        {"the vehicle does not answer (NO DATA)", "", true},
        {"the vehicle does not answer (a bus error)", "", false},
        {"the vehicle does not answer (NO DATA)", "", false},
        {nullptr, "", true},  // "answers again"
        {"the vehicle does not answer (NO DATA)", "", true},
        {"the vehicle does not answer (a bus error)", "", false},
        {"cannot open /dev/ttyUSB0: No such file", "plug it in", true},  // something to do
        {"cannot open /dev/ttyUSB0: Permission denied", "join dialout", true},
        {"connection lost on /dev/ttyUSB0", "join dialout", false},
    };
    std::vector<std::string> said;
    ProblemLog log([&](const std::string& text) { said.push_back(text); });
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::size_t before = said.size();
        if (steps[i].problem)
            log.Problem(steps[i].problem, steps[i].advice);
        else
            log.Cleared("the vehicle answers again");
        EXPECT_EQ(said.size() - before, steps[i].said ? 1u : 0u) << i;
    }
    EXPECT_TRUE(log.Active());
}

}  // namespace
}  // namespace tb::obd
