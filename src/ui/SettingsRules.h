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

// How much of a Wayland session the program reaches.
enum class WaylandLimit {
    none,               // an X11 session, or the compositor's input method is ours
    noInputMethod,      // the compositor offers programs no input method (GNOME, KDE Plasma, ...)
    inputMethodRefused, // the compositor refused us as its input method (mostly: another holds it)
    noWaylandDisplay,   // a Wayland session whose $WAYLAND_DISPLAY cannot be reached
};

// Why the global input hook cannot be installed, or reaches only part of the session.
struct InputAccessProblem {
    bool noDisplay = false;      // no X display could be opened
    bool waylandSession = false; // the session is Wayland (X11 apps only via XWayland)
    std::vector<std::string> missingExtensions; // "RECORD", "XTEST", "XKB", "XInputExtension"…
    WaylandLimit waylandLimit = WaylandLimit::none;
    std::string desktop;     // $XDG_CURRENT_DESKTOP, e.g. "GNOME", "KDE", "sway"
    bool x11Windows = false; // the X11 backend runs for the XWayland windows meanwhile
};

// The permission card's explanation, in Russian; the general one when nothing specific is known.
std::string permissionExplanation(const InputAccessProblem& problem);

// The card's title: no access at all, or access to only some windows.
std::string permissionTitle(const InputAccessProblem& problem, bool hookRunning);

} // namespace qz::ui
