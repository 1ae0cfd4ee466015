/*
 * Declares the host queries for Linux and other POSIX calls behind the platform::HostSystem
 * interface; the class has no data members, so its const methods depend only on the system's
 * state.
 */
#pragma once

#include "platform/HostSystem.h"

namespace qz::update::system {

class PosixHostSystem : public platform::HostSystem {
  public:
    std::filesystem::path executablePath() const override;
    int processId() const override;
    unsigned userId() const override;
    unsigned groupId() const override;
    std::int64_t unixTime() const override;
    bool isWritable(const std::filesystem::path& path) const override;
    std::filesystem::path temporaryDirectory() const override;
    std::filesystem::path homeDirectory() const override;
    std::filesystem::path dataDirectory() const override;
};

} // namespace qz::update::system
