// SPDX-License-Identifier: GPL-3.0-or-later
// tripboard-ab: two trips, the server's average consumption, and a fuel
// count that falls back on the server's fuel counter.
#include "layout_two_trip.h"
#include "live_fields.h"
#include "logbook.h"
#include "logbook_file.h"
#include "run_with_settings.h"
#include "two_trip.h"

int main(int argc, char** argv) {
    tb::DashboardConfig config;
    config.layout = tb::TwoTripLayout();
    config.variant = tb::TwoTripVariant();
    config.programName = "tripboard-ab";
    // Every reset of the store is kept in logbook.csv beside it.
    tb::logbook::Logbook logbook(tb::logbook::LogbookPathFor(tb::DefaultStorePath()),
                                 config.programName);
    config.resets = &logbook;
    return tb::extras::RunWithSettings(argc, argv, config, tb::extras::TwoTripLiveFields());
}
