#pragma once

// One KWin scene: a private session bus, a headless KWin (virtual output, software
// rendering) that starts our program as its input method, a typist pressing physical
// keys through org_kde_kwin_fake_input, and GTK 3 windows that report their text.
// Runs as whoever runs the test (KWin accepts root). Everything it started is ended
// by PID when it goes.

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qz::testing {

class KwinBed {
  public:
    explicit KwinBed(const std::string& configJson = {});
    ~KwinBed();
    KwinBed(const KwinBed&) = delete;
    KwinBed& operator=(const KwinBed&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Waits until KWin has started our program and its input hook runs.
    bool waitForProgram();
    std::string log() const;
    std::string kwinLog() const;

    // KWin's layout over D-Bus (org.kde.keyboard /Layouts); -1 unknown.
    int layout();
    bool switchLayout(unsigned index);

    // Physical keys of usText on a US keyboard, one after another with a pause.
    void typeKeys(const std::string& usText, int pauseMs = 40);
    bool sync();

    // A client of the session with extra "NAME=value" entries; its stdout to *stdoutFd.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                int* stdoutFd = nullptr, int* stdinFd = nullptr, int stderrFd = -1);
    void end(pid_t pid);

  private:
    bool startBus();
    bool startKwin(const std::string& configJson);
    std::vector<std::string> environment(const std::vector<std::string>& extra) const;
    std::string busCall(const std::string& method, const std::string& argument);

    std::string error_;
    std::filesystem::path dir_;
    std::string socketName_;
    std::string busAddress_;
    pid_t bus_ = -1;
    pid_t kwin_ = -1;
    pid_t typist_ = -1;
    int typistIn_ = -1;
    int typistOut_ = -1;
};

// A GTK 3 window ("text" view, "entry", or "password" entry) that reports its text.
class GtkWindow {
  public:
    GtkWindow(KwinBed& bed, const std::string& field);
    ~GtkWindow();
    GtkWindow(const GtkWindow&) = delete;
    GtkWindow& operator=(const GtkWindow&) = delete;

    bool waitForFocus(int timeoutMs = 10000);
    // The text once it stands still for quietMs.
    std::string settledText(int quietMs = 600, int timeoutMs = 5000);

  private:
    bool pump(int timeoutMs);

    KwinBed& bed_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    bool focused_ = false;
    std::string text_;
};

} // namespace qz::testing
