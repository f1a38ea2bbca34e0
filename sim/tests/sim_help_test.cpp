// SPDX-License-Identifier: GPL-3.0-or-later
// What tarmolink-sim says of itself: every option its --help names is one it
// takes and one its man page names, and every built-in drive is in both.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenario.h"
#include "sim_options.h"
#include "temp_dir.h"

namespace tb::sim {
namespace {

std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> out;
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

TEST(SimHelp, HelpAndManPageNameEveryOptionAndEveryBuiltInDrive) {
    const std::string help = kSimUsage;
    const auto manBytes = test::ReadWholeFile(TRIPBOARD_SOURCE_DIR "/packaging/man/tarmolink-sim.1");
    ASSERT_TRUE(manBytes);
    // The page spells a dash as \-.
    const std::string man = std::regex_replace(*manBytes, std::regex(R"(\\-)"), "-");
    const std::set<std::string> helpOptions = OptionsIn(help);
    EXPECT_EQ(OptionsIn(man), helpOptions);
    for (const std::string& o : helpOptions) {
        SCOPED_TRACE(o);
        std::vector<const char*> argv = {"tarmolink-sim", o.c_str()};
        // Those that take a value are given one it accepts.
        const bool flag = o == "--help" || o == "--exit-at-end" || o == "--quiet";
        if (!flag)
            argv.push_back(o == "--speed" || o == "--dashboards" ? "2" : "short");
        EXPECT_NO_THROW(ParseSimOptions(int(argv.size()), argv.data()));
    }
    for (const std::string_view name : BuiltinScenarioNames()) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
        EXPECT_NE(man.find(name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace tb::sim
