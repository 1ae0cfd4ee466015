#pragma once

#include "platform/SwitchHud.h"

namespace qz::app {

// Stands in for the indicator until the program has its own windows.
class NullSwitchHud : public platform::SwitchHud {
  public:
    void show(bool, const std::string&, const std::string&, bool) override {}
};

} // namespace qz::app
