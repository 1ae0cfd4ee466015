#pragma once

// Whole-file reads, and writes that readers never see half done, for the log and the settings.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz::files {

// Writes the bytes to a temporary file beside the target and renames it over the target.
// False on any failure; nothing throws and no temporary file is left behind.
bool writeAtomically(const std::filesystem::path& file, std::string_view bytes) noexcept;

// The whole contents; none when the file cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file) noexcept;

// Creates the directory and its parents; false when it does not exist afterwards.
bool ensureDirectory(const std::filesystem::path& directory) noexcept;

} // namespace qz::files
