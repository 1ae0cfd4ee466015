/*
 * Records each command before handing it to real_. Commands led by the admin tool get the prepared
 * answer if one is set; otherwise they run without that first word.
 */
#include "fakes/RecordingProcessRunner.h"

#include <algorithm>

namespace qz::fakes {

platform::ProcessResult RecordingProcessRunner::run(const std::vector<std::string>& argv) {
    runs.push_back(argv);
    if (!argv.empty() && argv.front() == adminTool_) {
        if (adminAnswer) {
            return *adminAnswer;
        }
        return real_.run(std::vector<std::string>(argv.begin() + 1, argv.end()));
    }
    return real_.run(argv);
}

bool RecordingProcessRunner::spawnDetached(const std::vector<std::string>& argv,
                                           std::string& error) {
    detached.push_back(argv);
    // With startDetached off, success is reported, nothing is started and error stays untouched.
    return startDetached ? real_.spawnDetached(argv, error) : true;
}

bool RecordingProcessRunner::ranAdminTool() const {
    return std::any_of(runs.begin(), runs.end(),
                       [&](const auto& argv) { return !argv.empty() && argv[0] == adminTool_; });
}

} // namespace qz::fakes
