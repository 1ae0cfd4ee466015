#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qz::settings {

// The extra key combination for manual conversion.
enum class SecondaryHotkey { altSpace, ctrlShiftL, altR, disabled };

constexpr std::array<SecondaryHotkey, 4> allSecondaryHotkeys = {
    SecondaryHotkey::altSpace, SecondaryHotkey::ctrlShiftL, SecondaryHotkey::altR,
    SecondaryHotkey::disabled};

// "altSpace", "ctrlShiftL", "altR", "disabled": the stored form and id.
std::string_view rawValue(SecondaryHotkey hotkey);
// Exact, case-sensitive match of the raw values, and of those earlier versions stored.
std::optional<SecondaryHotkey> secondaryHotkeyFromRaw(std::string_view raw);
// "Alt+Space", "Ctrl+Shift+L", "Alt+R", "Выключен".
std::string_view title(SecondaryHotkey hotkey);

} // namespace qz::settings
