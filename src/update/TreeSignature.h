#pragma once

// The signature of an application tree (the "qz-reraduvu" folder of an update archive).
//
// The tree's root holds a file "SIGNATURE":
//   line 1:  "qz-reraduvu-signature ed25519 " + base64 of the 64-byte Ed25519 signature
//   then the signed text:
//     "app " + the application identifier + "\n"
//     "version " + the release's version + "\n"
//            (both values printable ASCII without spaces; trees signed before releases
//            named themselves lack both lines)
//     one line per regular file of the tree except SIGNATURE itself: 64 lower-case hex
//            digits of the file's SHA-256, two spaces, the path relative to the root with
//            "/" separators; lines end in "\n" and are sorted by the path's bytes.
// The signature covers the signed text's bytes exactly, so the identifier and the version
// cannot be changed without the release key. A tree verifies when the signature holds
// under the configured public key and the tree holds exactly the listed files with the
// listed digests and nothing else but folders (no links, no devices).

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

// What a signature says about the release; both empty for a tree signed without them.
struct SignedRelease {
    std::string appId;
    std::string version;
    bool operator==(const SignedRelease&) const = default;
};

struct SignatureFile {
    std::string signature; // 64 raw bytes
    std::string listing;   // the signed text: the release lines and the file lines
    SignedRelease release;
    std::vector<TreeEntry> entries;
};

// nullopt for anything that is not exactly the format above (unsorted or repeated paths,
// paths with "." or ".." or empty components, absolute paths, control bytes, upper-case hex,
// an "app" line without its "version" line).
std::optional<SignatureFile> parseSignatureFile(std::string_view text);

std::string formatListing(const std::vector<TreeEntry>& entries);
// The signed text: the release lines (when release.appId is not empty), then the listing.
std::string formatSignedText(const SignedRelease& release, const std::vector<TreeEntry>& entries);
std::string formatSignatureFile(std::string_view signature, std::string_view signedText);

// A release public key from base64 of the 32 raw bytes, or of the DER SubjectPublicKeyInfo
// (a PEM "PUBLIC KEY" block, armour and line breaks allowed): the 32 raw bytes, or nullopt.
std::optional<std::string> decodeEd25519PublicKey(std::string_view text);

// The tree's files with their digests, sorted as in the listing; nullopt (with error) when
// it holds anything but folders and regular files, or a file cannot be read.
std::optional<std::vector<TreeEntry>> listTree(const std::filesystem::path& root,
                                               platform::UpdateCrypto& crypto, std::string& error);

// What the signature says of the release when the tree verifies under publicKey (32 raw
// bytes); nullopt when it does not.
std::optional<SignedRelease> verifyTree(const std::filesystem::path& root,
                                        std::string_view publicKey, platform::UpdateCrypto& crypto);

} // namespace qz::update
