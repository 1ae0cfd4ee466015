#pragma once

namespace qz::platform {

// Seconds of monotonic uptime; the one time source of the core.
class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed point; never goes backwards.
    virtual double now() const = 0;
    // Blocks the calling thread (pacing of synthetic typing); a fake just advances time.
    virtual void sleepFor(double seconds) = 0;
};

} // namespace qz::platform
