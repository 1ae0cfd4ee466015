#include "detection/Keymap.h"
#include "detection/LayoutData.h"
#include "engine/Engine.h"
#include "log/Log.h"
#include "privacy/SecureInputPolicy.h"
#include "replacement/TextReplacer.h"
#include "settings/AppSettings.h"
#include "text/UnicodeText.h"

#include <array>

namespace qz::engine {
namespace {

// On X11 the modifier that produces characters is AltGr (ISO Level 3), which is none of
// these: Alt and Super, like Control, start shortcuts of the window manager and the
// applications, so a key pressed with them types no text and the word is forgotten.
constexpr platform::ModifierFlags kResetModifiers =
    platform::Modifier::super | platform::Modifier::control | platform::Modifier::alt;

constexpr std::array<platform::KeyCode, 10> kCaretJumpKeys = {
    KEY_LEFT, KEY_RIGHT,  KEY_DOWN,     KEY_UP,  KEY_HOME,
    KEY_END,  KEY_PAGEUP, KEY_PAGEDOWN, KEY_ESC, KEY_DELETE};

bool isCaretJump(platform::KeyCode keyCode) {
    for (const auto k : kCaretJumpKeys) {
        if (k == keyCode) {
            return true;
        }
    }
    return false;
}

// Esc and Delete leave the caret where it is.
bool movesCaret(platform::KeyCode keyCode) {
    return isCaretJump(keyCode) && keyCode != KEY_ESC && keyCode != KEY_DELETE;
}

// Typed before the layout switched: a letter of the old script, or the sign the Latin
// layout puts on a key that is a Russian letter (the comma key is б there). The key says
// which: a comma typed on the Russian layout comes from another key.
bool typedOnOldLayout(const std::string& chars, platform::KeyCode keyCode, bool toCyrillic) {
    if (toCyrillic ? text::hasLatinLetter(chars) : text::hasCyrillic(chars)) {
        return true;
    }
    if (!toCyrillic || chars.empty() || text::isLetter(chars)) {
        return false;
    }
    switch (keyCode) {
    case KEY_GRAVE:
    case KEY_LEFTBRACE:
    case KEY_RIGHTBRACE:
    case KEY_SEMICOLON:
    case KEY_APOSTROPHE:
    case KEY_COMMA:
    case KEY_DOT:
        return true;
    default:
        return false;
    }
}

const char* boundaryCharacter(platform::KeyCode keyCode) {
    switch (keyCode) {
    case KEY_ENTER:
    case KEY_KPENTER:
        return "\n";
    case KEY_TAB:
        return "\t";
    case KEY_SPACE:
        return " ";
    default:
        return nullptr;
    }
}

} // namespace

// A key that reaches the application while a replacement is being typed is not
// in the buffer, so what the buffer holds no longer matches the screen. Editing
// keys leave the current word unknown until the next boundary; a boundary key
// starts afresh. Without this the rest of a word would be converted alone.
void Engine::noteKeyWhileMuted(const std::string& chars, platform::KeyCode keyCode,
                               platform::ModifierFlags flags) {
    // What Esc would undo is no longer what stands before the caret.
    if (lastAutoRecord_) {
        clearUndoRecord();
    }
    if (isPaused_ || isFrontmostExcluded()) {
        return;
    }
    const char* boundary = boundaryCharacter(keyCode);
    const bool typesText =
        (flags & kResetModifiers) == 0 && !isCaretJump(keyCode) && keyCode != KEY_BACKSPACE &&
        (boundary != nullptr || (!chars.empty() && !text::hasControlCharacter(chars)));
    // Typed before the replacement started: it is moved behind the new word, in order.
    if (typesText && keyCode != KEY_ENTER && keyCode != KEY_KPENTER) {
        // Letters that got through before the layout switched are read on the new layout,
        // as the keys held during a replacement are.
        const std::string ahead = boundary != nullptr ? std::string(boundary)
                                  : typedOnOldLayout(chars, keyCode, replacementToCyrillic_)
                                      ? detection::Keymap::convert(chars, replacementToCyrillic_)
                                      : chars;
        if (s_.replacer.noteTypedAhead(ahead)) {
            if (boundary != nullptr) {
                buffer_.boundary(boundary);
            } else {
                buffer_.append(ahead);
            }
            return;
        }
    }
    if (!replacementDone_) {
        // A Backspace typed before the replacement started is taken back behind it.
        if (keyCode == KEY_BACKSPACE && (flags & kResetModifiers) == 0 &&
            s_.replacer.noteErasedAhead()) {
            buffer_.backspace();
            return;
        }
        // A key that moved the caret (or a shortcut) before the replacement started: the
        // word is no longer before the caret, so a replacement still waiting types nothing.
        if (movesCaret(keyCode) || (flags & kResetModifiers) != 0) {
            s_.replacer.cancelPending();
        }
    }
    // Input that could not be held (remote desktops, on-screen keyboards) while the
    // replacement was being typed: where it landed is unknown, so it is left as typed.
    if (!replacementDone_ && (typesText || keyCode == KEY_BACKSPACE)) {
        qzLog("auto: клавиша пришла во время замены, текст оставлен как набран");
    }
    // After the replacement was typed completely, keys reach the application behind it:
    // they are kept in order, only not acted upon until the engine listens again.
    if (typesText && replacementDone_ && !wordStartMissed_) {
        if (boundary != nullptr) {
            buffer_.boundary(boundary);
        } else {
            buffer_.append(chars);
        }
        return;
    }
    if (boundary != nullptr) {
        buffer_.clear();
        wordStartMissed_ = false;
        return;
    }
    if (typesText || keyCode == KEY_BACKSPACE) {
        buffer_.clear();
        wordStartMissed_ = true;
    }
}

bool Engine::handleKeyDown(const std::string& chars, platform::KeyCode keyCode,
                           platform::ModifierFlags flags) {
    const double now = s_.clock.now();
    lastKeystrokeAt_ = now;
    if (!releaseExpiredMute()) {
        noteKeyWhileMuted(chars, keyCode, flags);
        return false;
    }
    if (isPaused_ || isFrontmostExcluded() || !s_.data.isLoaded()) {
        return false;
    }
    // Nothing typed into a password field, or while another program holds the keyboard
    // (a screen locker, a password prompt, a menu), is kept, not even in memory.
    if (s_.policy.isFocusedElementSecure() || s_.policy.isKeyboardCapturedElsewhere()) {
        buffer_.clear();
        wordStartMissed_ = false;
        return false;
    }
    if (keyCode == KEY_ESC && s_.settings.escUndoEnabled() && lastAutoRecord_ &&
        now - lastAutoRecord_->timestamp <= undoWindow) {
        const LastConversionRecord record = *lastAutoRecord_;
        const UndoOrigin origin = lastAutoOrigin_;
        clearUndoRecord();
        performEscUndo(record, origin);
        return true;
    }
    if (lastAutoRecord_) {
        clearUndoRecord();
    }
    if ((flags & kResetModifiers) != 0) {
        buffer_.clear();
        wordStartMissed_ = false;
        return false;
    }
    if (keyCode == KEY_BACKSPACE) {
        buffer_.backspace();
        return false;
    }
    if (isCaretJump(keyCode)) {
        buffer_.markCaretJump();
        wordStartMissed_ = false;
        return false;
    }
    if (const char* boundary = boundaryCharacter(keyCode)) {
        if (wordStartMissed_) {
            // The start of this word passed while we were typing: it is unknown.
            wordStartMissed_ = false;
            buffer_.clear();
            return false;
        }
        return handleWordBoundary(boundary, keyCode, flags);
    }
    if (chars.empty() || text::hasControlCharacter(chars)) {
        return false;
    }
    buffer_.append(chars);
    return false;
}

} // namespace qz::engine
