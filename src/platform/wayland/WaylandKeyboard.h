#pragma once

// Types replacements through the input method's virtual keyboard, with the keymap
// the grab was given (never another one: applications would read keys in flight with
// the wrong map). Each character's layout and Shift level are selected with the
// virtual keyboard's modifiers; the user's modifiers are let go for the job and put
// back after it. A job goes out as one batch at endJob, in order with the user's keys.

#include "platform/SyntheticKeyboard.h"
#include "platform/wayland/KeyPipeline.h"
#include "platform/wayland/KeyboardFacts.h"
#include "platform/x11/XkbCharacterKeys.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace qz::platform::wayland {

// Where the jobs go (the input method, or a test).
struct KeyboardPort {
    std::function<bool()> active;
    std::function<std::uint64_t()> fence;
    std::function<void(std::uint64_t fence, std::vector<TypedAction> actions)> type;
};

class WaylandKeyboard : public SyntheticKeyboard {
  public:
    WaylandKeyboard(KeyboardFacts& facts, KeyboardPort port);
    ~WaylandKeyboard() override;

    bool beginJob() override;
    void endJob() override;
    void postKey(KeyCode keyCode, bool down, ModifierFlags flags) override;
    void postText(const std::string& text) override;

  private:
    void setModifiers(std::uint32_t depressed, std::uint32_t group);

    KeyboardFacts& facts_;
    KeyboardPort port_;
    x11::XkbKeymapPtr keymap_;
    std::unique_ptr<x11::XkbCharacterKeys> keys_;
    bool inJob_ = false;
    std::uint64_t fence_ = 0;
    std::uint32_t group_ = 0;
    std::optional<ModifierState> sent_;
    std::vector<TypedAction> actions_;
    std::set<char32_t> missingLogged_;
};

} // namespace qz::platform::wayland
