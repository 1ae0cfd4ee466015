#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qz::settings {

// The extra key combination for manual conversion.
enum class SecondaryHotkey { optionSpace, ctrlShiftL, optionR, disabled };

constexpr std::array<SecondaryHotkey, 4> allSecondaryHotkeys = {
    SecondaryHotkey::optionSpace, SecondaryHotkey::ctrlShiftL, SecondaryHotkey::optionR,
    SecondaryHotkey::disabled};

// "optionSpace", "ctrlShiftL", "optionR", "disabled": the stored form and id.
std::string_view rawValue(SecondaryHotkey hotkey);
// Exact, case-sensitive match of the raw values.
std::optional<SecondaryHotkey> secondaryHotkeyFromRaw(std::string_view raw);
// "⌥ Space", "⌃⇧ L", "⌥ R", "Выключен".
std::string_view title(SecondaryHotkey hotkey);

} // namespace qz::settings
