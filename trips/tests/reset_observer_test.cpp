// SPDX-License-Identifier: GPL-3.0-or-later
// What the cycle and the reset buttons tell a reset observer: the figures the
// store held just before each reset, told only once the commit that made the
// reset has succeeded, and nothing else changed by the observer's presence.
#include <sys/stat.h>

#include "board_fixture.h"

namespace tb::test {
namespace {

// Notes every event with the store file's bytes as they were when told, to
// show that the commit had already happened.
struct NotedResets : ResetObserver {
    explicit NotedResets(std::string p) : path(std::move(p)) {}
    // Called by the board at the moment of telling, so the file is read here and not later. Entry
    // i of fileWhenTold belongs to event i. An exception leaving this method would end the
    // program, as it is noexcept.
    void OnReset(const ResetEvent& e) noexcept override {
        events.push_back(e);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        fileWhenTold.push_back(s.str());
    }
    std::string path;
    std::vector<ResetEvent> events;
    std::vector<std::string> fileWhenTold;
};

// Two boards share one store, display, link and clock: the inherited one has no observer, and
// observed reports to noted. The inherited feed and tick drive only the first, so observed has
// helpers of its own.
class ResetObserverTest : public BoardFixture {
  protected:
    ResetObserverTest() : observed(BoardEnv{display, link, clock, store, report, &noted}) {}

    std::int32_t tickObserved(std::int64_t intervalMs = 1000) {
        clock.advance(intervalMs);
        engineTime += 1;
        return feedTo(observed, {{87, std::to_string(engineTime)}});
    }
    // With zero rate and zero consumption a cycle adds no fuel, so the figures told are those the
    // store text holds.
    void runningObserved() { feedTo(observed, {{11, "800"}, {86, "0"}, {131, "0"}}); }

    // Must be declared before observed, which is built with a pointer to it: members are made in
    // this order and destroyed in reverse.
    NotedResets noted{path};
    Board observed;
};

// The stamps decide what closes: on 16 May nothing does, on 17 May the day, on 1 June both day and
// month. The tank level is below zero so that a refuel has to be added to it and not just put in
// its place.
constexpr const char* kBefore =
    "[TripTotal]\r\nTrip=1234.5\r\nFuel=98.765\r\nEngineTime=4000\r\n"
    "[TripA]\r\nTrip=12.25\r\nFuel=1.5\r\nEngineTime=600\r\n"
    "[TripDay]\r\nDate=16.05.2024\r\nTrip=42.125\r\nFuel=3.333\r\nEngineTime=2400\r\n"
    "[TripMonth]\r\nDate=05.2024\r\nTrip=700.75\r\nFuel=50.001\r\nEngineTime=30000\r\n"
    "[TripTank]\r\nTrip=300.5\r\nFuel=20.25\r\nEngineTime=9000\r\nFuelLevel=-2\r\n";

TEST_F(ResetObserverTest, RollOversTellTheClosedFiguresAfterTheCommit) {
    struct Case {
        CivilDate today;
        std::vector<ResetEvent::Kind> kinds;
    };
    for (const Case& c :
         {Case{{2024, 5, 17}, {ResetEvent::Kind::DayClosed}},
          Case{{2024, 6, 1}, {ResetEvent::Kind::DayClosed, ResetEvent::Kind::MonthClosed}}}) {
        writeStore(kBefore);
        noted.events.clear();
        noted.fileWhenTold.clear();
        // Five seconds past midnight of the new date, with the store's stamps still those of the
        // old one.
        clock.set(c.today, 0, 0, 5);
        runningObserved();
        tickObserved();
        ASSERT_EQ(noted.events.size(), c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            const ResetEvent& e = noted.events[i];
            EXPECT_EQ(e.kind, c.kinds[i]);
            // If the board told before its commit, the bytes noted would still be the old ones and
            // would differ from the file as it is now.
            EXPECT_EQ(noted.fileWhenTold[i], storeText()) << "told before the commit";
            EXPECT_EQ(e.totalDistance, 1234.5);
            EXPECT_EQ(e.atMs, clock.now);
            EXPECT_TRUE(e.stamped);
        }
        EXPECT_EQ(noted.events[0].section, "TripDay");
        EXPECT_EQ(noted.events[0].stamp, "16.05.2024");
        EXPECT_EQ(noted.events[0].trip, 42.125);
        EXPECT_EQ(noted.events[0].fuel, 3.333);
        EXPECT_EQ(noted.events[0].engineTime, 2400);
        if (c.kinds.size() == 2) {
            EXPECT_EQ(noted.events[1].section, "TripMonth");
            EXPECT_EQ(noted.events[1].stamp, "05.2024");
            EXPECT_EQ(noted.events[1].trip, 700.75);
            EXPECT_EQ(noted.events[1].fuel, 50.001);
            EXPECT_EQ(noted.events[1].engineTime, 30000);
        }
    }
}

// The level after is the level before plus the litres: -2 + 10 = 8 and -2 + 36 = 34. The full-tank
// mark is passed on to the observer but does not alter that sum, as the last two cases show.
TEST_F(ResetObserverTest, RefuelTellsTheTankBeforeAndTheLevels) {
    struct Case {
        double litres;
        bool full;
        double levelAfter;
    };
    for (const Case& c : {Case{10, false, 8}, Case{36, true, 34}, Case{36, false, 34}}) {
        writeStore(kBefore);
        noted.events.clear();
        // The day the store is stamped with, so no roll-over adds an event of its own.
        clock.set({2024, 5, 16}, 10);
        runningObserved();
        observed.SetPendingRefuel(c.litres, c.full);
        tickObserved();
        ASSERT_EQ(noted.events.size(), 1u);
        const ResetEvent& e = noted.events[0];
        EXPECT_EQ(e.kind, ResetEvent::Kind::Refuel);
        EXPECT_EQ(e.section, "TripTank");
        EXPECT_EQ(e.trip, 300.5);
        EXPECT_EQ(e.fuel, 20.25);
        EXPECT_EQ(e.engineTime, 9000);
        EXPECT_EQ(e.levelBefore, -2);
        EXPECT_EQ(e.entered, c.litres);
        EXPECT_EQ(e.fullTank, c.full);
        EXPECT_EQ(e.levelAfter, c.levelAfter);
        EXPECT_EQ(e.totalDistance, 1234.5);
        EXPECT_FALSE(observed.state.PendingRefuelFull);
    }
}

TEST_F(ResetObserverTest, EachResetButtonTellsItsTrip) {
    struct Case {
        void (Board::*click)();
        const char* section;
    };
    for (const Case& c :
         {Case{&Board::Button8Click, "TripA"}, Case{&Board::Button9Click, "TripB"},
          Case{&Board::Button11Click, "TripC"}, Case{&Board::Button12Click, "TripD"}}) {
        // kBefore already has a TripA, so that case makes a duplicate section, while the other
        // trips get their only one.
        writeStore(std::string(kBefore) + "[" + c.section +
                   "]\r\nTrip=7.5\r\nFuel=0.625\r\nEngineTime=77\r\n");
        noted.events.clear();
        noted.fileWhenTold.clear();
        (observed.*c.click)();
        ASSERT_EQ(noted.events.size(), 1u) << c.section;
        const ResetEvent& e = noted.events[0];
        EXPECT_EQ(e.kind, ResetEvent::Kind::TripReset);
        EXPECT_EQ(e.section, c.section);
        // TripA appears twice in the file; the first section is the one that counts.
        EXPECT_EQ(e.trip, std::string(c.section) == "TripA" ? 12.25 : 7.5);
        EXPECT_EQ(noted.fileWhenTold[0], storeText());
    }
}

// Runs a hook when the cycle shows a given field: after the cycle's resets
// were made in the session, before its commit.
class HookDisplay : public RecordingDisplay {
  public:
    void SetText(std::string_view field, std::string_view text) override {
        // The base class records the text first, so the hook runs with the field already in the
        // log.
        RecordingDisplay::SetText(field, text);
        if (field == "Label26" && hook) {
            hook();
        }
    }
    std::function<void()> hook;
};

// The folder is made read-only from within the cycle, so the session has opened and made its
// resets, and only the commit fails. Nothing may be told then, and the refuel and both roll-overs
// must still be due for the next cycle.
TEST_F(ResetObserverTest, RefusedCommitTellsNothingAndTheNextCommitTellsOnce) {
    writeStore(kBefore);
    const std::string folder = std::filesystem::path(path).parent_path();
    HookDisplay hooked;
    Board cycling{BoardEnv{hooked, link, clock, store, report, &noted}};
    clock.set({2024, 6, 1}, 0, 0, 1);
    feedTo(cycling, {{11, "800"}, {86, "0"}, {131, "0"}});
    cycling.SetPendingRefuel(10);
    // The store keeps the refuel entered; the refused cycle leaves it so.
    const std::string before = storeText();
    hooked.hook = [&] { chmod(folder.c_str(), 0555); };
    {
        // The guard covers the cycle because root could otherwise write to the folder in spite of
        // its mode.
        NoWriteOverride guard;
        feedTo(cycling, {{87, "1"}});
        chmod(folder.c_str(), 0755);
    }
    EXPECT_EQ(report.shown(), std::vector<std::string>{"Unable to write to " + path + "."});
    EXPECT_EQ(storeText(), before);
    EXPECT_TRUE(noted.events.empty());

    hooked.hook = nullptr;
    // More readings follow than the resets need, so an event told again by a later commit would
    // raise the count above 3.
    for (const char* reading : {"1", "2", "3"}) {
        clock.advance(1000);
        feedTo(cycling, {{87, reading}});
    }
    ASSERT_EQ(noted.events.size(), 3u);
    EXPECT_EQ(noted.events[0].kind, ResetEvent::Kind::Refuel);
    // -2 + 10 = 8: the refused cycle left no trace in the level, or the ten litres would count
    // twice and give 18.
    EXPECT_EQ(noted.events[0].levelAfter, 8);
    EXPECT_EQ(noted.events[1].kind, ResetEvent::Kind::DayClosed);
    EXPECT_EQ(noted.events[1].trip, 42.125);
    EXPECT_EQ(noted.events[2].kind, ResetEvent::Kind::MonthClosed);

    // A refused trip reset tells nothing either.
    {
        NoWriteOverride guard;
        chmod(folder.c_str(), 0555);
        cycling.Button8Click();
        chmod(folder.c_str(), 0755);
    }
    // One message from the refused cycle and one from the refused button; the number of events has
    // not moved.
    EXPECT_EQ(report.messages.size(), 2u);
    EXPECT_EQ(noted.events.size(), 3u);
}

// The same drive with and without an observer leaves the same file and the
// same screen.
TEST_F(ResetObserverTest, ObserverChangesNoByteAndNoField) {
    // Sets store, clock and engine time back first, so that both boards start alike. It returns
    // the file's bytes after each cycle, so a difference that a later write covers up is still
    // found.
    const auto drive = [&](Board& b) {
        writeStore(kBefore);
        clock.set({2024, 5, 16}, 23, 59, 58);
        engineTime = 0;
        feedTo(b, {{11, "800"}, {86, "7.2"}, {131, "0"}, {134, "10"}});
        std::vector<std::string> bytes;
        for (int i = 0; i < 6; ++i) {
            // The refuel is entered just before the cycle in which the date jumps to 1 June, so
            // refuel, day and month are all reset in a single commit. The trip button follows two
            // cycles later.
            if (i == 2) {
                b.SetPendingRefuel(25);
            }
            if (i == 4) {
                b.Button9Click();
            }
            clock.advance(1000);
            clock.setToday(i < 2 ? CivilDate{2024, 5, 16} : CivilDate{2024, 6, 1});
            engineTime += 1;
            feedTo(b, {{134, std::to_string(10 + i)}, {87, std::to_string(engineTime)}});
            bytes.push_back(storeText());
        }
        return bytes;
    };
    const auto without = drive(board);
    // Both boards draw on the same display, so the first log is copied and cleared before the
    // second drive.
    const auto plainScreen = display.log;
    display.log.clear();
    const auto with = drive(observed);
    EXPECT_EQ(with, without);
    EXPECT_EQ(display.log, plainScreen);
    EXPECT_EQ(noted.events.size(), 4u);  // refuel, day, month, trip B
    EXPECT_TRUE(report.messages.empty());
}

}  // namespace
}  // namespace tb::test
