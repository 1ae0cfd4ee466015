#include "platform/wayland/WaylandAccessibility.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qz::platform::wayland {
namespace {

// zwp_text_input_v3 content purpose and hints.
constexpr std::uint32_t purposePassword = 8;
constexpr std::uint32_t purposePin = 9;
constexpr std::uint32_t hintHiddenText = 0x40;
constexpr std::uint32_t hintSensitiveData = 0x80;

// What toolkits draw instead of a password's characters.
constexpr std::array<std::string_view, 3> maskCharacters{"\u25CF", "\u2022", "*"};

bool onlyMaskCharacters(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    while (!text.empty()) {
        bool matched = false;
        for (const auto mask : maskCharacters) {
            if (text.starts_with(mask)) {
                text.remove_prefix(mask.size());
                matched = true;
                break;
            }
        }
        if (!matched) {
            return false;
        }
    }
    return true;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

bool isSecureTextField(const TextField& field) {
    if (!field.active) {
        return false;
    }
    if (field.purpose == purposePassword || field.purpose == purposePin ||
        (field.hints & (hintHiddenText | hintSensitiveData)) != 0) {
        return true;
    }
    return field.surrounding && onlyMaskCharacters(field.surrounding->text);
}

std::optional<std::string> selectionInField(const TextField& field) {
    if (!field.active || !field.surrounding) {
        return std::nullopt;
    }
    const auto& s = *field.surrounding;
    const auto [from, to] = std::minmax(s.anchor, s.cursor);
    if (from == to || to > s.text.size()) {
        return std::nullopt;
    }
    // Offsets are bytes; one inside a character means the text is not what the offsets
    // were counted on.
    if (isContinuationByte(s.text[from]) ||
        (to < s.text.size() && isContinuationByte(s.text[to]))) {
        return std::nullopt;
    }
    return s.text.substr(from, to - from);
}

WaylandAccessibility::WaylandAccessibility(const TextFieldFacts& field, Accessibility& fallback,
                                           std::function<bool()> grabHeld,
                                           std::function<bool()> locked)
    : field_(field), fallback_(fallback), grabHeld_(std::move(grabHeld)),
      locked_(std::move(locked)) {}

std::optional<FocusedElement> WaylandAccessibility::focusedElement() {
    if (isSecureInputEnabled()) {
        return std::nullopt;
    }
    if (isSecureTextField(field_.get())) {
        return FocusedElement{secureTextFieldRole, std::nullopt};
    }
    return fallback_.focusedElement();
}

bool WaylandAccessibility::isTrusted() {
    return grabHeld_ && grabHeld_();
}

bool WaylandAccessibility::isSecureInputEnabled() {
    return locked_ && locked_();
}

std::optional<SelectionRead> WaylandAccessibility::selectedText() {
    if (isSecureInputEnabled()) {
        return std::nullopt;
    }
    const TextField field = field_.get();
    if (isSecureTextField(field)) {
        return std::nullopt;
    }
    if (auto selection = fallback_.selectedText()) {
        return selection;
    }
    if (auto text = selectionInField(field)) {
        // Replacing it means typing over it: no write-back of its own.
        return SelectionRead{std::move(*text), {}, nullptr, true};
    }
    return std::nullopt;
}

} // namespace qz::platform::wayland
