#include "settings/SecondaryHotkey.h"

namespace qz::settings {

std::string_view rawValue(SecondaryHotkey hotkey) {
    switch (hotkey) {
    case SecondaryHotkey::optionSpace:
        return "optionSpace";
    case SecondaryHotkey::ctrlShiftL:
        return "ctrlShiftL";
    case SecondaryHotkey::optionR:
        return "optionR";
    case SecondaryHotkey::disabled:
        return "disabled";
    }
    return "disabled";
}

std::optional<SecondaryHotkey> secondaryHotkeyFromRaw(std::string_view raw) {
    for (const auto hotkey : allSecondaryHotkeys) {
        if (rawValue(hotkey) == raw) {
            return hotkey;
        }
    }
    return std::nullopt;
}

std::string_view title(SecondaryHotkey hotkey) {
    switch (hotkey) {
    case SecondaryHotkey::optionSpace:
        return "\u2325 Space";
    case SecondaryHotkey::ctrlShiftL:
        return "\u2303\u21E7 L";
    case SecondaryHotkey::optionR:
        return "\u2325 R";
    case SecondaryHotkey::disabled:
        return "Выключен";
    }
    return "Выключен";
}

} // namespace qz::settings
