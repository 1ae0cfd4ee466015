#pragma once

// The application identifier of an install tree: the id of the AppStream component in
// share/metainfo/<id>.metainfo.xml, the metadata software centres read as well.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz::update {

inline constexpr const char* kMetainfoFolder = "share/metainfo";

// The text of the component's first <id> element, trimmed; empty when it has none; nullopt
// when the text holds no <component> element at all.
std::optional<std::string> appStreamComponentId(std::string_view xml);

// Empty when the tree's metadata names identifier; else the failure's description: the
// read or parse error, or wrongIdentifier when another identifier (or none) is named.
std::string identifierProblem(const std::filesystem::path& tree, std::string_view identifier,
                              const std::string& wrongIdentifier);

} // namespace qz::update
