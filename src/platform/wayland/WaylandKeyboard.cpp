#include "platform/wayland/WaylandKeyboard.h"

#include "log/Log.h"
#include "text/UnicodeText.h"

#include <cstdio>
#include <utility>

namespace qz::platform::wayland {

WaylandKeyboard::WaylandKeyboard(KeyboardFacts& facts, KeyboardPort port)
    : facts_(facts), port_(std::move(port)) {}

WaylandKeyboard::~WaylandKeyboard() = default;

bool WaylandKeyboard::beginJob() {
    inJob_ = false;
    if (!port_.active()) {
        return false;
    }
    auto keymap = facts_.keymap();
    if (!keymap) {
        return false;
    }
    if (keymap != keymap_) {
        keymap_ = keymap;
        keys_ = std::make_unique<x11::XkbCharacterKeys>(keymap_);
    }
    // Read now, on the typing queue: the job follows every key the engine has taken up.
    fence_ = port_.fence();
    group_ = facts_.group().value_or(0);
    sent_.reset();
    actions_.clear();
    inJob_ = true;
    return true;
}

void WaylandKeyboard::endJob() {
    if (!std::exchange(inJob_, false)) {
        return;
    }
    port_.type(fence_, std::exchange(actions_, {}));
}

void WaylandKeyboard::setModifiers(std::uint32_t depressed, std::uint32_t group) {
    // Caps Lock and NumLock are off for the job: the strokes are chosen without them.
    const ModifierState state{depressed, 0, 0, group};
    if (sent_ != state) {
        TypedAction action;
        action.kind = TypedAction::Kind::modifiers;
        action.modifiers = state;
        actions_.push_back(action);
        sent_ = state;
    }
}

void WaylandKeyboard::postKey(KeyCode keyCode, bool down, ModifierFlags flags) {
    if (!inJob_) {
        return;
    }
    setModifiers(flags & Modifier::all, group_);
    actions_.push_back({TypedAction::Kind::key, keyCode, down, {}});
}

void WaylandKeyboard::postText(const std::string& text) {
    if (!inJob_ || !keys_) {
        return;
    }
    for (const auto& scalar : text::scalars(text)) {
        if (scalar.value == U'\uFFFD' && scalar.bytes.size() == 1) {
            continue; // a malformed byte: nothing to type
        }
        const auto stroke = keys_->find(scalar.value, group_, 0);
        if (!stroke || stroke->keycode < 8) {
            // Swapping the keymap for one character would garble the keys around it.
            if (missingLogged_.insert(scalar.value).second) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(scalar.value));
                qzLog(std::string("wayland: символа ") + code +
                      " нет в раскладке клавиатуры, он пропущен");
            }
            continue;
        }
        group_ = stroke->layout;
        setModifiers(stroke->modifiers, stroke->layout);
        const auto key = stroke->keycode - 8;
        actions_.push_back({TypedAction::Kind::key, key, true, {}});
        actions_.push_back({TypedAction::Kind::key, key, false, {}});
    }
}

} // namespace qz::platform::wayland
