#pragma once

// One end-to-end scene: a private X display with a window manager, a D-Bus
// session with accessibility, an application we did not write, our program,
// and a typist pressing physical keys (through XTEST, or through the keyboard
// of a nested server).

#include "integration/Typist.h"
#include "logsettings/TestSupport.h"
#include "x11/XvfbSession.h"

#include <memory>
#include <string>
#include <vector>

namespace qz::testing {

class DesktopSession {
  public:
    // configJson, when not empty, is written as the program's config.json before it starts.
    explicit DesktopSession(const std::string& configJson = {}, KeyPath keys = KeyPath::nested);
    ~DesktopSession();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Starts the application and waits until its window is active (WM_CLASS class).
    bool startApplication(const std::vector<std::string>& argv, const std::string& windowClass);
    // Starts our program and waits until its input hook runs.
    bool startProgram();
    // Ends the application after Return and returns what it printed.
    std::string finishApplication(bool pressReturn = true);

    // Our program's process, -1 before startProgram().
    pid_t programPid() const { return program_; }
    Typist& typist() { return *typist_; }
    XvfbSession& x() { return x_; }
    std::string log() const;
    bool waitForLog(const std::string& text, int timeoutMs = 10000, int pollMs = 50) const;
    // Waits until the active window has this WM_CLASS class.
    bool waitForActiveClass(const std::string& windowClass, int timeoutMs = 10000);
    // Lets the program and the application settle after typing.
    static void settle(int ms = 700);

  private:
    XvfbSession x_;
    TempDir home_;
    std::unique_ptr<Typist> typist_;
    std::string error_;
    pid_t app_ = -1;
    int appOut_ = -1;
    pid_t program_ = -1;
};

} // namespace qz::testing
