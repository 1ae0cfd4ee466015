#pragma once

// The focused text field of the fake desktop: what the user would see on
// screen. The caret is at the end of the text unless part of it is selected.

#include <cstddef>
#include <string>

namespace qz::fakes {

class FakeTextField {
  public:
    // Inserts text at the caret, replacing the selection if there is one.
    void type(const std::string& text);
    // Erases the selection, or one character (grapheme cluster) before the caret.
    void backspace();
    // Selects the last `characters` characters of the text.
    void selectLast(std::size_t characters);
    void clearSelection() { selectionStart_ = text_.size(); }
    bool hasSelection() const { return selectionStart_ < text_.size(); }
    std::string selectedText() const;
    void setText(std::string text);

    const std::string& text() const { return text_; }

    bool isPassword = false;

  private:
    std::string text_;
    std::size_t selectionStart_ = 0; // byte offset; == text_.size() when nothing is selected
};

} // namespace qz::fakes
