/*
 * Declares the POSIX process runner, which keeps no state between calls; an empty argv fails in
 * both methods.
 */
#pragma once

#include "platform/ProcessRunner.h"

namespace qz::update::system {

class PosixProcessRunner : public platform::ProcessRunner {
  public:
    platform::ProcessResult run(const std::vector<std::string>& argv) override;
    bool spawnDetached(const std::vector<std::string>& argv, std::string& error) override;
};

} // namespace qz::update::system
