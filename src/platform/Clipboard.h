#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz::platform {

struct ClipboardItem {
    // (type, data) pairs in the order the item declares them.
    std::vector<std::pair<std::string, std::string>> representations;
};

// The general clipboard.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Every item with every type that has data; empty when the clipboard is empty or unreadable.
    virtual std::vector<ClipboardItem> snapshot() = 0;
    // Increases whenever the clipboard's contents change.
    virtual std::int64_t changeCount() = 0;
    // The plain-text contents; none when there is no text.
    virtual std::optional<std::string> plainText() = 0;
    virtual void clear() = 0;
    // Replaces the contents with these items, as one write.
    virtual void write(const std::vector<ClipboardItem>& items) = 0;
    // The text selected in the focused application, read without pressing a key (on X11
    // the PRIMARY selection, when the focused client owns it); none when there is none.
    // Callable from any thread; waits briefly for the owner's answer.
    virtual std::optional<std::string> focusedSelection() = 0;
};

} // namespace qz::platform
