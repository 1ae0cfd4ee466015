#pragma once

// Helpers of the X11 input tests, each on its own connection: a typist that
// presses keys the way a user's keyboard does (raw keycodes through XTest,
// never touching the group), and a focused window that records what it is typed.

#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace qz::testing {

// Waits until the server has handled what this connection sent.
void syncWithServer(Display* display);

// Switches an input device of the display on or off by name, as `xinput enable` does
// (its "Device Enabled" property): the server announces it as a hierarchy change, as
// for a keyboard plugged in. False when there is no such device.
bool setDeviceEnabled(const std::string& display, const std::string& name, bool enabled);

class X11Typist {
  public:
    explicit X11Typist(const std::string& display);
    ~X11Typist();
    bool ok() const { return display_ != nullptr; }

    void key(unsigned keycode, bool press);
    // Press and release, with Shift (keycode 50) around it when asked.
    void tap(unsigned keycode, bool shift = false);
    void click();
    // Locks a group as a user's layout switch does.
    void lockGroup(unsigned group);
    void setRepeatDelay(unsigned milliseconds);
    // Takes the keyboard as a password prompt would; false when it cannot.
    bool grabKeyboard();
    void ungrabKeyboard();
    // Claims a key combination the way another program's hotkey does.
    void grabKey(unsigned keycode, unsigned modifiers);
    Display* display() const { return display_; }

  private:
    Display* display_ = nullptr;
};

class X11TestWindow {
  public:
    explicit X11TestWindow(const std::string& display);
    ~X11TestWindow();
    bool ok() const { return window_ != 0; }

    // Maps the window and gives it the input focus.
    bool show();
    int fd() const;
    // Reads the events that arrived: printable keys add their text, Return adds "\n",
    // BackSpace removes the last character, Escape is counted.
    void pump();
    const std::string& text() const { return text_; }
    int returns() const { return returns_; }
    int escapes() const { return escapes_; }
    void clear();

  private:
    Display* display_ = nullptr;
    unsigned long window_ = 0;
    int xkbEventBase_ = -1;
    std::string text_;
    int returns_ = 0;
    int escapes_ = 0;
};

// An X server of the test's own that can be stopped and started again on the
// same display, as when the user's session restarts.
class RestartableXServer {
  public:
    RestartableXServer();
    ~RestartableXServer();
    bool start();
    void stop();
    const std::string& display() const { return display_; }

  private:
    std::string display_;
    int pid_ = -1;
};

} // namespace qz::testing
