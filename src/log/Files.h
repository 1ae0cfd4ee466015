#pragma once

// Whole-file reads, and writes that readers never see half done, for the log and the settings.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz::files {

// Writes the bytes to a temporary file beside the target and renames it over the target.
// A symbolic link stays a link: the file it points to is the one replaced (dotfiles).
// False on any failure; nothing throws and no temporary file is left behind.
bool writeAtomically(const std::filesystem::path& file, std::string_view bytes) noexcept;

// The whole contents; none when the file cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file) noexcept;

enum class ReadProblem { none, missing, unreadable, notAFile, tooLarge };

struct BoundedRead {
    std::string bytes; // empty unless problem is none
    ReadProblem problem = ReadProblem::none;
};

// The whole contents of a file (links followed) of at most maxBytes; a directory, a larger
// file or an endless device such as /dev/zero is refused after reading at most maxBytes + 1.
BoundedRead readFileUpTo(const std::filesystem::path& file, std::size_t maxBytes) noexcept;

// Where a write to the path lands: the file at the end of its chain of symbolic links.
std::filesystem::path linkTarget(const std::filesystem::path& file) noexcept;

// Creates the directory and its parents; false when it does not exist afterwards.
bool ensureDirectory(const std::filesystem::path& directory) noexcept;

} // namespace qz::files
