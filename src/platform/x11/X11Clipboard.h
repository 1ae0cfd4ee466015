#pragma once

// The CLIPBOARD selection. Reads ask the current owner (bounded waits); a write makes
// us the owner, and we serve the written data to every requestor from the main thread
// until another client takes the clipboard. Owns its own X connection and an unmapped
// window; use it from the main thread, except focusedSelection(), which reads PRIMARY
// on a connection of its own and may be called from any thread.

#include "platform/Clipboard.h"
#include "platform/MainQueue.h"
#include "platform/x11/X11Selection.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform::x11 {

class X11Clipboard final : public Clipboard {
  public:
    // displayName "" = $DISPLAY.
    explicit X11Clipboard(MainQueue& mainQueue, const std::string& displayName = {});
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    bool isConnected() const;

    // Every target except the protocol ones (TARGETS, MULTIPLE, TIMESTAMP, ...), as one item.
    std::vector<ClipboardItem> snapshot() override;
    // Counts owner changes; handles pending events first, so polling it sees a new owner.
    std::int64_t changeCount() override;
    std::optional<std::string> plainText() override;
    // Leaves us the owner of an empty clipboard.
    void clear() override;
    void write(const std::vector<ClipboardItem>& items) override;
    // PRIMARY, when the focused client owns it (waits up to 100 ms for the owner).
    std::optional<std::string> focusedSelection() override;

    // Whether we currently own CLIPBOARD (for tests and diagnostics).
    bool ownsClipboard();

    // Targets larger than this are left out of a snapshot.
    static constexpr std::size_t maxTargetBytes = std::size_t{4} << 20;
    static constexpr std::chrono::milliseconds targetTimeout{100};
    static constexpr std::chrono::milliseconds snapshotTimeout{300};

  private:
    class State; // keeps Xlib's macros out of this header
    std::unique_ptr<State> state_;
    std::unique_ptr<X11Selection> primary_;
};

} // namespace qz::platform::x11
