#include "engine/KeyRouter.h"

#include "engine/Engine.h"
#include "log/Log.h"
#include "settings/AppSettings.h"

#include <string>
#include <utility>

namespace qz::engine {
namespace {

using platform::Modifier::alt;
using platform::Modifier::control;
using platform::Modifier::shift;
using platform::Modifier::super;

constexpr platform::ModifierFlags kHotkeyMask = shift | control | alt | super;
constexpr platform::ModifierFlags kDoubleShiftBlockers = control | alt | super;

std::optional<platform::Hotkey> combinationFor(settings::SecondaryHotkey hotkey) {
    switch (hotkey) {
    case settings::SecondaryHotkey::altSpace:
        return platform::Hotkey{KEY_SPACE, alt};
    case settings::SecondaryHotkey::ctrlShiftL:
        return platform::Hotkey{KEY_L, control | shift};
    case settings::SecondaryHotkey::altR:
        return platform::Hotkey{KEY_R, alt};
    case settings::SecondaryHotkey::disabled:
        return std::nullopt;
    }
    return std::nullopt;
}

// The combination as this desktop names its keys, for the log.
std::string describe(const platform::Hotkey& hotkey) {
    std::string name;
    const std::pair<platform::ModifierFlags, const char*> modifiers[] = {
        {control, "Ctrl+"}, {shift, "Shift+"}, {alt, "Alt+"}, {super, "Super+"}};
    for (const auto& [flag, prefix] : modifiers) {
        if ((hotkey.modifiers & flag) != 0) {
            name += prefix;
        }
    }
    switch (hotkey.keyCode) {
    case KEY_SPACE:
        return name + "Space";
    case KEY_L:
        return name + "L";
    case KEY_R:
        return name + "R";
    default:
        return name + "#" + std::to_string(hotkey.keyCode);
    }
}

} // namespace

KeyRouter::KeyRouter(Engine& handler, platform::InputHook& hook, settings::AppSettings& settings,
                     platform::Clock& clock, platform::MainQueue& mainQueue)
    : handler_(&handler), hook_(hook), settings_(settings), clock_(clock), mainQueue_(mainQueue) {}

KeyRouter::~KeyRouter() {
    stop();
}

bool KeyRouter::start() {
    if (installed_) {
        return true;
    }
    if (!hook_.start(*this)) {
        return false;
    }
    installed_ = true;
    syncHotkey();
    return true;
}

void KeyRouter::stop() {
    if (installed_) {
        hook_.stop();
        installed_ = false;
        hotkeyClaimed_ = false;
    }
}

void KeyRouter::ensureEnabled() {
    if (installed_ && !hook_.isEnabled()) {
        hook_.enable();
        qzLog("tap: перехват ввода снова включён сторожем");
    }
}

bool KeyRouter::syncHotkey() {
    if (!installed_) {
        return true;
    }
    const auto hotkey = combinationFor(settings_.secondaryHotkey());
    const bool claimed = hook_.setHotkey(hotkey);
    hotkeyClaimed_ = claimed && hotkey.has_value();
    if (!claimed && hotkey) {
        qzLog("tap: сочетание " + describe(*hotkey) + " занято другой программой");
    }
    return claimed;
}

bool KeyRouter::isSecondaryHotkey(const platform::KeyEvent& event) const {
    const auto hotkey = combinationFor(settings_.secondaryHotkey());
    return hotkeyClaimed_ && hotkey && event.keyCode == hotkey->keyCode &&
           (event.flags & kHotkeyMask) == hotkey->modifiers;
}

void KeyRouter::queueManualConversion() {
    // Runs after the hook's callback returned: the selection read may take a while.
    mainQueue_.post(lifetime_.guard([this] { handler_->handleManualHotkey(); }));
}

bool KeyRouter::handleKeyDown(const platform::KeyEvent& event) {
    if (event.ownSynthetic || handler_ == nullptr) {
        return false;
    }
    shiftDownClean_ = false;
    if (isSecondaryHotkey(event)) {
        queueManualConversion();
        return true;
    }
    return handler_->handleKeyDown(event.chars, event.keyCode, event.flags);
}

void KeyRouter::handleKeyUp(const platform::KeyEvent&) {}

void KeyRouter::handleModifiersChanged(const platform::ModifierEvent& event) {
    if (event.ownSynthetic || handler_ == nullptr || !settings_.doubleShiftEnabled()) {
        return;
    }
    const bool isShiftKey = event.keyCode == KEY_LEFTSHIFT || event.keyCode == KEY_RIGHTSHIFT;
    if (!isShiftKey || (event.flags & kDoubleShiftBlockers) != 0) {
        shiftDownClean_ = false;
        return;
    }
    if ((event.flags & shift) != 0) {
        shiftDownClean_ = true;
        return;
    }
    if (!shiftDownClean_) {
        return;
    }
    shiftDownClean_ = false;
    const double now = clock_.now();
    if (now - lastCleanShiftTapAt_ <= doubleShiftMaxGap) {
        lastCleanShiftTapAt_ = 0;
        queueManualConversion();
    } else {
        lastCleanShiftTapAt_ = now;
    }
}

void KeyRouter::handleMouseDown(bool ownSynthetic) {
    if (ownSynthetic || handler_ == nullptr) {
        return;
    }
    shiftDownClean_ = false;
    handler_->handleMouseOrAppChange();
}

void KeyRouter::handleUnseenTyping() {
    if (handler_ != nullptr) {
        handler_->forgetCurrentWord();
    }
}

} // namespace qz::engine
