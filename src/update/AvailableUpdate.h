#pragma once

#include <string>

namespace qz::update {

// An offer that passed every check: a newer version, an archive on the update server, its
// SHA-256 in lower-case hex.
struct AvailableUpdate {
    std::string version;
    std::string url;
    std::string sha256;
    std::string notes;
    bool operator==(const AvailableUpdate&) const = default;
};

} // namespace qz::update
