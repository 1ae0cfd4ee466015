#pragma once

// What the settings window says and allows, and the permission card's words. No Qt.

#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {

// The pages, in the selector's order.
enum class SettingsTab { general, apps, dictionary, about };
// "Основные", "Исключения", "Словарь", "О программе".
std::string_view settingsTabTitle(SettingsTab tab);

// "Добавить" is offered once the field holds more than white space.
bool canAddWord(std::string_view text);

// "Версия 0.1.0 · Linux x86_64".
std::string aboutVersionLine(std::string_view version, std::string_view architecture);

// Why the global input hook cannot be installed, as the program found it.
struct InputAccessProblem {
    bool noDisplay = false;      // no X display could be opened
    bool waylandSession = false; // the session is Wayland (X11 apps only via XWayland)
    std::vector<std::string> missingExtensions; // "RECORD", "XTEST", "XKB", "XInputExtension"…
};

// The permission card's explanation, in Russian; the general one when nothing specific is known.
std::string permissionExplanation(const InputAccessProblem& problem);

} // namespace qz::ui
