#pragma once

// Bounds on what an update may bring, checked before the archive is unpacked (from its
// central directory) and again on the unpacked tree (the directory may lie about sizes).

#include <cstdint>
#include <filesystem>
#include <string>

namespace qz::update {

struct ArchiveLimits {
    std::uint64_t maxArchiveBytes = 128ull << 20; // the download
    std::uint64_t maxTreeBytes = 512ull << 20;    // the unpacked files together
    std::uint64_t maxFiles = 10000;               // files and folders of the tree
};

// Empty when the zip (at most maxArchiveBytes) lists in its central directory at most
// maxFiles entries of at most maxTreeBytes together, every one a file or folder (no links)
// under a relative path without ".."; else what is wrong, for the user.
std::string zipDirectoryProblem(const std::filesystem::path& zip, const ArchiveLimits& limits);

// Empty when the unpacked tree holds at most maxFiles entries of at most maxTreeBytes.
std::string treeSizeProblem(const std::filesystem::path& root, const ArchiveLimits& limits);

} // namespace qz::update
