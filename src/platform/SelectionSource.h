#pragma once

#include <optional>
#include <string>

namespace qz::platform {

// The text selected in the focused application, read without pressing a key (on X11
// the PRIMARY selection, when the focused client owns it).
class SelectionSource {
  public:
    virtual ~SelectionSource() = default;
    // None when nothing is selected. Callable from any thread; waits briefly for the
    // owner's answer.
    virtual std::optional<std::string> focusedSelection() = 0;
};

} // namespace qz::platform
