#pragma once

namespace qz::platform {

// How long the user has not typed (the engine knows).
class IdleTime {
  public:
    virtual ~IdleTime() = default;
    // Seconds since the last key press; 9999 when there was none yet.
    virtual double secondsSinceLastKeystroke() const = 0;
};

} // namespace qz::platform
