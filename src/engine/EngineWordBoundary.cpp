#include "detection/LayoutData.h"
#include "engine/Engine.h"
#include "engine/WordCorrection.h"
#include "layouts/LayoutManager.h"
#include "log/Log.h"
#include "replacement/TextReplacer.h"
#include "settings/AppSettings.h"
#include "text/UnicodeText.h"

#include <memory>

namespace qz::engine {

bool Engine::handleWordBoundary(const std::string& boundary, platform::KeyCode keyCode,
                                platform::ModifierFlags flags) {
    const std::string prev = buffer_.lastWord();
    const std::optional<std::string> earlier = buffer_.prevWord();
    const bool afterCaretJump = buffer_.consumeCaretJumpFlag();
    const std::string word = buffer_.currentWord();
    buffer_.boundary(boundary);

    if (!s_.settings.autoSwitchEnabled() || word.empty()) {
        return false;
    }
    if (s_.layout.currentScript() == layouts::Script::other) {
        return false;
    }
    const auto correction = correctFinishedWord(
        s_.data,
        {.word = word,
         .prev = prev.empty() ? std::nullopt : std::optional<std::string_view>(prev),
         .earlier = earlier ? std::optional<std::string_view>(*earlier) : std::nullopt,
         .afterCaretJump = afterCaretJump,
         .atLineStart = buffer_.lastWordAtLineStart()},
        s_.settings.userExceptionSet());
    if (!correction) {
        return false;
    }
    const bool toCyrillic = correction->toCyrillic;
    const std::string& converted = correction->converted;
    const bool isReturn = keyCode == KEY_KPENTER || keyCode == KEY_ENTER;
    // Return and Tab are dropped and pressed after the new word, with their modifiers: a
    // line break never comes before the word, and a Tab that moves the focus leaves the
    // Backspaces in this field.
    const bool pressedAfter = isReturn || keyCode == KEY_TAB;
    std::string text = pressedAfter ? converted : converted + boundary;
    int deleteCount = static_cast<int>(text::graphemeCount(word));

    enterMutedHoldingKeys();
    replacementToCyrillic_ = toCyrillic;
    buffer_.applyConvertedLast(converted);
    s_.layout.selectLayout(toCyrillic);

    LastConversionRecord record{word, converted, pressedAfter ? "" : boundary, toCyrillic,
                                s_.clock.now()};
    if (keyCode == KEY_TAB) {
        clearUndoRecord(); // the focus may have moved on: Esc must not erase there
    } else {
        setUndoRecord(record, {.endedWithReturn = isReturn});
    }
    publishConversion(record);

    // The boundary key itself passes, so it is erased with the word and typed again.
    if (!pressedAfter) {
        deleteCount += 1;
    }
    // Cleared when the replacement is not typed: then nothing is announced either.
    auto typed = std::make_shared<bool>(true);
    s_.replacer.replace(deleteCount, std::move(text),
                        pressedAfter ? std::optional<replacement::TrailingKey>({keyCode, flags})
                                     : std::nullopt,
                        mutedCompletion([this, typed, toCyrillic, word, converted] {
                            if (*typed) {
                                announce(toCyrillic, word, converted, false);
                            }
                        }),
                        lifetime_.guard([this, typed, toCyrillic, job = muteJob_] {
                            *typed = false;
                            conversionNotTyped(job, toCyrillic);
                        }));

    qzLog("auto: «" + word + "» → «" + converted + "» (" + (toCyrillic ? "EN→RU" : "RU→EN") + ")");
    return pressedAfter;
}

// Nothing was typed (a click moved the caret first, a password field, another program's
// grab): the word stands as typed, so the layout and the undo offer go back too.
void Engine::conversionNotTyped(std::uint64_t job, bool toCyrillic) {
    if (job != muteJob_) {
        return;
    }
    s_.layout.selectLayout(!toCyrillic);
    clearUndoRecord();
    buffer_.clear();
    qzLog("auto: замена не набрана, раскладка возвращена");
}

} // namespace qz::engine
