#pragma once

// A private X display for tests: its own Xvfb on a free display number (with
// -noreset, so the keyboard layouts survive), layouts set with setxkbmap, and
// optionally a window manager and a D-Bus session with the accessibility bus.
// With KeyPath::nested the applications run in an Xnest inside that Xvfb: keys
// sent through XTest to the outer server reach them from Xnest's own keyboard
// device, which is not XTEST, as a physical keyboard's keys do.
// Everything it started is ended by PID when it goes; nothing else is touched.

#include <string>
#include <sys/types.h>
#include <vector>

namespace qz::testing {

// How the simulated user's keys reach the applications.
enum class KeyPath {
    xtest,  // the XTEST device, as remote desktops and on-screen keyboards type
    nested, // the keyboard of a nested Xnest server, as a physical keyboard types
};

struct XvfbOptions {
    std::string layouts = "us,ru";
    KeyPath keys = KeyPath::xtest;
    bool windowManager = false; // openbox
    bool sessionBus = false;    // dbus-daemon --session, with accessibility switched on
    std::vector<std::string> serverArguments = {}; // more for Xvfb, e.g. "-extension", "XTEST"
};

class XvfbSession {
  public:
    explicit XvfbSession(XvfbOptions options = {});
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // ":N", where the applications run (the inner server when nested).
    const std::string& display() const { return display_; }
    // Where a typist sends its XTest keys and clicks: the outer server when nested.
    const std::string& keyboardDisplay() const { return keyboardDisplay_; }
    KeyPath keys() const { return options_.keys; }
    // DBUS_SESSION_BUS_ADDRESS of the private bus, empty without one.
    const std::string& busAddress() const { return busAddress_; }

    // Starts a program on this display (and bus) with extra environment entries
    // ("NAME=value"); returns its PID, or -1.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // As spawn(), with the program's standard output readable from *stdoutFd.
    pid_t spawnCapturing(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int* stdoutFd);
    // Waits until the process ends (up to timeoutMs) and returns what it wrote to fd.
    std::string collect(pid_t pid, int fd, int timeoutMs);
    // Ends a process this session spawned (SIGTERM, then SIGKILL after a grace period).
    void end(pid_t pid);
    // Runs a program to completion on this display; returns its exit status, or -1.
    int run(const std::vector<std::string>& argv);

  private:
    pid_t launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 int stdoutFd);
    // Starts a server on a free display number (display_ is set to it).
    bool startServer(const std::vector<std::string>& command, const std::string& parent);
    bool startNested();
    bool loadLayouts();
    bool startBus();

    XvfbOptions options_;
    bool ok_ = false;
    std::string error_;
    std::string display_;
    std::string keyboardDisplay_;
    std::string busAddress_;
    std::string runtimeDir_;
    std::vector<pid_t> children_;
};

} // namespace qz::testing
