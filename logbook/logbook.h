// The logbook: a reset observer that appends one row per committed reset to
// logbook.csv beside the store. A failure to write never reaches the cycle:
// it is told as one clear line (by default on standard error) and the row is
// lost, nothing else.
#pragma once

#include <functional>
#include <string>

#include "reset_observer.h"

namespace tb::logbook {

class Logbook : public ResetObserver {
  public:
    using Warn = std::function<void(const std::string& message)>;

    // program: the program's name, kept in each row. warn: where a failure is
    // told; empty: standard error.
    Logbook(std::string path, std::string program, Warn warn = {});

    const std::string& Path() const { return path_; }

    // Day and month roll-overs of a store that held no stamp yet (a fresh
    // store's first cycle) close nothing and make no row.
    void OnReset(const ResetEvent& event) noexcept override;

  private:
    std::string path_;
    std::string program_;
    Warn warn_;
};

}  // namespace tb::logbook
