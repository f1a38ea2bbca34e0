// tripboard-ab: two trips, the server's average consumption, and a fuel
// count that falls back on the server's fuel counter.
#include "layout_two_trip.h"
#include "run_dashboard.h"
#include "two_trip.h"

int main(int argc, char** argv) {
    tb::DashboardConfig config;
    config.layout = tb::TwoTripLayout();
    config.variant = tb::TwoTripVariant();
    config.programName = "tripboard-ab";
    return tb::RunDashboard(argc, argv, config);
}
