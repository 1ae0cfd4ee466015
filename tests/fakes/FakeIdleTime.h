#pragma once

// Idle time measured on the virtual clock from the last key press the test reports.

#include "platform/Clock.h"
#include "platform/IdleTime.h"

#include <optional>

namespace qz::fakes {

class FakeIdleTime : public platform::IdleTime {
  public:
    explicit FakeIdleTime(const platform::Clock& clock) : clock_(clock) {}
    double secondsSinceLastKeystroke() const override {
        return lastKey_ ? clock_.now() - *lastKey_ : 9999;
    }
    void keyPressed() { lastKey_ = clock_.now(); }

  private:
    const platform::Clock& clock_;
    std::optional<double> lastKey_;
};

} // namespace qz::fakes
