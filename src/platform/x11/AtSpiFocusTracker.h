#pragma once

// Follows the focused accessible of the desktop from AT-SPI events and publishes what
// the key path needs (its role, its application) for instant reads from any thread.
// Everything else runs on the AT-SPI thread: start(), stop(), the event handlers and
// the selection calls.

#include "platform/x11/AtSpiHandles.h"
#include "platform/x11/AtSpiJoinWatch.h"

#include <atspi/atspi.h>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace qz::platform::x11 {

struct FocusSnapshot {
    std::string role; // "password text", "entry", ...
    std::string applicationName;
};

struct TextSelection {
    std::string text;
    std::string applicationName;
    std::uint64_t token = 0; // names the element and range for replaceSelection()
};

class AtSpiFocusTracker {
  public:
    AtSpiFocusTracker() = default;
    ~AtSpiFocusTracker();
    AtSpiFocusTracker(const AtSpiFocusTracker&) = delete;
    AtSpiFocusTracker& operator=(const AtSpiFocusTracker&) = delete;

    // Connects to the accessibility bus and listens; false when it cannot. The library
    // stays connected after stop() (it cannot be set up twice in a process).
    bool start();
    void stop();

    // Any thread.
    std::optional<FocusSnapshot> focused() const;
    bool isListening() const;

    // The focused element's first selection; none when there is none.
    std::optional<TextSelection> readSelection();
    // Replaces the range read under this token with text; false when the element is gone,
    // not editable, or the application refuses.
    bool replaceSelection(std::uint64_t token, const std::string& text);

  private:
    static void onEvent(AtspiEvent* event, void* self);
    void handle(const AtspiEvent& event);
    void focusGained(AtspiAccessible* element);
    void findCurrentFocus();
    void forget();
    void publish(std::optional<FocusSnapshot> snapshot);

    GObjectPtr<AtspiEventListener> listener_;
    AtSpiJoinWatch joins_;
    GObjectPtr<AtspiAccessible> focused_;
    bool focusedIsSecure_ = false;

    GObjectPtr<AtspiAccessible> selectionElement_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    std::string selectionText_;
    std::string selectionToolkit_;
    std::uint64_t selectionToken_ = 0;

    mutable std::mutex mutex_;
    std::optional<FocusSnapshot> published_;
    bool listening_ = false;
};

} // namespace qz::platform::x11
