#pragma once

// Records every process the code starts and passes the runs on to a real runner, except
// the administrator prompt, which is replaced by running its command directly, and the
// detached restart, which is started only when the test asks for it.

#include "platform/ProcessRunner.h"

#include <optional>
#include <string>
#include <vector>

namespace qz::fakes {

class RecordingProcessRunner : public platform::ProcessRunner {
  public:
    RecordingProcessRunner(platform::ProcessRunner& real, std::string adminTool)
        : real_(real), adminTool_(std::move(adminTool)) {}

    platform::ProcessResult run(const std::vector<std::string>& argv) override;
    bool spawnDetached(const std::vector<std::string>& argv, std::string& error) override;

    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<std::string>> detached;
    bool startDetached = false;
    // Set to make the administrator prompt fail as a dismissed dialog would.
    std::optional<platform::ProcessResult> adminAnswer;

    bool ranAdminTool() const;

  private:
    platform::ProcessRunner& real_;
    std::string adminTool_;
};

} // namespace qz::fakes
