/*
 * Checks an update archive by parsing its zip end record and central directory directly, and
 * checks an unpacked tree by walking it and adding up real file sizes. Both functions return at
 * the first problem with a message, and an empty string means the check passed. The directory
 * parser reads the whole central directory into memory, then steps from entry to entry, testing
 * the bounds before it decodes fields with le(). Neither function writes anything or keeps state,
 * so the limits passed in are their only configuration.
 */
#include "update/ArchiveLimits.h"

#include <fstream>
#include <system_error>

namespace qz::update {

namespace fs = std::filesystem;

namespace {

const std::string kNotAZip = "Ошибка распаковки архива.";
const std::string kTooBig = "Архив обновления больше допустимого.";
const std::string kTooManyFiles = "В архиве обновления слишком много файлов.";

std::string badPath(std::string_view name) {
    return "Недопустимый путь в архиве обновления: " + std::string(name);
}

// Decodes a little-endian number by starting at the highest byte and shifting down: the bytes 50
// 4b 01 02 give 0x02014b50. The caller must already know that at + width lies within bytes, and
// width must not exceed 4, the size of the result.
std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// A relative path without ".", ".." or empty parts (but a folder's final "/"), backslashes or
// zero bytes: unpacked, it stays inside the folder it is unpacked into.
bool isConfinedPath(std::string_view name) {
    // The explicit length 2 keeps the zero byte in the search set; a plain C string would end
    // after the backslash.
    if (name.empty() || name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
        return false;
    }
    // Drops just one slash, so "a/" is checked as "a", while "a//" still leaves an empty last part
    // and is refused.
    if (name.back() == '/') {
        name.remove_suffix(1);
    }
    std::size_t start = 0;
    for (;;) {
        auto end = name.find('/', start);
        auto part = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
        // An absolute path is refused here too: "/etc" starts with an empty part.
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

} // namespace

std::string zipDirectoryProblem(const fs::path& zip, const ArchiveLimits& limits) {
    std::ifstream in(zip, std::ios::binary | std::ios::ate);
    if (!in) {
        return kNotAZip;
    }
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size > limits.maxArchiveBytes) {
        return kTooBig;
    }
    // The end record is in the last 22 + 65535 (comment) bytes.
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    std::string end(tail, '\0');
    in.seekg(static_cast<std::streamoff>(size - tail));
    if (!in.read(end.data(), static_cast<std::streamsize>(tail))) {
        return kNotAZip;
    }
    // With several matches the last one is taken. The fixed 22 bytes must fit after it, which
    // keeps the reads up to at + 19 inside the buffer.
    auto at = end.size() < 22 ? std::string::npos : end.rfind("PK\x05\x06");
    if (at == std::string::npos || at + 22 > end.size()) {
        return kNotAZip;
    }
    const std::uint32_t entries = le(end, at + 10, 2);
    const std::uint32_t directorySize = le(end, at + 12, 4);
    const std::uint32_t directoryOffset = le(end, at + 16, 4);
    if (entries == 0xffff || directoryOffset == 0xffffffff) {
        return kTooBig; // zip64: far beyond any limit of ours
    }
    if (entries > limits.maxFiles) {
        return kTooManyFiles;
    }
    // Added in 64 bits, since two 32-bit fields could wrap: 0xfffffff0 + 0x20 would become 0x10.
    // The test also caps the buffer allocated next at the archive's own size.
    if (std::uint64_t(directoryOffset) + directorySize > size) {
        return kNotAZip;
    }
    std::string directory(directorySize, '\0');
    in.seekg(directoryOffset);
    if (!in.read(directory.data(), directorySize)) {
        return kNotAZip;
    }
    std::uint64_t total = 0;
    std::size_t pos = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // 46 bytes is the fixed part of a directory entry; the variable fields follow it.
        if (pos + 46 > directory.size() || le(directory, pos, 4) != 0x02014b50) {
            return kNotAZip;
        }
        const std::uint32_t uncompressed = le(directory, pos + 24, 4);
        const std::size_t nameLength = le(directory, pos + 28, 2);
        const std::size_t extra = le(directory, pos + 30, 2) + le(directory, pos + 32, 2);
        // The upper half of the external attributes carries the Unix mode: 0x81a40000 gives
        // 0100644, whose type bits 0100000 mean a regular file.
        const std::uint32_t mode = le(directory, pos + 38, 4) >> 16;
        if (pos + 46 + nameLength + extra > directory.size()) {
            return kNotAZip;
        }
        const std::string name = directory.substr(pos + 46, nameLength);
        const std::uint32_t type = mode & 0170000;
        // Type 0 passes because an archiver may record no Unix mode at all. A symbolic link has
        // type 0120000 and is refused.
        if (!isConfinedPath(name) || (type != 0 && type != 0100000 && type != 0040000)) {
            return badPath(name);
        }
        total += uncompressed;
        if (uncompressed == 0xffffffff || total > limits.maxTreeBytes) {
            return kTooBig;
        }
        // Skips the name, the extra field and the entry comment, whose lengths were bounded above,
        // to reach the next entry.
        pos += 46 + nameLength + extra;
    }
    return {};
}

std::string treeSizeProblem(const fs::path& root, const ArchiveLimits& limits) {
    std::error_code ec;
    std::uint64_t count = 0;
    std::uint64_t total = 0;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // Counts before looking at the type, so folders and links use up the limit as well, though
        // only regular files add bytes.
        if (++count > limits.maxFiles) {
            return kTooManyFiles;
        }
        auto status = it->symlink_status(ec);
        if (!ec && fs::is_regular_file(status)) {
            total += it->file_size(ec);
            if (total > limits.maxTreeBytes) {
                return kTooBig;
            }
        }
    }
    // A root that cannot be opened skips the loop and yields the system's message here, not an
    // empty result that would read as a pass.
    return ec ? ec.message() : std::string();
}

} // namespace qz::update
