// The bridge's messages about a problem (an adapter that cannot be opened, a
// vehicle that does not answer): each said once while it lasts, and said
// again when it has cleared and comes back.
#pragma once

#include <functional>
#include <string>

namespace tb::obd {

class ProblemLog {
  public:
    using Sink = std::function<void(const std::string&)>;
    explicit ProblemLog(Sink sink) : sink_(std::move(sink)) {}

    // Says `text` unless it is the problem already said.
    void Problem(const std::string& text) {
        if (text != current_)
            sink_(text);
        current_ = text;
    }
    // Things work again; `text` is said when a problem had been.
    void Cleared(const std::string& text = {}) {
        if (!current_.empty() && !text.empty())
            sink_(text);
        current_.clear();
    }
    // A plain message, not a problem.
    void Say(const std::string& text) { sink_(text); }

  private:
    Sink sink_;
    std::string current_;
};

}  // namespace tb::obd
