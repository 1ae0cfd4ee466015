#pragma once

// The signature of an application tree (the "qz-reraduvu" folder of an update archive).
//
// The tree's root holds a file "SIGNATURE":
//   line 1:  "qz-reraduvu-signature ed25519 " + base64 of the 64-byte Ed25519 signature
//   then the signed listing, one line per regular file of the tree except SIGNATURE itself:
//            64 lower-case hex digits of the file's SHA-256, two spaces, the path relative
//            to the root with "/" separators; lines end in "\n" and are sorted by the
//            path's bytes.
// The signature covers the listing's bytes exactly. A tree verifies when the signature
// holds under the configured public key and the tree holds exactly the listed files with
// the listed digests and nothing else but folders (no links, no devices).

#include "platform/UpdateCrypto.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::update {

inline constexpr const char* kSignatureFileName = "SIGNATURE";

struct TreeEntry {
    std::string sha256;
    std::string path;
    bool operator==(const TreeEntry&) const = default;
};

struct SignatureFile {
    std::string signature; // 64 raw bytes
    std::string listing;   // the signed text
    std::vector<TreeEntry> entries;
};

// nullopt for anything that is not exactly the format above (unsorted or repeated paths,
// paths with "." or ".." or empty components, absolute paths, control bytes, upper-case hex).
std::optional<SignatureFile> parseSignatureFile(std::string_view text);

std::string formatListing(const std::vector<TreeEntry>& entries);
std::string formatSignatureFile(std::string_view signature, std::string_view listing);

// The tree's files with their digests, sorted as in the listing; nullopt (with error) when
// it holds anything but folders and regular files, or a file cannot be read.
std::optional<std::vector<TreeEntry>> listTree(const std::filesystem::path& root,
                                               platform::UpdateCrypto& crypto, std::string& error);

// True when the tree verifies under publicKey (32 raw bytes).
bool verifyTree(const std::filesystem::path& root, std::string_view publicKey,
                platform::UpdateCrypto& crypto);

} // namespace qz::update
