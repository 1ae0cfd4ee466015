#include "engine/EventTap.h"

#include "engine/Engine.h"
#include "log/Log.h"
#include "settings/AppSettings.h"

#include <string>
#include <utility>

namespace qz::engine {
namespace {

namespace Key = platform::Key;
using platform::Modifier::alt;
using platform::Modifier::control;
using platform::Modifier::shift;
using platform::Modifier::super;

constexpr platform::ModifierFlags kHotkeyMask = shift | control | alt | super;
constexpr platform::ModifierFlags kDoubleShiftBlockers = control | alt | super;

std::optional<platform::Hotkey> combinationFor(settings::SecondaryHotkey hotkey) {
    switch (hotkey) {
    case settings::SecondaryHotkey::optionSpace:
        return platform::Hotkey{Key::space, alt};
    case settings::SecondaryHotkey::ctrlShiftL:
        return platform::Hotkey{Key::l, control | shift};
    case settings::SecondaryHotkey::optionR:
        return platform::Hotkey{Key::r, alt};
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
    case Key::space:
        return name + "Space";
    case Key::l:
        return name + "L";
    case Key::r:
        return name + "R";
    default:
        return name + "#" + std::to_string(hotkey.keyCode);
    }
}

} // namespace

EventTap::EventTap(Engine& handler, platform::InputHook& hook, settings::AppSettings& settings,
                   platform::Clock& clock, platform::MainQueue& mainQueue)
    : handler_(&handler), hook_(hook), settings_(settings), clock_(clock), mainQueue_(mainQueue) {}

EventTap::~EventTap() {
    stop();
}

bool EventTap::start() {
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

void EventTap::stop() {
    if (installed_) {
        hook_.stop();
        installed_ = false;
        hotkeyClaimed_ = false;
    }
}

void EventTap::ensureEnabled() {
    if (installed_ && !hook_.isEnabled()) {
        hook_.enable();
        qzLog("tap: перехват ввода снова включён сторожем");
    }
}

bool EventTap::syncHotkey() {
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

bool EventTap::isSecondaryHotkey(const platform::KeyEvent& event) const {
    const auto hotkey = combinationFor(settings_.secondaryHotkey());
    return hotkeyClaimed_ && hotkey && event.keyCode == hotkey->keyCode &&
           (event.flags & kHotkeyMask) == hotkey->modifiers;
}

void EventTap::queueManualConversion() {
    // Runs after the hook's callback returned: the selection read may take a while.
    mainQueue_.post(lifetime_.guard([this] { handler_->handleManualHotkey(); }));
}

bool EventTap::handleKeyDown(const platform::KeyEvent& event) {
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

void EventTap::handleKeyUp(const platform::KeyEvent&) {}

void EventTap::handleModifiersChanged(const platform::ModifierEvent& event) {
    if (event.ownSynthetic || handler_ == nullptr || !settings_.doubleShiftEnabled()) {
        return;
    }
    const bool isShiftKey = event.keyCode == Key::leftShift || event.keyCode == Key::rightShift;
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

void EventTap::handleMouseDown(bool ownSynthetic) {
    if (ownSynthetic || handler_ == nullptr) {
        return;
    }
    shiftDownClean_ = false;
    handler_->handleMouseOrAppChange();
}

void EventTap::handleUnseenTyping() {
    if (handler_ != nullptr) {
        handler_->forgetCurrentWord();
    }
}

} // namespace qz::engine
