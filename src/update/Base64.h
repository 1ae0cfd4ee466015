#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz::update {

// Standard alphabet with "=" padding.
std::string base64Encode(std::string_view bytes);
// nullopt for anything but canonical padded base64 (no white space).
std::optional<std::string> base64Decode(std::string_view text);

} // namespace qz::update
