#pragma once

// Produces text in the focused application: erases characters before the caret
// with synthetic Backspaces and types the replacement on the synthetic typing
// queue, as one batch without pauses (a pause is where the user's next key lands
// in the middle of it); reads and replaces the selection.

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/SelectionSource.h"
#include "platform/SerialQueue.h"
#include "platform/SyntheticKeyboard.h"
#include "privacy/SecureInputPolicy.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace qz::replacement {

struct TextReplacerServices {
    platform::SyntheticKeyboard& keyboard;
    platform::SerialQueue& synthQueue; // "forge.qz.reraduvu.synth"
    platform::MainQueue& mainQueue;
    platform::Clock& clock;
    privacy::SecureInputPolicy& policy;
    platform::Accessibility& accessibility;
    platform::SelectionSource& selection;
};

// A key pressed after the new text: the Return or Tab that ended the word, with the
// modifiers it was pressed with (Shift+Return stays Shift+Return).
struct TrailingKey {
    platform::KeyCode keyCode = 0;
    platform::ModifierFlags flags = 0;
};

class TextReplacer {
  public:
    using Completion = std::function<void()>;
    using WriteBack = std::function<bool(const std::string&)>;

    using SelectionHandler = std::function<void(std::optional<platform::SelectionRead>)>;

    static constexpr std::size_t maxSelectionCharacters = 2000;
    // Applications whose selection write-back is unreliable: their replacement is typed.
    // Matched without regard to case: on Linux these report names such as "Firefox".
    static constexpr const char* typedSelectionApps[] = {"mozilla.firefox", "zen-browser",
                                                         "thunderbird", "firefox", "zen"};

    explicit TextReplacer(TextReplacerServices services);

    // Returns at once; the completion runs exactly once, on the main queue. When nothing
    // was typed (cancelled, refused, the keyboard taken) `cancelled` runs first, there too.
    void replace(int deleteCount, std::string text, std::optional<TrailingKey> then,
                 Completion completion, Completion cancelled = {});
    void replace(int deleteCount, std::string text, bool thenReturn, Completion completion);
    // A replacement that has not started typing yet types nothing (the caret moved: a click,
    // another window); one already typing is finished. Main thread.
    void cancelPending();
    // Text the user typed while a replacement waits to start (main thread). It is erased
    // and typed again after the replacement, so nothing lands in the middle of it.
    // False when no replacement is waiting: the text then went wherever the caret was.
    bool noteTypedAhead(const std::string& chars);
    // A Backspace the user typed while a replacement waits to start (main thread): it took
    // back the last character typed ahead, or else one at the end of the word's text, which
    // the replacement then erases one fewer of (and takes back after the new word).
    // False when no replacement is waiting.
    bool noteErasedAhead();
    // Reads the selected text off the main thread, on the typing queue (so after the
    // replacements queued before it), without pressing any key: the focused selection,
    // then accessibility. Hands it (never empty, with a write-back when one is possible)
    // or none to done, on the main queue. A synthetic copy shortcut is never sent: in a
    // terminal it would interrupt the running program.
    void readSelectedText(SelectionHandler done);
    // Writes the text back in place, or types it over the selection; on the typing queue.
    void replaceSelection(std::string text, WriteBack writeBack, Completion completion);

  private:
    void typeUnicode(const std::string& text);
    void eraseBackward(int count);
    std::optional<platform::SelectionRead> readSelection();
    void complete(Completion completion);
    struct TypedAhead {
        std::string text;
        int erased = 0; // Backspaces beyond the text typed ahead
    };
    TypedAhead takeTypedAhead();

    TextReplacerServices s_;
    std::mutex typedAheadMutex_;
    TypedAhead typedAhead_;
    bool acceptingTypedAhead_ = false;
    std::atomic<std::uint64_t> cancelGeneration_{0};
};

} // namespace qz::replacement
