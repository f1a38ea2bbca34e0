// SPDX-License-Identifier: GPL-3.0-or-later
// The board on real files in a temporary directory, with a recording display,
// error report and link and a clock the test moves.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board.h"
#include "cp1251.h"
#include "fake_clock.h"
#include "parameter_record.h"
#include "recording_display.h"
#include "recording_error_report.h"
#include "server_link.h"
#include "temp_dir.h"
#include "trip_counters.h"
#include "trip_store.h"

namespace tb::test {

struct SentCommand {
    std::int32_t code = 0;
    std::int32_t arg = 0;
    friend bool operator==(const SentCommand&, const SentCommand&) = default;
};

// Records every command; onSend runs while the "server" handles it, as a
// record arriving during the send would.
class RecordingLink : public ServerLink {
  public:
    void SendServerCommand(std::int32_t code, std::int32_t arg, std::int32_t, std::int32_t,
                           std::int32_t) override {
        sent.push_back({code, arg});
        if (onSend) {
            onSend(code);
        }
    }
    std::vector<std::int32_t> codes() const {
        std::vector<std::int32_t> out;
        for (const auto& c : sent) {
            out.push_back(c.code);
        }
        return out;
    }

    std::vector<SentCommand> sent;
    std::function<void(std::int32_t code)> onSend;
};

// Takes away root's licence to write anywhere for the calling thread, so a
// read-only folder is read-only for the test too.
class NoWriteOverride {
  public:
    NoWriteOverride() {
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        syscall(SYS_capset, &header_, reduced);
    }
    ~NoWriteOverride() { syscall(SYS_capset, &header_, saved_); }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

struct Rec {
    std::uint32_t id;
    std::string value;  // UTF-8
    std::string descriptor = "x,y";
};

// A build's board; the four-trip build unless the test says otherwise.
class BoardFixture : public ::testing::Test {
  protected:
    explicit BoardFixture(BoardVariant variant = BoardVariant::FourTrip())
        : board(BoardEnv{display, link, clock, store, report}, std::move(variant)) {
        clock.set({2024, 5, 17}, 12);
    }

    // Records in order, as the server sends them; returns the last answer.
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

    // One change of the engine-time counter, intervalMs after the previous
    // change (the first change after start-up is measured from the epoch).
    std::int32_t tick(std::int64_t intervalMs = 1000) {
        clock.advance(intervalMs);
        engineTime += 1;
        return feed({{87, std::to_string(engineTime)}});
    }

    // The engine running with the given fuel rate and short-term consumption.
    void running(const std::string& rate = "0", const std::string& shortTerm = "0") {
        feed({{11, "800"}, {86, rate}, {131, shortTerm}});
    }

    void writeStore(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string storeText() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Today's stamps, so that no roll-over interferes, then the given lines.
    void writeStoreToday(const std::string& more = "") {
        writeStore("[TripDay]\r\nDate=17.05.2024\r\n[TripMonth]\r\nDate=05.2024\r\n" + more);
    }
    double stored(std::string_view section, std::string_view key) {
        auto s = store.Open();
        const double x = s.ReadFloat(section, key);
        s.Release();
        return x;
    }
    std::string storedText(std::string_view section, std::string_view key) {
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
    Board board;
    long engineTime = 0;
};

class BoardTest : public BoardFixture {};

}  // namespace tb::test
