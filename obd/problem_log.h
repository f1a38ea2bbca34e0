// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge's messages about a problem (an adapter that cannot be opened, a
// vehicle that does not answer): each log holds one kind of problem, said
// once while it lasts, whatever its reason says meanwhile (NO DATA, then a
// bus error, then NO DATA again), and said again when it has cleared and
// comes back — or when it comes with new advice, something else the driver
// can do (the adapter plugged in at last, but the port's permission refused).
#pragma once

#include <functional>
#include <string>

namespace tb::obd {

class ProblemLog {
  public:
    using Sink = std::function<void(const std::string&)>;
    explicit ProblemLog(Sink sink) : sink_(std::move(sink)) {}

    // Says `text` unless the problem is already said with the same advice.
    void Problem(const std::string& text, const std::string& advice = {}) {
        if (!active_ || advice != advice_)
            sink_(text);
        active_ = true;
        advice_ = advice;
    }
    // Things work again; `text` is said when a problem had been.
    void Cleared(const std::string& text = {}) {
        if (active_ && !text.empty())
            sink_(text);
        active_ = false;
    }
    bool Active() const { return active_; }
    // A plain message, not a problem.
    void Say(const std::string& text) { sink_(text); }

  private:
    Sink sink_;
    bool active_ = false;
    std::string advice_;
};

}  // namespace tb::obd
