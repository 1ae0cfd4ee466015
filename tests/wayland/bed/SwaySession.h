#pragma once

// A private headless sway for tests. sway 1.7 will not run as root, so sway
// and every client run as an unprivileged test user (created when missing and
// we are root), each session with its own runtime directory, socket name
// ("qz-bed-…") and D-Bus session bus with accessibility switched on.
// Everything it started is ended by PID when it goes; nothing else is touched.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qz::testing {

class SwaySession {
  public:
    explicit SwaySession(const std::string& layouts = "us,ru");
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // WAYLAND_DISPLAY of the clients (a name in the runtime directory).
    const std::string& socketName() const { return socketName_; }
    const std::filesystem::path& runtimeDir() const { return runtimeDir_; }
    // A home folder of the test user's own, for the clients' caches and our program.
    std::filesystem::path home() const { return runtimeDir_ / "home"; }
    // Makes a file or folder the test user's (the clients write there).
    void giveToUser(const std::filesystem::path& path) const;

    // Starts a client as the test user with the session's environment and extra
    // "NAME=value" entries; its standard output goes to *stdoutFd when given. -1 on failure.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                int* stdoutFd = nullptr, int* stdinFd = nullptr);
    // Runs a client to completion: its exit status (-1 if it could not run) and output.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr,
            const std::vector<std::string>& env = {});
    // Ends a process this session started (SIGTERM, SIGKILL after a grace period).
    void end(pid_t pid);

    // The active layout of the oldest keyboard (the typist's, started first), -1 unknown.
    int layout();
    // The user's layout switch: every keyboard of the seat to layout n.
    bool switchLayout(int n);
    // app_id (or X11 class) of the focused window, empty when none.
    std::string focusedApp();
    bool waitForFocus(const std::string& app, int timeoutMs = 10000);

    // A rootful Xwayland on a free display of :210-:219 (a window of this sway); its ":N".
    std::string startXwayland();

  private:
    bool ensureUser();
    bool startSway(const std::string& layouts);
    bool startBus();
    std::vector<std::string> environment(const std::vector<std::string>& extra) const;

    std::string error_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string user_;
    std::filesystem::path runtimeDir_;
    std::string socketName_;
    std::string swaySocket_;
    std::string busAddress_;
    std::vector<pid_t> children_;
};

} // namespace qz::testing
