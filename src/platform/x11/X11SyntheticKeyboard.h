#pragma once

// Types on X11 by pressing physical keys through XTest, on a connection of its
// own used only by the synthetic-typing queue's thread. Text is typed key by key:
// each character's key, group and Shift level come from the server's keymap; a
// character of another group has that group locked for it (and the group of
// before put back at the end of the job); a character on no key is given a
// spare keycode, which keeps that mapping until the next job (applications look
// the mapping up only when the key arrives). Every event is entered in the
// ledger first, so the hook knows it as ours. A job goes out as one batch: the
// events are buffered and flushed once at endJob (a group switch in the middle
// waits for the keys before it, as the group applies at once and keys only when
// the server takes them in).

#include "platform/Clock.h"
#include "platform/SyntheticKeyboard.h"
#include "platform/x11/SyntheticLedger.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/XkbCharacterKeys.h"
#include "platform/x11/XkbServerKeymap.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

union _XEvent;

namespace qz::platform::x11 {

struct ServerKeyboardState;

class X11SyntheticKeyboard : public platform::SyntheticKeyboard {
  public:
    // Applications need this long to take in a changed key mapping.
    static constexpr double remapPause = 0.02;

    // Whether another program holds the keyboard; asked once per job. The program shares
    // one probe (cached briefly) with the secure-input check, so a job probes once.
    using GrabCheck = std::function<bool()>;

    // Has the input hook handle the key events waiting for it (see SyntheticLedger); returns
    // when it has, or after a short while.
    using CatchUp = std::function<void()>;

    // An empty display name means $DISPLAY.
    X11SyntheticKeyboard(SyntheticLedger& ledger, platform::Clock& clock,
                         std::string displayName = {}, GrabCheck keyboardGrabbed = {},
                         CatchUp catchUp = {});
    ~X11SyntheticKeyboard() override;

    bool beginJob() override;
    void endJob() override;
    void postKey(platform::KeyCode keyCode, bool down, platform::ModifierFlags flags) override;
    void postText(const std::string& text) override;

  private:
    bool ensureConnected();
    // Reads what the server sent; notes keymap changes.
    void drainEvents();
    // Keeps the time of a raw click among the events read.
    void noteClick(_XEvent& event);
    // Keeps the keys made from the server's keymap unless its mapping summary changed.
    void refreshKeymap(std::string fingerprint);
    // Lets go of every key down on the master (held by the user or left by anyone).
    void releaseKeysDown(const ServerKeyboardState& state);
    void readKeyboardState();
    void sendKey(unsigned keycode, bool press, bool optional = false);
    void typeCharacter(char32_t c);
    void typeOnSpareKey(char32_t c);
    // Gives the spare keycodes their empty mapping back.
    void restoreSpares();
    void switchGroup(unsigned group);
    // Waits until the server has processed the last key event sent (group and mapping
    // changes take effect at once, key events only when processed).
    void barrier();
    void selectRawKeys(bool on);

    SyntheticLedger& ledger_;
    platform::Clock& clock_;
    std::string displayName_;
    GrabCheck keyboardGrabbed_;
    CatchUp catchUp_;
    std::unique_ptr<X11Display> display_;
    XkbServerKeymap serverKeymap_;
    std::unique_ptr<XkbCharacterKeys> keys_;
    bool keymapStale_ = true;
    std::string keymapFingerprint_; // of the mapping keys_ was made from
    int xkbEventBase_ = -1;
    int xiOpcode_ = -1;

    bool inJob_ = false;
    std::uint64_t lastClick_ = 0; // server time of the latest click seen
    unsigned group_ = 0;
    unsigned lockedMods_ = 0;
    std::optional<unsigned> groupToRestore_;
    // Spare keycodes mapped by us (keycode, keysym), the latest last.
    std::vector<std::pair<unsigned, unsigned long>> spares_;
    std::optional<std::pair<unsigned, bool>> lastSent_;
    // A key whose meaning depends on the group was sent since the last barrier.
    bool groupSensitivePending_ = false;
    std::multiset<unsigned> heldByUs_;
};

} // namespace qz::platform::x11
