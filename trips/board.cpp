// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's logic object: every event entry runs its steps under the
// error report's guard, so a failure ends the handler and is shown.
#include "board.h"

#include <algorithm>
#include <utility>

#include "commands.h"
#include "cycle_frame.h"
#include "number_text.h"
#include "parameter_record.h"
#include "subscription.h"
#include "trip_counters.h"

namespace tb {

// The three function pointers have no default initialiser, so a variant must set each of them
// before a Board calls through it.
BoardVariant BoardVariant::FourTrip() {
    BoardVariant v;
    v.dispatch = DispatchTable::Standard();
    v.updateTrips = &UpdateTrips;
    v.formCreate = &StandardFormCreate;
    v.button1Click = &StandardButton1Click;
    return v;
}

Board::Board(BoardEnv env, BoardVariant variant) : env(env), variant(std::move(variant)) {
    // The hook captures the observer pointer itself, so the observer must live as long as the
    // board does.
    if (ResetObserver* observer = env.resets) {
        env.store.SetOpenHook([observer](const StoreAtOpen& at) { observer->OnStoreOpen(at); });
    }
}

Board::~Board() {
    // The store is only referenced and can outlive the board, so the hook must go before the
    // observer may be destroyed.
    if (env.resets) {
        env.store.SetOpenHook({});
    }
}

template <class F>
void Board::Entry(F&& f) {
    Guarded(env.report, std::forward<F>(f));
}

void Board::FormCreate() {
    // Two separate entries: a failure while creating the form is reported and the kept refuel is
    // still taken.
    Entry([this] { variant.formCreate(*this); });
    Entry([this] { TakeKeptRefuel(); });
}

std::int32_t Board::HandleRecord(std::uint32_t tag, const std::uint8_t* data, std::size_t count) {
    // Answered as far as the handling got: 0 after a failure unless the
    // record had already been answered 1.
    std::int32_t answer = 0;
    // The answer is passed by reference, so a 1 set before a later step throws survives the guard
    // and is returned.
    Entry([&] { OnServerData(DecodeParameterRecord(tag, data, count), answer); });
    return answer;
}

void Board::OnServerData(const ParameterRecord& record, std::int32_t& answer) {
    DispatchEnv dispatch{state.live, state.histories.ConsumptionHistory, env.display, env.clock,
                         [this] { variant.updateTrips(state, env); }};
    tb::OnServerData(dispatch, variant.dispatch, record, answer);
    // Reached only when the dispatch did not throw.
    if (recordHandled) {
        recordHandled(record);
    }
}

void Board::Timer1Timer() {
    Entry([this] { tb::Timer1Timer(state.live, env.display, env.link); });
}

void Board::Subscribe() {
    tb::Subscribe(state.live, env.link, env.display.WindowHandle());
}

void Board::ResetIncrements() {
    tb::ResetIncrements(state.cycle);
}

void Board::Button1Click() {
    Entry([this] { variant.button1Click(*this); });
}

void Board::Button2Click() {
    Entry([this] { env.link.SendServerCommand(CmdMinimize, 0); });
}

void Board::Button3Click() {
    Entry([this] { env.link.SendServerCommand(CmdRestore, 0); });
}

void Board::Button4Click() {
    Entry([this] { env.link.SendServerCommand(CmdUnload, 0); });
}

void Board::Button5Click() {
    Entry([this] {
        auto& index = state.live.TroubleCodeIndex;
        index = std::max(index - 1, 0);
        SelectTroubleCode(index);
    });
}

void Board::Button6Click() {
    Entry([this] {
        auto& index = state.live.TroubleCodeIndex;
        index = index + 1;
        // With 5 codes, index 4 steps to 5 and returns to 4. With none, 1 becomes -1 here, and the
        // max below makes it 0.
        if (index >= state.live.TroubleCodeCount) {
            index = state.live.TroubleCodeCount - 1;
        }
        index = std::max(index, 0);
        SelectTroubleCode(index);
    });
}

void Board::SelectTroubleCode(std::int32_t index) {
    env.display.SetText("Label21", IntText(index));
    env.link.SendServerCommand(CmdSelectTroubleCode, index);
}

// Has no guard of its own; the button entries supply it.
void Board::EraseTrip(const char* section) {
    TripStore::Session store = env.store.Open();
    if (env.resets) {
        // The figures must be read before the section is erased, and the observer's callbacks
        // registered before Release commits.
        ResetEvent event = ResetBefore(store, ResetEvent::Kind::TripReset, section, env.clock);
        store.EraseSection(section);
        NotifyAfterCommit(store, *env.resets, std::move(event));
    } else {
        store.EraseSection(section);
    }
    store.Release();
}

void Board::Button8Click() {
    Entry([this] { EraseTrip("TripA"); });
}

void Board::Button9Click() {
    Entry([this] { EraseTrip("TripB"); });
}

void Board::Button11Click() {
    Entry([this] { EraseTrip("TripC"); });
}

void Board::Button12Click() {
    Entry([this] { EraseTrip("TripD"); });
}

void Board::SetPendingRefuel(double litres, bool fullTank) {
    // Once full, the pending refuel stays at capacity whatever is added; otherwise amounts add up,
    // so 20 and then 15 litres wait as 35.
    if (fullTank || state.PendingRefuelFull) {
        state.PendingRefuel = kTankCapacity;
        state.PendingRefuelFull = true;
    } else {
        state.PendingRefuel += litres;
    }
    // The state is changed before this guarded write, so a failing store still leaves the refuel
    // pending in memory.
    Entry([this] {
        TripStore::Session store = env.store.Open();
        // Writes the joined total over the earlier one, not just the latest amount.
        store.WriteFloat("TripTank", kKeyPendingRefuel, state.PendingRefuel);
        if (state.PendingRefuelFull) {
            store.WriteString("TripTank", kKeyPendingFullTank, "1");
        }
        store.Release();
    });
}

void Board::TakeKeptRefuel() {
    TripStore::Session store = env.store.Open();
    const double kept = store.ReadFloat("TripTank", kKeyPendingRefuel);
    const bool full = store.ReadFloat("TripTank", kKeyPendingFullTank) != 0;
    store.Release();
    // A refuel already pending wins, because SetPendingRefuel has put it in the store too and
    // adding the kept one would count it twice.
    if (kept > 0 && state.PendingRefuel == 0) {
        state.PendingRefuel = full ? kTankCapacity : kept;
        state.PendingRefuelFull = full;
    }
}

void StandardFormCreate(Board& board) {
    board.env.link.SendServerCommand(CmdSave, 0);
    board.ResetIncrements();
    board.Subscribe();
    board.env.display.SetWindowSize(1024, 600);
}

// Repeats the first two steps of StandardFormCreate, but neither subscribes again nor resizes the
// window.
void StandardButton1Click(Board& board) {
    board.env.link.SendServerCommand(CmdSave, 0);
    board.ResetIncrements();
}

}  // namespace tb
