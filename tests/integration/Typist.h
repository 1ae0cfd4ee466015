#pragma once

// A simulated user for tests against a real X server: presses physical keys
// through XTest by key position, never touching the layout group, so what
// comes out depends on the layout that is active — as for a person. Keys and
// clicks go to the keyboard display (the outer server of a nested bed); the
// layout group is read and set on the display the applications run on.

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

struct _XDisplay; // Xlib's display; its header stays out of the tests

namespace qz::testing {

// One key event of a timed typing run.
struct TimedKey {
    double atMs;      // from the start of the run
    unsigned keycode; // X keycode
    bool press;
    char key; // the US character of the key, '\0' for Shift
};

// The events of typing usKeys at a steady rate of key presses per second, the
// way a fast typist does: each key is released before the next one is pressed,
// except Space, released only after the next key's press (rollover); Shift
// goes down shortly before a capital and up after it.
std::vector<TimedKey> typingSchedule(const std::string& usKeys, double keysPerSecond);

class Typist {
  public:
    // The keys go to keyboardDisplay; the layout group lives on display.
    explicit Typist(const std::string& keyboardDisplay, const std::string& display = {});
    ~Typist();
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    bool ok() const { return keys_ != nullptr && state_ != nullptr; }

    // Presses the keys that type this text on a US keyboard (letters, digits,
    // punctuation, space), one after another with a short pause.
    void typeKeys(const std::string& usText, int pauseMs = 40);
    // Types usText at keysPerSecond with Space rollover (see typingSchedule).
    void typeAt(const std::string& usText, double keysPerSecond);
    // Sends one event of a schedule now.
    void send(const TimedKey& key);
    // Named keys: "space", "Return", "Tab", "Escape", "BackSpace", "Left", "Shift_L".
    void tap(const std::string& keyName, int pauseMs = 40);
    // One half of a key press, for overlapping keys: down(true) presses, down(false) releases.
    void key(const std::string& keyName, bool down);
    // A key held down for a while (autorepeat in the application).
    void hold(const std::string& usCharacter, int milliseconds);
    // Presses chord keys together: {"Control_L", "a"}.
    void chord(std::initializer_list<const char*> keyNames, int pauseMs = 40);
    // Moves the pointer to x, y of the application's screen and clicks the left button.
    void click(int x, int y);
    // The active layout group (0 = us, 1 = ru).
    int group();
    void selectGroup(int group);

  private:
    void key(unsigned keycode, bool down);
    unsigned keycodeForName(const std::string& keyName);

    _XDisplay* keys_ = nullptr;
    _XDisplay* state_ = nullptr;
};

} // namespace qz::testing
