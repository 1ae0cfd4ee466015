#pragma once

// Pure checks of what an update server says: versions, archive addresses, checksums.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qz::update {

using VersionTriple = std::array<long long, 3>;

// "v1.10-beta" -> (1, 10, 0), "2" -> (2, 0, 0), "1..3" -> (1, 3, 0); a piece that is not a
// decimal number counts as 0.
VersionTriple parseVersionTriple(std::string_view text);

// True when candidate's triple is greater than current's.
bool isNewerVersion(std::string_view candidate, std::string_view current);

// True for an https URL on serverHost (compared in lower case) without user info.
bool isAllowedUpdateURL(std::string_view url, std::string_view serverHost);

// 64 hex digits, either case.
bool isHexSHA256(std::string_view text);

struct UrlParts {
    std::string scheme; // lower case
    bool hasUserInfo = false;
    std::string host; // lower case, without brackets or port
    std::string port;
    std::string pathAndQuery;
};

// Splits an absolute URL; nullopt for text that is not one (spaces, control bytes, no scheme).
std::optional<UrlParts> parseUrl(std::string_view url);

} // namespace qz::update
