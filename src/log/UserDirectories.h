#pragma once

// The user's home and XDG base directories, for the log and the settings.

#include <filesystem>

namespace qz::files {

// $HOME, else the password database entry of the current user; empty when neither is known.
std::filesystem::path homeDirectory();

// The XDG variable when it holds an absolute path, else home / fallbackUnderHome.
std::filesystem::path xdgDirectory(const char* variable, const char* fallbackUnderHome);

} // namespace qz::files
