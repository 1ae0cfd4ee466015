/*
 * Keeps the clipboard in memory and moves the change count once per clear(), write() or
 * setPlainText(), so a clear() followed by a write() moves it by two.
 */
#include "fakes/FakeClipboard.h"

namespace qz::fakes {

std::optional<std::string> FakeClipboard::plainText() {
    for (const auto& item : items_) {
        for (const auto& [type, data] : item.representations) {
            if (type == plainTextType) {
                return data;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> FakeClipboard::focusedSelection() {
    if (!focusedSelectionReadable) {
        return std::nullopt;
    }
    if (field != nullptr && field->hasSelection()) {
        return field->selectedText();
    }
    return highlightElsewhere;
}

void FakeClipboard::clear() {
    ++clearCalls;
    items_.clear();
    ++changeCount_;
}

void FakeClipboard::write(const std::vector<platform::ClipboardItem>& items) {
    ++writeCalls;
    items_ = items;
    ++changeCount_;
}

// Leaves clearCalls and writeCalls alone, so these count only changes made through the clipboard
// interface, not a copy made by the test.
void FakeClipboard::setPlainText(const std::string& text) {
    items_ = {textItem(text)};
    ++changeCount_;
}

platform::ClipboardItem FakeClipboard::textItem(const std::string& text) {
    return platform::ClipboardItem{{{plainTextType, text}}};
}

} // namespace qz::fakes
