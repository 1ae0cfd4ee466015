/*
 * Builds the test's folders from the two given paths and answers whether a path is writable.
 */
#include "fakes/FakeHostSystem.h"

#include <unistd.h>

namespace qz::fakes {

FakeHostSystem::FakeHostSystem(std::filesystem::path root, std::filesystem::path homeDir)
    : home(std::move(homeDir)), temporary(root / "tmp"),
      executable(home / ".local/opt/qz-reraduvu/bin/qz-reraduvu") {}

bool FakeHostSystem::isWritable(const std::filesystem::path& path) const {
    // The path is normalized before the lookup, so entries of readOnly must be in normal form too.
    return readOnly.count(path.lexically_normal()) == 0 && ::access(path.c_str(), W_OK) == 0;
}

} // namespace qz::fakes
