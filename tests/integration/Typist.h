#pragma once

// A simulated user for tests against a real X server: presses physical keys
// through XTest by key position, never touching the layout group, so what
// comes out depends on the layout that is active — as for a person.

#include <memory>
#include <string>

struct _XDisplay; // Xlib's display; its header stays out of the tests

namespace qz::testing {

class Typist {
  public:
    explicit Typist(const std::string& display);
    ~Typist();
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    bool ok() const { return display_ != nullptr; }

    // Presses the keys that type this text on a US keyboard (letters, digits,
    // punctuation, space), one after another with a short pause.
    void typeKeys(const std::string& usText, int pauseMs = 40);
    // Named keys: "space", "Return", "Tab", "Escape", "BackSpace", "Left", "Shift_L".
    void tap(const std::string& keyName, int pauseMs = 40);
    // One half of a key press, for overlapping keys: down(true) presses, down(false) releases.
    void key(const std::string& keyName, bool down);
    // A key held down for a while (autorepeat in the application).
    void hold(const std::string& usCharacter, int milliseconds);
    // Presses chord keys together: {"Control_L", "a"}.
    void chord(std::initializer_list<const char*> keyNames, int pauseMs = 40);
    // The active layout group (0 = us, 1 = ru).
    int group();
    void selectGroup(int group);

  private:
    void key(unsigned keycode, bool down);
    unsigned keycodeForName(const std::string& keyName);

    _XDisplay* display_ = nullptr;
};

} // namespace qz::testing
