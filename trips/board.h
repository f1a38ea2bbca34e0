// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's logic object: owns the state and the build's pieces and
// offers the window's event entries. No Qt: the window binds its widgets,
// timer, socket and dialogs to these entries.
#pragma once

#include <cstdint>
#include <functional>

#include "board_state.h"
#include "clock.h"
#include "dispatch.h"
#include "display_fields.h"
#include "error_report.h"
#include "reset_observer.h"
#include "server_link.h"
#include "trip_store.h"

namespace tb {

struct BoardEnv {
    DisplayFields& display;
    ServerLink& link;
    Clock& clock;
    TripStore& store;
    ErrorReport& report;
    ResetObserver* resets = nullptr;  // told of every committed reset; may be absent
    // Called in a trip cycle just before its durable commit starts, when the
    // store holds its changes (not when the cycle has nothing to commit): the
    // window may put what it has received on the screen first, so a slow
    // card holds up no change. May be absent.
    std::function<void()> beforeCommit = {};
};

class Board;

// What a build fills in; the four-trip build is the default.
struct BoardVariant {
    DispatchTable dispatch = DispatchTable::Standard();
    void (*updateTrips)(BoardState& state, BoardEnv& env);
    void (*formCreate)(Board& board);
    void (*button1Click)(Board& board);

    static BoardVariant FourTrip();
};

class Board {
  public:
    // With an observer of resets, the store's sessions tell it when they open.
    Board(BoardEnv env, BoardVariant variant = BoardVariant::FourTrip());
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    BoardState state;
    BoardEnv env;
    const BoardVariant variant;
    // Told of each record whose handling ran to its end, after the core's
    // steps: where a layer beside the core (alarms) watches the readings.
    std::function<void(const ParameterRecord&)> recordHandled;

    // Event entries: each catches a failure and shows the error report.
    void FormCreate();
    // An inbound record: decoded, dispatched, answered (0 after a failure
    // unless the record had already been answered 1).
    std::int32_t HandleRecord(std::uint32_t tag, const std::uint8_t* data, std::size_t count);
    void Timer1Timer();
    void Button1Click();   // "Сохранить"
    void Button2Click();   // "Свернуть"
    void Button3Click();   // "Развернуть"
    void Button4Click();   // "Выгрузить"
    void Button5Click();   // "<"
    void Button6Click();   // ">"
    void Button8Click();   // "Сброс Трип А"
    void Button9Click();   // "Сброс Трип Б"
    void Button11Click();  // "Сброс Трип C"
    void Button12Click();  // "Сброс Трип Д"
    // The refuel dialog's result ("Готово", "Полный бак"): joined to a
    // refuel still pending (a full tank takes in every other), then kept in
    // the store until a cycle applies it. A store that cannot keep it is
    // reported; the refuel still waits here for the next cycle.
    void SetPendingRefuel(double litres, bool fullTank = false);
    // A refuel the store keeps from before (entered while no cycle ran) is
    // pending again; FormCreate takes it.
    void TakeKeptRefuel();

    // The steps the entries and the variants share.
    void OnServerData(const ParameterRecord& record, std::int32_t& answer);
    void Subscribe();
    void ResetIncrements();
    void EraseTrip(const char* section);

  private:
    template <class F>
    void Entry(F&& f);
    // Shows the trouble-code index and asks the server for that code.
    void SelectTroubleCode(std::int32_t index);
};

// The four-trip build's pieces.
void UpdateTrips(BoardState& state, BoardEnv& env);
// Zeroes the three increments of the cycle.
void ResetIncrements(CycleState& cycle);
void AdvanceHistories(BoardState& state, DisplayFields& display);
void StandardFormCreate(Board& board);
void StandardButton1Click(Board& board);

}  // namespace tb
