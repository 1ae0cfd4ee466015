#include "replacement/TextReplacer.h"

#include "log/Log.h"
#include "text/UnicodeText.h"

#include <optional>
#include <utility>

namespace qz::replacement {
namespace {

// Ends a typing job (releasing whatever it pressed) on every way out.
struct JobScope {
    explicit JobScope(platform::SyntheticKeyboard& k) : keyboard(k) {}
    platform::SyntheticKeyboard& keyboard;
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;
    ~JobScope() { keyboard.endJob(); }
};

bool typesSelection(const std::string& applicationId) {
    const std::string id = text::toLower(applicationId);
    for (const char* app : TextReplacer::typedSelectionApps) {
        if (id.find(app) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

TextReplacer::TextReplacer(TextReplacerServices services) : s_(services) {}

void TextReplacer::replace(int deleteCount, std::string text, bool thenReturn,
                           Completion completion) {
    replace(deleteCount, std::move(text),
            thenReturn ? std::optional<TrailingKey>(TrailingKey{KEY_ENTER, 0}) : std::nullopt,
            std::move(completion));
}

void TextReplacer::replace(int deleteCount, std::string text, std::optional<TrailingKey> then,
                           Completion completion, Completion cancelled) {
    {
        const std::lock_guard lock(typedAheadMutex_);
        typedAhead_ = {};
        acceptingTypedAhead_ = true;
    }
    const std::uint64_t generation = cancelGeneration_.load();
    s_.synthQueue.async([this, deleteCount, text = std::move(text), then, generation,
                         completion = std::move(completion),
                         cancelled = std::move(cancelled)]() mutable {
        // Ended before any completion is posted: a completion lets the held keys go, and the
        // job's events, buffered until its end, must reach the server first.
        std::optional<JobScope> job;
        const auto giveUp = [&](const std::string& line) {
            job.reset();
            takeTypedAhead();
            qzLog(line);
            complete(std::move(cancelled));
            complete(std::move(completion));
        };
        if (cancelGeneration_.load() != generation) {
            giveUp("synth: замена отменена: курсор сдвинулся до её начала");
            return;
        }
        if (!s_.policy.canWrite()) {
            giveUp("synth: заблокировано SecureInputPolicy");
            return;
        }
        if (!s_.keyboard.beginJob()) {
            giveUp("synth: набор не начат, замена пропущена");
            return;
        }
        // Ends the job (releasing whatever it pressed) on every way out.
        job.emplace(s_.keyboard);
        // Starting the job brought in every key the user got through before it: one that
        // moved the caret has cancelled the replacement meanwhile.
        if (cancelGeneration_.load() != generation) {
            giveUp("synth: замена отменена: курсор сдвинулся до её начала");
            return;
        }
        // What the user typed after the word before we could start sits between the word
        // and the caret: it is erased too and typed again after the new word. Backspaces
        // that went further took back the end of the word's text: that much less is erased,
        // and as much taken back after the new word.
        const TypedAhead ahead = takeTypedAhead();
        if (ahead.erased > 0 && ahead.erased >= deleteCount) {
            giveUp("synth: слово стёрто до начала замены, замена пропущена");
            return;
        }
        // One batch, no pauses: the server then handles all of it before the user's next
        // key, and the applications checked take it in at this speed.
        eraseBackward(deleteCount + static_cast<int>(text::graphemeCount(ahead.text)) -
                      ahead.erased);
        typeUnicode(text);
        if (then) {
            s_.keyboard.postKey(then->keyCode, true, then->flags);
            s_.keyboard.postKey(then->keyCode, false, then->flags);
        }
        eraseBackward(ahead.erased);
        typeUnicode(ahead.text);
        job.reset();
        complete(std::move(completion));
    });
}

void TextReplacer::cancelPending() {
    ++cancelGeneration_;
}

bool TextReplacer::noteTypedAhead(const std::string& chars) {
    const std::lock_guard lock(typedAheadMutex_);
    if (!acceptingTypedAhead_) {
        return false;
    }
    typedAhead_.text += chars;
    return true;
}

bool TextReplacer::noteErasedAhead() {
    const std::lock_guard lock(typedAheadMutex_);
    if (!acceptingTypedAhead_) {
        return false;
    }
    if (typedAhead_.text.empty()) {
        ++typedAhead_.erased;
    } else {
        typedAhead_.text = std::string(text::withoutLastGrapheme(typedAhead_.text));
    }
    return true;
}

TextReplacer::TypedAhead TextReplacer::takeTypedAhead() {
    const std::lock_guard lock(typedAheadMutex_);
    acceptingTypedAhead_ = false;
    return std::exchange(typedAhead_, {});
}

void TextReplacer::readSelectedText(SelectionHandler done) {
    s_.synthQueue.async([this, done = std::move(done)]() mutable {
        auto selection = readSelection();
        s_.mainQueue.post([done = std::move(done), selection = std::move(selection)]() mutable {
            done(std::move(selection));
        });
    });
}

std::optional<platform::SelectionRead> TextReplacer::readSelection() {
    auto primary = s_.selection.focusedSelection();
    if (primary && (primary->empty() || text::graphemeCount(*primary) > maxSelectionCharacters)) {
        primary.reset();
    }
    // Accessibility can also write the result back in place; its text is taken when it
    // agrees with the focused selection, or when that gave nothing.
    if (auto selection = s_.accessibility.selectedText();
        selection && !selection->text.empty() && (!primary || selection->text == *primary)) {
        if (typesSelection(selection->applicationId)) {
            selection->writeBack = nullptr;
        }
        return selection;
    }
    if (primary) {
        return platform::SelectionRead{std::move(*primary), {}, nullptr, false};
    }
    return std::nullopt;
}

void TextReplacer::replaceSelection(std::string text, WriteBack writeBack, Completion completion) {
    // The write-back waits for the application (up to 200 ms): never on the main thread.
    s_.synthQueue.async([this, text = std::move(text), writeBack = std::move(writeBack),
                         completion = std::move(completion)]() mutable {
        if (writeBack && writeBack(text)) {
            complete(std::move(completion));
            return;
        }
        // Typing over the selection replaces it: no erasing first.
        if (s_.policy.canWrite() && s_.keyboard.beginJob()) {
            const JobScope job{s_.keyboard};
            typeUnicode(text);
        }
        complete(std::move(completion));
    });
}

void TextReplacer::eraseBackward(int count) {
    for (int i = 0; i < count; ++i) {
        s_.keyboard.postKey(KEY_BACKSPACE, true, 0);
        s_.keyboard.postKey(KEY_BACKSPACE, false, 0);
    }
}

void TextReplacer::typeUnicode(const std::string& text) {
    if (!text.empty()) {
        s_.keyboard.postText(text);
    }
}

void TextReplacer::complete(Completion completion) {
    if (completion) {
        s_.mainQueue.post(std::move(completion));
    }
}

} // namespace qz::replacement
