#pragma once

// What the focused application's text input tells the input method (only
// applications that speak text-input do: GTK, newer Qt, some terminals; XWayland
// and Qt 6.4 windows never activate it). Written on the input method's thread at
// each `done`, read on any.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace qz::platform::wayland {

struct SurroundingText {
    std::string text;         // UTF-8, at most 4000 bytes around the cursor
    std::uint32_t cursor = 0; // byte offsets into text
    std::uint32_t anchor = 0;
};

struct TextField {
    bool active = false;       // a text input of the focused window is active
    std::uint32_t purpose = 0; // zwp_text_input_v3 content purpose
    std::uint32_t hints = 0;   // zwp_text_input_v3 content hints
    std::optional<SurroundingText> surrounding;
    std::uint32_t doneCount = 0; // `done` events seen on the input method
};

class TextFieldFacts {
  public:
    void set(TextField field) {
        const std::lock_guard lock(mutex_);
        field_ = std::move(field);
    }
    TextField get() const {
        const std::lock_guard lock(mutex_);
        return field_;
    }

  private:
    mutable std::mutex mutex_;
    TextField field_;
};

} // namespace qz::platform::wayland
