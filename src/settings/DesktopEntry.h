#pragma once

// The XDG autostart entry that starts the program at login.

#include <string>
#include <string_view>

namespace qz::settings {

// One Exec argument, double-quoted and escaped by the desktop-entry rules, ready to be
// written as the value of the Exec key.
std::string desktopExecArgument(std::string_view argument);

// The whole autostart file for this executable.
std::string autostartDesktopEntry(std::string_view executable, std::string_view label);

} // namespace qz::settings
