#pragma once

// What the user has typed at the caret since the last reset: the word being
// typed, the last finished word with the boundary characters after it, and the
// two words before that, which the swap decision uses as context.

#include <optional>
#include <string>

namespace qz::engine {

struct ManualConversionTarget {
    std::string word;
    std::size_t deleteCount; // characters to erase before the caret
    std::string tail;        // typed again after the converted word
};

class KeystrokeBuffer {
  public:
    const std::string& currentWord() const { return currentWord_; }
    const std::string& lastWord() const { return lastWord_; }
    const std::string& lastTail() const { return lastTail_; }
    const std::optional<std::string>& prevWord() const { return prevWord_; }
    const std::optional<std::string>& earlierWord() const { return earlierWord_; }
    bool hadCaretJump() const { return hadCaretJump_; }
    // The word being typed follows a line break (Return) typed after the last word.
    bool atLineStart() const { return atLineStart_; }
    // The last finished word was the first of its line.
    bool lastWordAtLineStart() const { return lastWordAtLineStart_; }

    void append(const std::string& text);
    void backspace();
    // Ends the current word with one boundary character.
    void boundary(const std::string& tail);
    void clear();
    void markCaretJump();
    bool consumeCaretJumpFlag();
    std::optional<ManualConversionTarget> wordForManualConversion() const;
    void applyConvertedCurrent(const std::string& text);
    void applyConvertedLast(const std::string& text);

  private:
    void forgetContext();

    std::string currentWord_;
    std::string lastWord_;
    std::string lastTail_;
    std::optional<std::string> prevWord_;
    std::optional<std::string> earlierWord_;
    bool hadCaretJump_ = false;
    bool atLineStart_ = false;
    bool lastWordAtLineStart_ = false;
};

} // namespace qz::engine
