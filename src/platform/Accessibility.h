#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qz::platform {

struct FocusedElement {
    std::optional<std::string>
        role; // the accessibility role; secureTextFieldRole for a password field
    std::optional<std::string> subrole;
};

struct SelectionRead {
    std::string text;          // never empty
    std::string applicationId; // of the focused application; empty when unknown
    // Replaces the selection in place; empty when the element does not accept writing.
    // Returns true when the platform reports success.
    std::function<bool(const std::string&)> writeBack;
    // False when only the focused application vouches for it, not the focused field (the
    // X11 PRIMARY selection without accessibility): it may lie outside the text being
    // typed, as a terminal's highlighted scrollback does.
    bool inFocusedField = true;
};

// The focused control of the focused application.
class Accessibility {
  public:
    static constexpr const char* secureTextFieldRole = "password text";

    virtual ~Accessibility() = default;
    // The focused element; none when the query fails or nothing is focused.
    virtual std::optional<FocusedElement> focusedElement() = 0;
    // Whether the process may observe and post input.
    virtual bool isTrusted() = 0;
    // Whether another program holds the keyboard (on X11 its keyboard grab: a screen
    // locker, a password prompt, a menu), so typed keys go to it. Answers at once.
    virtual bool isSecureInputEnabled() = 0;
    // The selected text of the focused element; none when there is none or it cannot be read.
    virtual std::optional<SelectionRead> selectedText() = 0;
};

} // namespace qz::platform
