/*
 * Keeps the text and a byte offset where the selection starts; the selection runs to the end, so
 * edits only ever touch the tail and then move the offset to the new end.
 */
#include "fakes/FakeTextField.h"

#include "text/UnicodeText.h"

namespace qz::fakes {

void FakeTextField::type(const std::string& text) {
    text_.resize(selectionStart_);
    text_ += text;
    selectionStart_ = text_.size();
}

void FakeTextField::backspace() {
    if (hasSelection()) {
        text_.resize(selectionStart_);
    } else {
        text_.resize(text::withoutLastGrapheme(text_).size());
    }
    selectionStart_ = text_.size();
}

void FakeTextField::selectLast(std::size_t characters) {
    const auto parts = text::graphemes(text_);
    const std::size_t n = std::min(characters, parts.size());
    // The parts are views into text_, so subtracting pointers gives a byte offset. With n at 0,
    // indexing would run past the last part.
    selectionStart_ = n == 0
                          ? text_.size()
                          : static_cast<std::size_t>(parts[parts.size() - n].data() - text_.data());
}

std::string FakeTextField::selectedText() const {
    return text_.substr(selectionStart_);
}

void FakeTextField::setText(std::string text) {
    text_ = std::move(text);
    selectionStart_ = text_.size();
}

} // namespace qz::fakes
