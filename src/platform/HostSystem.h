#pragma once

#include <cstdint>
#include <filesystem>

namespace qz::platform {

// What the updater needs to know about the running process and its user.
class HostSystem {
  public:
    virtual ~HostSystem() = default;
    // The running executable's absolute path; empty when unknown.
    virtual std::filesystem::path executablePath() const = 0;
    virtual int processId() const = 0;
    virtual unsigned userId() const = 0;
    virtual unsigned groupId() const = 0;
    // Wall-clock time, whole seconds since 1970.
    virtual std::int64_t unixTime() const = 0;
    // Whether this process may create and remove entries in (or replace) the path.
    virtual bool isWritable(const std::filesystem::path& path) const = 0;
    virtual std::filesystem::path temporaryDirectory() const = 0;
    virtual std::filesystem::path homeDirectory() const = 0;
    // $XDG_DATA_HOME, else ~/.local/share.
    virtual std::filesystem::path dataDirectory() const = 0;
};

} // namespace qz::platform
