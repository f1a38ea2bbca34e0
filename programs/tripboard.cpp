// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard: four trips, the speed and engine-speed gauges.
#include "live_fields.h"
#include "logbook.h"
#include "logbook_file.h"
#include "run_with_settings.h"

int main(int argc, char** argv) {
    tb::DashboardConfig config;
    config.layout = tb::FourTripLayout();
    config.variant = tb::BoardVariant::FourTrip();
    config.programName = "tripboard";
    // Every reset of the store is kept in logbook.csv beside it.
    tb::logbook::Logbook logbook(tb::logbook::LogbookPathFor(tb::DefaultStorePath()),
                                 config.programName);
    config.resets = &logbook;
    return tb::extras::RunWithSettings(argc, argv, config, tb::extras::FourTripLiveFields());
}
