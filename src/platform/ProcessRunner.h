#pragma once

#include <string>
#include <vector>

namespace qz::platform {

struct ProcessResult {
    // False when the program could not be started; error says why.
    bool started = false;
    std::string error;
    // The exit status; -1 when the process ended by a signal.
    int exitStatus = -1;
    // What the process wrote to its error output.
    std::string errorOutput;
};

// Starts programs from an argument vector, never through a shell command line.
class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Runs argv[0] (a path, or a name looked up in PATH) with the rest as its arguments and
    // waits for it; standard input and output are /dev/null.
    virtual ProcessResult run(const std::vector<std::string>& argv) = 0;
    // Starts a process in its own session that outlives this one, without waiting for it.
    // False with error set when it could not be started.
    virtual bool spawnDetached(const std::vector<std::string>& argv, std::string& error) = 0;
};

} // namespace qz::platform
