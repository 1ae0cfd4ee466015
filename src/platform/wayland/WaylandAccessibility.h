#pragma once

// Accessibility on a Wayland input-method session. The focused text input tells the
// input method its content type and the text around the cursor; where that says
// "password" the field is secure without asking anyone. Applications that tell the input
// method nothing (Qt 6.4, XWayland windows) are asked through AT-SPI, as on X11.

#include "platform/Accessibility.h"
#include "platform/wayland/TextFieldFacts.h"

#include <functional>
#include <optional>
#include <string>

namespace qz::platform::wayland {

// Whether the text input describes a password: purpose password or pin, hints
// hidden_text or sensitive_data, or a surrounding text made only of mask characters
// (a GTK3 entry with visibility off reports purpose "normal" around "●●●").
bool isSecureTextField(const TextField& field);

// The text between anchor and cursor; none when they are equal, out of range or not on
// character boundaries.
std::optional<std::string> selectionInField(const TextField& field);

class WaylandAccessibility final : public Accessibility {
  public:
    // fallback: AT-SPI; grabHeld: whether the input method holds its keyboard grab;
    // locked: whether a screen locker (or anything but an application window) has the
    // keyboard. Both callable from any thread and cheap.
    WaylandAccessibility(const TextFieldFacts& field, Accessibility& fallback,
                         std::function<bool()> grabHeld, std::function<bool()> locked);

    // The secure role from the text input, else what AT-SPI knows; none while locked:
    // the locker's field cannot be inspected and AT-SPI's is a window behind it.
    std::optional<FocusedElement> focusedElement() override;
    bool isTrusted() override;
    bool isSecureInputEnabled() override;
    // AT-SPI's selection (it can write back), else the focused field's own selection.
    std::optional<SelectionRead> selectedText() override;

  private:
    const TextFieldFacts& field_;
    Accessibility& fallback_;
    std::function<bool()> grabHeld_;
    std::function<bool()> locked_;
};

} // namespace qz::platform::wayland
