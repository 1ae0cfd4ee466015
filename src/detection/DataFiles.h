#pragma once

// Decoding of the language data files. Any failure yields nothing: the caller
// falls back to an empty table or set. A file that decodes but cannot serve as
// it should (no entries, entries that never match) yields its contents and an
// error all the same, so that command-line tools can refuse it.

#include "detection/LayoutData.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qz::detection {

// A JSON object whose every member is a number.
std::optional<TrigramTable> readTrigramFile(const std::filesystem::path& path, std::string& error);

// A JSON array of strings.
std::optional<WordSet> readWordFile(const std::filesystem::path& path, std::string& error);

// The directory the running executable lives in (empty when unknown).
std::filesystem::path executableDirectory();

} // namespace qz::detection
