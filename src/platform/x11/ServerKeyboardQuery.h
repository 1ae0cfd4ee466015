#pragma once

// What a typing job needs to know of the server before it types, asked in one
// round trip: the keys down, the core keyboard's group and locked modifiers, and
// (when asked) a summary of the core mapping. Measured under the end-to-end bed at
// 20 keys/s: a round trip to a busy server took up to 5 ms, and the job used to
// make five of them in a row before its first key.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace qz::platform::x11 {

struct ServerKeyboardState {
    std::array<unsigned char, 32> keysDown{}; // one bit per keycode, as QueryKeymap gives it
    unsigned group = 0;
    unsigned lockedMods = 0;
    // The keysyms of every key as the core protocol shows them, the modifier map and the
    // rules names: equal summaries, equal keymaps. Empty when not asked for or not readable.
    std::string mappingSummary;

    bool keyDown(unsigned keycode) const {
        return keycode < 256 && (keysDown[keycode / 8] & (1u << (keycode % 8))) != 0;
    }
};

// The requests of one query, sent (queued on the connection) and not yet answered: they
// can go out in one batch with other requests, and are answered in that round trip.
class ServerKeyboardQuery {
  public:
    static ServerKeyboardQuery send(Display* display, bool withMappingSummary);
    ServerKeyboardQuery(ServerKeyboardQuery&& other) noexcept;
    ServerKeyboardQuery(const ServerKeyboardQuery&) = delete;
    ServerKeyboardQuery& operator=(const ServerKeyboardQuery&) = delete;
    ServerKeyboardQuery& operator=(ServerKeyboardQuery&&) = delete;
    // Replies never taken are let go of, or XCB would keep them.
    ~ServerKeyboardQuery();
    // Waits for the replies; nullopt when the server did not answer.
    std::optional<ServerKeyboardState> take();

  private:
    ServerKeyboardQuery() = default;

    Display* display_ = nullptr;
    bool withMappingSummary_ = false;
    bool rulesAsked_ = false;
    std::uint8_t minKeycode_ = 0;
    std::uint8_t keycodeCount_ = 0;
    unsigned keymap_ = 0;
    unsigned state_ = 0;
    unsigned syms_ = 0;
    unsigned mods_ = 0;
    unsigned rules_ = 0;
};

// Asked over the display's own connection (its replies also bring in every event the
// server sent before them). nullopt when the server did not answer; the XKB state needs
// the extension set up on that display.
std::optional<ServerKeyboardState> queryServerKeyboard(Display* display, bool withMappingSummary);

} // namespace qz::platform::x11
