#include "engine/FakeDesktop.h"

#include "fakes/GrabbableKeys.h"
#include "text/UnicodeText.h"

#include <chrono>

namespace qz::testing {
namespace {

using platform::Modifier::alt;
using platform::Modifier::control;
using platform::Modifier::shift;
using platform::Modifier::super;

} // namespace

FakeDesktop::FakeDesktop(const detection::LayoutData& data) : data_(data) {
    selection.field = &field;
    keyboard.attachClock(time.clock);
    // Our own typing reaches the input hook first, marked as ours.
    keyboard.onPost = [this](const fakes::PostedEvent& e) {
        if (e.kind != fakes::PostedEvent::Kind::key || !e.down) {
            return;
        }
        hook.keyDown({e.keyCode, e.flags, {}, true});
    };
    hook.replay = [this](platform::KeyCode key, platform::ModifierFlags modifiers) {
        deliver(key, modifiers);
    };
    hook.queue = &time.mainQueue;
    sources.notifyVia = &time.mainQueue;
    settings::SettingsPaths paths{home / "config/QZ Reraduvu/config.json",
                                  home / "data/QZ Reraduvu/qz_reraduvu_config",
                                  home / "config/autostart/forge.qz.reraduvu.desktop"};
    settings_ = std::make_unique<settings::AppSettings>(paths, "/usr/bin/qz-reraduvu");
}

FakeDesktop::~FakeDesktop() {
    engine_.reset();
    replacer_.reset();
    layout_.reset();
    keymap_.reset();
}

void FakeDesktop::start() {
    keymap_ = std::make_unique<layouts::DynamicKeymap>(sources, translator);
    layout_ =
        std::make_unique<layouts::LayoutManager>(sources, *keymap_, *settings_, time.mainQueue);
    policy_ = std::make_unique<privacy::SecureInputPolicy>(accessibility);
    replacer_ = std::make_unique<replacement::TextReplacer>(replacement::TextReplacerServices{
        keyboard, time.synthQueue, time.mainQueue, time.clock, *policy_, accessibility, selection});
    engine_ = std::make_unique<engine::Engine>(
        engine::EngineServices{time.clock, time.mainQueue, hook, workspace, accessibility, sound,
                               hud, *layout_, *keymap_, *replacer_, *policy_, *settings_, data_});
    layoutChanges_ = sources.observeChanges([this] { layout_->noteExternalLayoutChange(); });
    activations_ = workspace.observeActivation([this] {
        engine_->updateFrontmostApp();
        engine_->handleMouseOrAppChange();
    });
    engine_->start();
    time.settle();
}

std::string FakeDesktop::activeLayout() const {
    return sources.currentId.value_or("");
}

bool FakeDesktop::press(platform::KeyCode key, platform::ModifierFlags modifiers) {
    lastPressHeld_ = hook.isHolding();
    if (lastPressHeld_) {
        hook.hold(key, modifiers);
        lastPressDropped_ = false;
    } else {
        lastPressDropped_ = deliver(key, modifiers);
    }
    time.advance(keyInterval);
    return lastPressDropped_;
}

bool FakeDesktop::deliver(platform::KeyCode key, platform::ModifierFlags modifiers) {
    const bool shifted = (modifiers & shift) != 0;
    if (shifted) {
        hook.modifiersChanged({KEY_LEFTSHIFT, modifiers, false});
    }
    const auto translated = translator.translate(activeLayout(), key, shifted, 0);
    const platform::KeyEvent event{key, modifiers, translated.text, false};
    // Whether the hook could drop it is decided before the press: the engine's answer may
    // change what is grabbed (an undo ends the claim on Esc).
    const bool droppable = fakes::hookCanDrop(hook, event);
    const auto before = std::chrono::steady_clock::now();
    bool dropped = hook.keyDown(event);
    lastKeyDownSeconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    if (dropped && !droppable) {
        // The real desktop would have delivered it anyway.
        impossibleDrops_.push_back(key);
        dropped = false;
    }
    if (!dropped) {
        showOnScreen(key, modifiers, translated.text);
    }
    hook.keyUp(event);
    if (shifted) {
        hook.modifiersChanged({KEY_LEFTSHIFT, modifiers & ~shift, false});
    }
    return dropped;
}

void FakeDesktop::showOnScreen(platform::KeyCode key, platform::ModifierFlags modifiers,
                               const std::string& chars) {
    // Shortcuts change no text in this field (Alt+Tab switches windows, Control+Return
    // sends): only Shift types.
    if ((modifiers & (super | control | alt)) != 0) {
        return;
    }
    switch (key) {
    case KEY_BACKSPACE:
        field.backspace();
        return;
    case KEY_ENTER:
    case KEY_KPENTER:
        field.type("\n");
        return;
    case KEY_TAB:
        field.type("\t");
        return;
    case KEY_SPACE:
        field.type(" ");
        return;
    default:
        break;
    }
    // Navigation keys change no text in this field.
    if (chars.empty() || text::hasControlCharacter(chars)) {
        return;
    }
    field.type(chars);
}

std::optional<FakeDesktop::KeyStroke> FakeDesktop::keyFor(const std::string& layoutId,
                                                          const std::string& character) const {
    if (character == " ") {
        return KeyStroke{KEY_SPACE, false};
    }
    if (character == "\t") {
        return KeyStroke{KEY_TAB, false};
    }
    if (character == "\n") {
        return KeyStroke{KEY_ENTER, false};
    }
    const auto layout = translator.layouts.find(layoutId);
    if (layout == translator.layouts.end()) {
        return std::nullopt;
    }
    for (const bool withShift : {false, true}) {
        for (const auto& [code, key] : layout->second.keys) {
            const bool dead = withShift ? key.shiftedDead : key.plainDead;
            if (!dead && (withShift ? key.shifted : key.plain) == character) {
                return KeyStroke{code, withShift};
            }
        }
    }
    return std::nullopt;
}

bool FakeDesktop::canType(const std::string& layoutId, const std::string& text) const {
    for (const auto c : text::graphemes(text)) {
        if (!keyFor(layoutId, std::string(c))) {
            return false;
        }
    }
    return true;
}

void FakeDesktop::pressForCharacter(const std::string& layoutId, const std::string& character) {
    const auto stroke = keyFor(layoutId, character);
    if (!stroke) {
        throw std::runtime_error("no key types «" + character + "» on " + layoutId);
    }
    press(stroke->key, stroke->shift ? shift : 0);
}

void FakeDesktop::type(const std::string& text) {
    for (const auto c : text::graphemes(text)) {
        pressForCharacter(activeLayout(), std::string(c));
    }
}

void FakeDesktop::typeKeysOf(const std::string& layoutId, const std::string& text) {
    for (const auto c : text::graphemes(text)) {
        pressForCharacter(layoutId, std::string(c));
    }
}

void FakeDesktop::tapShift(platform::KeyCode shiftKey) {
    hook.modifiersChanged({shiftKey, shift, false});
    hook.modifiersChanged({shiftKey, 0, false});
    time.advance(keyInterval);
}

void FakeDesktop::click() {
    hook.mouseDown();
    time.advance(keyInterval);
}

} // namespace qz::testing
