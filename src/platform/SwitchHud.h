#pragma once

#include <string>

namespace qz::platform {

// The small indicator shown near the pointer after each conversion.
class SwitchHud {
  public:
    virtual ~SwitchHud() = default;
    virtual void show(bool toCyrillic, const std::string& fromWord, const std::string& toWord,
                      bool isUndo) = 0;
};

} // namespace qz::platform
