#pragma once

#include <string>

namespace qz::platform {

// Direct editing of a text field of this application itself, where typing
// synthetic events into our own window would be pointless.
class OwnTextField {
  public:
    virtual ~OwnTextField() = default;
    // Erases deleteCount characters before the caret and inserts text; false when the focus is
    // not an editable own field, it has a selection, or fewer characters precede the caret.
    // Called on the main thread.
    virtual bool replaceBeforeCaret(int deleteCount, const std::string& text) = 0;
};

} // namespace qz::platform
