/*
 * Starts other programs in two ways. run waits for the program and collects its standard error and
 * exit status; spawnDetached returns once the program has started or failed to start, and leaves
 * it running. Both rely on a close-on-exec pipe and on the parent closing its write end, since
 * reading stops only when no writer is left.
 */
#include "update/system/PosixProcessRunner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qz::update::system {

namespace {

// The pointers lead into argv's own strings, so argv must outlive the result. The exec functions
// need the closing null, and their signature wants char* although they do not change the text.
std::vector<char*> cArguments(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) {
        out.push_back(const_cast<char*>(a.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// Ties the init and destroy calls to a scope, so each return from run releases the actions; a copy
// would destroy them twice.
class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        // Marks the descriptor as closed, so a second call cannot close a number that has been
        // reused since.
        fd = -1;
    }
}

} // namespace

platform::ProcessResult PosixProcessRunner::run(const std::vector<std::string>& argv) {
    platform::ProcessResult result;
    if (argv.empty()) {
        result.error = "no program";
        return result;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    // The copy at descriptor 2 does not inherit close-on-exec, so the program keeps its standard
    // error while both original pipe ends vanish at exec.
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], 2);
    auto args = cArguments(argv);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
    // With our write end open, the read loop below would never see the end of the output.
    closeIfOpen(pipeFds[1]);
    if (rc != 0) {
        closeIfOpen(pipeFds[0]);
        result.error = argv[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    char buffer[4096];
    for (;;) {
        // The pipe is drained before waitpid, and still read past the cap; otherwise a program
        // that fills it would block while we wait for its exit.
        auto n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            // Enough for a message; a tool that writes megabytes of warnings is not stopped.
            if (result.errorOutput.size() < 64 * 1024) {
                // The size is tested before appending, so the text can reach 65535 + 4096 = 69631
                // bytes.
                result.errorOutput.append(buffer, static_cast<std::size_t>(n));
            }
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    closeIfOpen(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit code and is reported as -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool PosixProcessRunner::spawnDetached(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty()) {
        error = "no program";
        return false;
    }
    // The intermediate child starts the program in a new session and exits at once, so the
    // program belongs to init, outlives us and never becomes our zombie. A close-on-exec pipe
    // carries an exec failure back.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Built before the fork, because a child forked from a threaded process must not allocate
    // memory before exec.
    auto args = cArguments(argv);
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t child = ::fork();
    if (child < 0) {
        error = std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        closeIfOpen(devNull);
        return false;
    }
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) {
            ::_exit(0);
        }
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::execvp(args[0], args.data());
        // Reached only when execvp has failed; errno is saved before write can change it.
        int code = errno;
        [[maybe_unused]] auto written = ::write(pipeFds[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    closeIfOpen(devNull);
    int status = 0;
    // Reaps the intermediate child, which exits without waiting for the program.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t n;
    // A successful exec closes the last write end and gives 0 bytes; a failed one delivers its
    // errno as one whole int.
    while ((n = ::read(pipeFds[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(pipeFds[0]);
    if (n == static_cast<ssize_t>(sizeof code)) {
        error = argv[0] + ": " + std::strerror(code);
        return false;
    }
    return true;
}

} // namespace qz::update::system
