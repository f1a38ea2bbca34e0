// SPDX-License-Identifier: GPL-3.0-or-later
// tarmolink-sim: the simulated telemetry server.
#include <iostream>
#include <stdexcept>

#include "sim_main.h"
#include "sim_options.h"

// Parses the command line and hands over to RunSim, whose result is the exit status. Bad arguments
// print the reason and usage to stderr and return 2.
int main(int argc, char** argv) {
    tb::sim::SimOptions options;
    try {
        options = tb::sim::ParseSimOptions(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::cerr << "tarmolink-sim: " << e.what() << "\n\n" << tb::sim::kSimUsage;
        return 2;
    }
    if (options.help) {
        std::cout << tb::sim::kSimUsage;
        return 0;
    }
    return tb::sim::RunSim(options);
}
