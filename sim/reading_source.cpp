// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading_source.h"

namespace tb::sim {

namespace {

// Offers a simulated and a recorded drive behind one interface. A caller reads TimeMs and Current
// for the present moment, then calls Advance; a new source already stands on its first moment.
// Model passes each call to the vehicle model, while Replay walks through frames grouped from the
// stream.
class Model : public ReadingSource {
  public:
    explicit Model(Scenario scenario) : model_(std::move(scenario)) {}
    std::int64_t TimeMs() const override { return model_.State().timeMs; }
    std::vector<Reading> Current(std::int32_t selectedCode) const override {
        return Readings(model_.State(), model_.GetScenario().codes, selectedCode);
    }
    bool AtEnd() const override { return model_.Finished(); }
    void Advance() override { model_.Step(); }

  private:
    VehicleModel model_;
};

// A recorded drive; the trouble-code selection cannot change what was recorded.
class Replay : public ReadingSource {
  public:
    explicit Replay(std::vector<TimedReading> stream) {
        // Neighbouring readings with the same time share a frame: times 0, 0, 250 give two frames.
        // This counts on the stream being in time order.
        for (auto& t : stream) {
            if (frames_.empty() || frames_.back().timeMs != t.timeMs)
                frames_.push_back({t.timeMs, {}});
            frames_.back().readings.push_back(std::move(t.reading));
        }
        // TimeMs and Current index frames_ unchecked, so there must be at least one frame.
        if (frames_.empty())
            throw RecordStreamError("the recorded stream has no readings");
    }
    std::int64_t TimeMs() const override { return frames_[index_].timeMs + heldMs_; }
    std::vector<Reading> Current(std::int32_t) const override { return frames_[index_].readings; }
    bool AtEnd() const override { return index_ + 1 == frames_.size(); }
    void Advance() override {
        // Past the end the last frame stays and only the time grows: three calls add 3 * kStepMs,
        // so a caller pacing itself by TimeMs keeps its rhythm.
        if (AtEnd()) {
            heldMs_ += VehicleModel::kStepMs;
        } else {
            ++index_;
        }
    }

  private:
    struct Frame {
        std::int64_t timeMs;
        std::vector<Reading> readings;
    };
    std::vector<Frame> frames_;
    std::size_t index_ = 0;
    std::int64_t heldMs_ = 0;
};

}  // namespace

std::unique_ptr<ReadingSource> ModelSource(Scenario scenario) {
    return std::make_unique<Model>(std::move(scenario));
}

std::unique_ptr<ReadingSource> ReplaySource(std::vector<TimedReading> stream) {
    return std::make_unique<Replay>(std::move(stream));
}

}  // namespace tb::sim
