// tripboard: four trips, the speed and engine-speed gauges.
#include "run_dashboard.h"

int main(int argc, char** argv) {
    tb::DashboardConfig config;
    config.layout = tb::FourTripLayout();
    config.variant = tb::BoardVariant::FourTrip();
    config.programName = "tripboard";
    return tb::RunDashboard(argc, argv, config);
}
