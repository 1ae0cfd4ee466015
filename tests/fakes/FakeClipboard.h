#pragma once

// The clipboard of the fake desktop: items with typed representations and a
// change count that moves on every change, as the real one does.

#include "fakes/FakeTextField.h"
#include "platform/Clipboard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qz::fakes {

class FakeClipboard : public platform::Clipboard {
  public:
    static constexpr const char* plainTextType = "text/plain;charset=utf-8";

    std::vector<platform::ClipboardItem> snapshot() override { return items_; }
    std::int64_t changeCount() override { return changeCount_; }
    std::optional<std::string> plainText() override;
    void clear() override;
    void write(const std::vector<platform::ClipboardItem>& items) override;
    // The selection of the attached field, when reading it works.
    std::optional<std::string> focusedSelection() override;

    // Someone copies plain text (one item, one representation).
    void setPlainText(const std::string& text);
    static platform::ClipboardItem textItem(const std::string& text);

    const std::vector<platform::ClipboardItem>& items() const { return items_; }
    FakeTextField* field = nullptr; // whose selection is the focused selection
    // Highlighted elsewhere in the focused application (a terminal's scrollback): the
    // focused selection while the field has none.
    std::optional<std::string> highlightElsewhere;
    bool focusedSelectionReadable = true;
    int clearCalls = 0;
    int writeCalls = 0;

  private:
    std::vector<platform::ClipboardItem> items_;
    std::int64_t changeCount_ = 1;
};

} // namespace qz::fakes
