#pragma once

// The running process and its user as a test sets them: a home, a data and a temporary
// folder of the test's own, the executable where the test says, and folders that count as
// not writable (root may write anywhere, so permissions alone cannot say it).

#include "platform/HostSystem.h"

#include <set>

namespace qz::fakes {

class FakeHostSystem : public platform::HostSystem {
  public:
    // home/.local/share is the data folder, root/tmp the temporary one.
    FakeHostSystem(std::filesystem::path root, std::filesystem::path home);

    std::filesystem::path executablePath() const override { return executable; }
    int processId() const override { return pid; }
    unsigned userId() const override { return uid; }
    unsigned groupId() const override { return gid; }
    std::int64_t unixTime() const override { return time; }
    bool isWritable(const std::filesystem::path& path) const override;
    std::filesystem::path temporaryDirectory() const override { return temporary; }
    std::filesystem::path homeDirectory() const override { return home; }
    std::filesystem::path dataDirectory() const override { return home / ".local/share"; }

    std::filesystem::path home;
    std::filesystem::path temporary;
    std::filesystem::path executable;
    int pid = 4242;
    unsigned uid = 1000;
    unsigned gid = 1000;
    std::int64_t time = 1700000000;
    std::set<std::filesystem::path> readOnly;
};

} // namespace qz::fakes
