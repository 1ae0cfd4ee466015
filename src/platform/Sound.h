#pragma once

#include <string>

namespace qz::platform {

class Sound {
  public:
    virtual ~Sound() = default;
    // Plays the named short sound; does nothing when it cannot be played.
    virtual void play(const std::string& name) = 0;
};

} // namespace qz::platform
