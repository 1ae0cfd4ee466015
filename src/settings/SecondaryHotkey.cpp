/*
 * Gives each hotkey its stored name and its display text. The reverse lookup compares against
 * rawValue, so the stored names are spelled in one place and both directions agree.
 */
#include "settings/SecondaryHotkey.h"

namespace qz::settings {

std::string_view rawValue(SecondaryHotkey hotkey) {
    switch (hotkey) {
    case SecondaryHotkey::altSpace:
        return "altSpace";
    case SecondaryHotkey::ctrlShiftL:
        return "ctrlShiftL";
    case SecondaryHotkey::altR:
        return "altR";
    case SecondaryHotkey::disabled:
        return "disabled";
    }
    // Reached only by a value outside the enumerators, which then counts as disabled.
    return "disabled";
}

std::optional<SecondaryHotkey> secondaryHotkeyFromRaw(std::string_view raw) {
    for (const auto hotkey : allSecondaryHotkeys) {
        if (rawValue(hotkey) == raw) {
            return hotkey;
        }
    }
    // Case matters, so "altspace" ends here and the config decoder reports the key as invalid.
    return std::nullopt;
}

std::string_view title(SecondaryHotkey hotkey) {
    switch (hotkey) {
    case SecondaryHotkey::altSpace:
        return "Alt+Space";
    case SecondaryHotkey::ctrlShiftL:
        return "Ctrl+Shift+L";
    case SecondaryHotkey::altR:
        return "Alt+R";
    case SecondaryHotkey::disabled:
        return "Выключен";
    }
    return "Выключен";
}

} // namespace qz::settings
