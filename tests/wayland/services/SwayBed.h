#pragma once

// A private headless sway for the services' tests. sway 1.7 refuses to run as root, so
// it and every client run as an unprivileged user (qz-wltest) with a runtime directory
// of their own; the socket is reached through a link named qz-svc-<pid>. Everything it
// started is ended by PID when it goes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace qz::testing {

class SwayBed {
  public:
    // sessionBus: a D-Bus session of the bed's user for the clients (accessibility).
    explicit SwayBed(bool sessionBus = false);
    ~SwayBed();
    SwayBed(const SwayBed&) = delete;
    SwayBed& operator=(const SwayBed&) = delete;

    // Empty when sway runs; otherwise why not (missing program, user, permission).
    const std::string& unavailable() const { return unavailable_; }
    // The absolute path of the Wayland socket, for clients of our own.
    std::string socketPath() const { return runtimeDir_ + "/" + socketName_; }

    const std::string& runtimeDir() const { return runtimeDir_; }
    // DBUS_SESSION_BUS_ADDRESS of the clients; empty without a bus.
    const std::string& busAddress() const { return busAddress_; }
    // Makes this process the bed's user from now on (it then talks to the user's session
    // bus as the user's programs do); false when that fails.
    bool becomeUser();

    // Starts a client as the bed's user; its PID (the program's own), or -1.
    pid_t spawn(const std::vector<std::string>& argv);
    // Ends a process it started: SIGTERM, then SIGKILL after a grace period.
    void end(pid_t pid);
    // Runs swaymsg with these arguments; its exit status.
    int swaymsg(const std::vector<std::string>& args);

  private:
    pid_t launch(const std::vector<std::string>& argv, int stdoutFd = -1);
    bool startBus();

    std::string unavailable_;
    std::string runtimeDir_;
    std::string socketName_;
    std::string ipcSocket_;
    std::string busAddress_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string user_ = "qz-wltest";
    std::vector<pid_t> children_;
};

} // namespace qz::testing
