#pragma once

#include "platform/Clock.h"

namespace qz::platform {

// The real monotonic clock.
class SteadyClock : public Clock {
  public:
    double now() const override;
    void sleepFor(double seconds) override;
};

} // namespace qz::platform
