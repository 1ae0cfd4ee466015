#include "engine/KeystrokeBuffer.h"

#include "text/UnicodeText.h"

namespace qz::engine {
namespace {

void removeLastCharacter(std::string& s) {
    s.resize(text::withoutLastGrapheme(s).size());
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\n\r\v\f") != std::string_view::npos;
}

std::optional<std::string> noneIfEmpty(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

} // namespace

void KeystrokeBuffer::append(const std::string& text) {
    currentWord_ += text;
}

void KeystrokeBuffer::backspace() {
    if (!currentWord_.empty()) {
        removeLastCharacter(currentWord_);
        if (currentWord_.empty()) {
            // Erasing a whole word discards the context before it.
            lastWord_.clear();
            lastTail_.clear();
            forgetContext();
        }
        return;
    }
    if (!lastTail_.empty()) {
        removeLastCharacter(lastTail_);
        atLineStart_ = hasLineBreak(lastTail_);
        return;
    }
    if (lastWord_.empty()) {
        clear();
        return;
    }
    // The caret moves back into the last word.
    atLineStart_ = lastWordAtLineStart_;
    lastWordAtLineStart_ = false;
    currentWord_ = std::move(lastWord_);
    lastWord_.clear();
    lastTail_.clear();
    removeLastCharacter(currentWord_);
    if (currentWord_.empty()) {
        forgetContext();
    }
}

void KeystrokeBuffer::boundary(const std::string& tail) {
    if (!currentWord_.empty()) {
        earlierWord_ = std::move(prevWord_);
        prevWord_ = noneIfEmpty(lastWord_);
        lastWord_ = std::move(currentWord_);
        lastTail_ = tail;
        currentWord_.clear();
        lastWordAtLineStart_ = atLineStart_;
        atLineStart_ = hasLineBreak(tail);
    } else {
        if (!lastWord_.empty()) {
            lastTail_ += tail;
        }
        atLineStart_ = atLineStart_ || hasLineBreak(tail);
    }
}

void KeystrokeBuffer::clear() {
    currentWord_.clear();
    lastWord_.clear();
    lastTail_.clear();
    forgetContext();
    hadCaretJump_ = false;
    atLineStart_ = false;
    lastWordAtLineStart_ = false;
}

void KeystrokeBuffer::markCaretJump() {
    clear();
    hadCaretJump_ = true;
}

bool KeystrokeBuffer::consumeCaretJumpFlag() {
    const bool had = hadCaretJump_;
    hadCaretJump_ = false;
    return had;
}

std::optional<ManualConversionTarget> KeystrokeBuffer::wordForManualConversion() const {
    if (!currentWord_.empty()) {
        return ManualConversionTarget{currentWord_, text::graphemeCount(currentWord_), ""};
    }
    if (!lastWord_.empty()) {
        return ManualConversionTarget{
            lastWord_, text::graphemeCount(lastWord_) + text::graphemeCount(lastTail_), lastTail_};
    }
    return std::nullopt;
}

void KeystrokeBuffer::applyConvertedCurrent(const std::string& text) {
    currentWord_ = text;
}

void KeystrokeBuffer::applyConvertedLast(const std::string& text) {
    lastWord_ = text;
}

void KeystrokeBuffer::forgetContext() {
    prevWord_.reset();
    earlierWord_.reset();
}

} // namespace qz::engine
