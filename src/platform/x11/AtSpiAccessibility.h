#pragma once

// Accessibility through AT-SPI. libatspi runs on a thread of its own and keeps the
// focused element cached, so focusedElement() answers at once from any thread; the
// selection is read and replaced through that thread with short waits. A foreign
// keyboard grab stands for "secure input".

#include "platform/Accessibility.h"
#include "platform/x11/AtSpiFocusTracker.h"
#include "platform/x11/AtSpiThread.h"
#include "platform/x11/AtSpiWarnings.h"
#include "platform/x11/ForeignGrabDetector.h"

#include <chrono>
#include <memory>

namespace qz::platform::x11 {

class AtSpiAccessibility final : public Accessibility {
  public:
    // grabs may be null: secure input is then never reported.
    explicit AtSpiAccessibility(std::unique_ptr<ForeignGrabDetector> grabs);
    ~AtSpiAccessibility() override; // stops
    AtSpiAccessibility(const AtSpiAccessibility&) = delete;
    AtSpiAccessibility& operator=(const AtSpiAccessibility&) = delete;

    // Starts the AT-SPI thread; returns at once. Connecting to the accessibility bus
    // happens there, and is retried while the bus cannot be reached.
    void start();
    void stop();
    // Connected and listening to focus events.
    bool isListening() const;

    // From the cache; none until a focus event has named an element.
    std::optional<FocusedElement> focusedElement() override;
    // Observing and posting input needs no permission here: true.
    bool isTrusted() override { return true; }
    bool isSecureInputEnabled() override;
    // Waits up to selectionTimeout; writeBack waits up to writeTimeout (longer only when
    // the write has already begun, so it is never done twice).
    std::optional<SelectionRead> selectedText() override;

    static constexpr std::chrono::milliseconds selectionTimeout{100};
    static constexpr std::chrono::milliseconds writeTimeout{200};
    static constexpr guint connectRetrySeconds = 5;

  private:
    struct Core {
        AtSpiWarnings warnings; // first: outlives the thread that warns
        AtSpiFocusTracker tracker;
        AtSpiThread thread; // after the tracker: stops (and tears it down) first
        bool retrying = false;
    };
    static void connect(Core& core);

    std::shared_ptr<Core> core_;
    std::unique_ptr<ForeignGrabDetector> grabs_;
};

} // namespace qz::platform::x11
