// The two-trip board on a real store in a temporary directory, beside the
// four-trip board's fixture pieces (recording link, display and report).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "board_fixture.h"
#include "two_trip.h"

namespace tb::test {

inline constexpr std::string_view kSixAccumulators[] = {"TripTotal", "TripA",     "TripB",
                                                        "TripDay",   "TripMonth", "TripTank"};

class TwoTripTest : public ::testing::Test {
  protected:
    TwoTripTest() { clock.set({2024, 5, 17}, 12); }

    std::int32_t feed(std::initializer_list<Rec> records) { return feedTo(board, records); }
    static std::int32_t feedTo(Board& b, std::initializer_list<Rec> records) {
        std::int32_t answer = 0;
        for (const auto& r : records) {
            const auto data =
                EncodeParameterRecord(Utf8ToCp1251(r.value), Utf8ToCp1251(r.descriptor));
            answer = b.HandleRecord(r.id, data.data(), data.size());
        }
        return answer;
    }

    // One change of the engine-time counter, intervalMs after the previous one.
    void tick(std::int64_t intervalMs = 1000) {
        clock.advance(intervalMs);
        engineTime += 1;
        feed({{87, std::to_string(engineTime)}});
    }

    void running(const std::string& rate = "0", const std::string& shortTerm = "0") {
        feed({{11, "800"}, {86, rate}, {131, shortTerm}});
    }

    // Today's stamps, so that no roll-over interferes, then the given lines.
    void writeStoreToday(const std::string& more = "") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            << "[TripDay]\r\nDate=17.05.2024\r\n[TripMonth]\r\nDate=05.2024\r\n" + more;
    }
    std::string storeText() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string stored(std::string_view section, std::string_view key) {
        auto s = store.Open();
        std::string x = s.ReadString(section, key, "<missing>");
        s.Release();
        return x;
    }
    // How often a field has been written so far.
    std::size_t writes(const std::string& field) const {
        return display.logOf("text " + field + "=").size();
    }

    TempDir dir;
    std::string path = dir.file("data/rashod.ini");
    TripStore store{path};
    RecordingDisplay display;
    RecordingLink link;
    FakeClock clock;
    RecordingErrorReport report;
    Board board{BoardEnv{display, link, clock, store, report}, TwoTripVariant()};
    long engineTime = 0;
};

}  // namespace tb::test
