/*
 * Writes, parses and verifies the signature file of an application tree. To produce one, listTree
 * hashes the files, formatSignedText turns the entries into text, and formatSignatureFile puts the
 * header and a signature of that text in front. verifyTree goes the other way: it parses the file,
 * checks the signature over the stored text, then lists the tree afresh and compares the entries.
 * The two directions share one line format and one sort order, so a change to either must be made
 * in both the formatter and the parser.
 */
#include "update/TreeSignature.h"

#include "update/Base64.h"
#include "update/UpdateValidator.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace qz::update {

namespace {

constexpr std::string_view kHeader = "qz-reraduvu-signature ed25519 ";
// A signature file is a few kilobytes; a huge one is not ours.
constexpr std::uintmax_t kMaxSignatureFileSize = 16 * 1024 * 1024;

// Digests are compared as plain text, so only one spelling may be allowed; "AB" and "ab" would
// count as different.
bool isLowerHex(std::string_view text) {
    return isHexSHA256(text) &&
           std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

// Control bytes are refused because a line break inside a path would split its line in the
// listing.
bool isCleanRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/' ||
        std::any_of(path.begin(), path.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        auto part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // The signature file cannot list its own digest. Only the name at the root is barred:
    // "sub/SIGNATURE" is an ordinary file, here as in listTree.
    return path != kSignatureFileName;
}

// With spaces and line breaks excluded, a value cannot run into the next field or line of the
// signed text.
bool isReleaseValue(std::string_view value) {
    return !value.empty() && std::all_of(value.begin(), value.end(),
                                         [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

// Reads "<key> <value>\n" off the front of rest.
std::optional<std::string> takeReleaseLine(std::string_view& rest, std::string_view key) {
    if (rest.substr(0, key.size() + 1) != std::string(key) + " ") {
        return std::nullopt;
    }
    auto end = rest.find('\n');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // For "version 1.3.0\n" the key has 7 characters and the break is at 13, so the value is the
    // 13 - 7 - 1 = 5 characters from position 8.
    auto value = rest.substr(key.size() + 1, end - key.size() - 1);
    if (!isReleaseValue(value)) {
        return std::nullopt;
    }
    // rest moves on only after success; on failure it still points at the line that did not match.
    rest.remove_prefix(end + 1);
    return std::string(value);
}

// The SubjectPublicKeyInfo of an Ed25519 key is this prefix and the 32 key bytes.
constexpr std::string_view kEd25519SpkiPrefix{"\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00",
                                              12};

} // namespace

std::optional<std::string> decodeEd25519PublicKey(std::string_view text) {
    std::string base64;
    bool armour = false;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (line.starts_with("-----")) {
            armour = !armour && line.starts_with("-----BEGIN PUBLIC KEY-----");
            continue;
        }
        // White space has to go because base64Decode refuses it.
        for (char c : line) {
            if (c != ' ' && c != '\t' && c != '\r') {
                base64 += c;
            }
        }
    }
    auto bytes = base64Decode(base64);
    if (!bytes) {
        return std::nullopt;
    }
    // The length tells the two forms apart: 32 bytes are a raw key, 44 are the 12-byte prefix plus
    // the key.
    if (bytes->size() == 32) {
        return bytes;
    }
    if (bytes->size() == 44 && bytes->compare(0, 12, kEd25519SpkiPrefix) == 0) {
        return bytes->substr(12);
    }
    return std::nullopt;
}

std::optional<SignatureFile> parseSignatureFile(std::string_view text) {
    auto firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos || text.substr(0, kHeader.size()) != kHeader) {
        return std::nullopt;
    }
    // The header holds no line break, so once it has matched, firstEnd is at least its length and
    // the subtraction cannot wrap.
    auto signature = base64Decode(text.substr(kHeader.size(), firstEnd - kHeader.size()));
    if (!signature || signature->size() != 64) {
        return std::nullopt;
    }
    SignatureFile file;
    file.signature = std::move(*signature);
    file.listing = std::string(text.substr(firstEnd + 1));
    // A view into file.listing, which must not change while rest is in use. Parsing only shortens
    // the view, so the listing keeps every signed byte for the signature check.
    std::string_view rest = file.listing;
    // A file line cannot be mistaken for this one, because "p" is not a hex digit.
    if (rest.starts_with("app ")) {
        auto appId = takeReleaseLine(rest, "app");
        auto version = appId ? takeReleaseLine(rest, "version") : std::nullopt;
        // Covers both lines: without an app value, version is never read and stays empty.
        if (!version) {
            return std::nullopt;
        }
        file.release = {std::move(*appId), std::move(*version)};
    }
    while (!rest.empty()) {
        auto end = rest.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt; // the last line ends in a line break too
        }
        auto line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        // 67 is 64 digits, two spaces and at least one character of path.
        if (line.size() < 67 || line.substr(64, 2) != "  ") {
            return std::nullopt;
        }
        TreeEntry entry{std::string(line.substr(0, 64)), std::string(line.substr(66))};
        // Each path must be strictly greater than the one before, which rules out repeated paths
        // along with unsorted ones.
        if (!isLowerHex(entry.sha256) || !isCleanRelativePath(entry.path) ||
            (!file.entries.empty() && file.entries.back().path >= entry.path)) {
            return std::nullopt;
        }
        file.entries.push_back(std::move(entry));
    }
    return file;
}

std::string formatListing(const std::vector<TreeEntry>& entries) {
    std::string listing;
    for (const auto& entry : entries) {
        listing += entry.sha256 + "  " + entry.path + "\n";
    }
    return listing;
}

std::string formatSignedText(const SignedRelease& release, const std::vector<TreeEntry>& entries) {
    std::string text;
    // Without an appId the version is dropped too, since the parser accepts a version line only
    // after an app line.
    if (!release.appId.empty()) {
        text = "app " + release.appId + "\nversion " + release.version + "\n";
    }
    return text + formatListing(entries);
}

// signedText is appended unchanged and must be the very bytes that were signed; reformatting it
// would break verification.
std::string formatSignatureFile(std::string_view signature, std::string_view signedText) {
    return std::string(kHeader) + base64Encode(signature) + "\n" + std::string(signedText);
}

std::optional<std::vector<TreeEntry>> listTree(const std::filesystem::path& root,
                                               platform::UpdateCrypto& crypto, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a root that is itself a link to a folder is
    // refused.
    if (!fs::is_directory(fs::symlink_status(root, ec))) {
        error = "not a folder: " + root.string();
        return std::nullopt;
    }
    std::vector<TreeEntry> entries;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        auto status = it->symlink_status(ec);
        if (ec) {
            break;
        }
        if (fs::is_directory(status)) {
            continue;
        }
        auto relative = it->path().lexically_relative(root).generic_string();
        // A link to a folder ends up here as well, because its own status is that of a link; the
        // walk does not enter it.
        if (!fs::is_regular_file(status)) {
            error = "not a regular file: " + relative;
            return std::nullopt;
        }
        // The path is relative to the root, so only the signature file at the top is skipped.
        if (relative == kSignatureFileName) {
            continue;
        }
        auto digest = crypto.sha256File(it->path(), error);
        // An empty digest is the failure signal of sha256File, which was handed error to describe
        // it.
        if (digest.empty()) {
            return std::nullopt;
        }
        entries.push_back({std::move(digest), std::move(relative)});
    }
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    // Directory order is unspecified. Sorting by path gives the order the parser demands and lets
    // verifyTree compare the two lists directly.
    std::sort(entries.begin(), entries.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
    return entries;
}

std::optional<SignedRelease> verifyTree(const std::filesystem::path& root,
                                        std::string_view publicKey,
                                        platform::UpdateCrypto& crypto) {
    namespace fs = std::filesystem;
    auto signaturePath = root / kSignatureFileName;
    std::error_code ec;
    auto status = fs::symlink_status(signaturePath, ec);
    // The type is tested before the size, so file_size is not asked to follow a link, and the size
    // cap is applied before the file is read into memory.
    if (ec || !fs::is_regular_file(status) ||
        fs::file_size(signaturePath, ec) > kMaxSignatureFileSize || ec) {
        return std::nullopt;
    }
    std::ifstream in(signaturePath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = parseSignatureFile(text);
    if (!in.good() && !in.eof()) {
        return std::nullopt;
    }
    // The signature comes first: the entries mean nothing until the text they came from is
    // verified, and a bad one ends the check before any tree file is hashed.
    if (!file || !crypto.verifyEd25519(publicKey, file->listing, file->signature)) {
        return std::nullopt;
    }
    std::string error;
    auto actual = listTree(root, crypto, error);
    // Comparing whole lists catches a missing, added, renamed or altered file alike.
    if (!actual || *actual != file->entries) {
        return std::nullopt;
    }
    // Success is shown by the optional having a value. Its fields may both be empty, so a caller
    // that needs an identifier or version must check them itself.
    return file->release;
}

} // namespace qz::update
