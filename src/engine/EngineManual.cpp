#include "detection/Keymap.h"
#include "engine/Engine.h"
#include "layouts/DynamicKeymap.h"
#include "layouts/LayoutManager.h"
#include "log/Log.h"
#include "privacy/SecureInputPolicy.h"
#include "replacement/TextReplacer.h"
#include "settings/AppSettings.h"
#include "text/UnicodeText.h"

namespace qz::engine {
namespace {

bool hasWhitespace(std::string_view text) {
    for (const auto c : text::graphemes(text)) {
        if (text::isWhitespace(c)) {
            return true;
        }
    }
    return false;
}

} // namespace

void Engine::handleManualHotkey() {
    if (manualReadPending_ || !manualConversionAllowed()) {
        return;
    }
    // The selection is read off this thread: grabbed keys (Return, Esc) must be answered
    // within milliseconds meanwhile, and the read may wait for slow applications.
    manualReadPending_ = true;
    // A Return typed after the last word handed its line to the application (a terminal runs
    // it, a chat sends it, an editor may indent the next line): Backspace no longer reaches
    // that word, and typing it again would land on the new line. A Return that comes while
    // the selection is read was pressed after the request, which still stands.
    const bool lastWordBehindLineBreak = buffer_.currentWord().empty() && buffer_.atLineStart();
    s_.replacer.readSelectedText(
        lifetime_.guard([this, focus = focusChanges_, lastWordBehindLineBreak](
                            std::optional<platform::SelectionRead> selection) {
            manualReadPending_ = false;
            // Things may have changed during the read: a click or another application
            // cancels it; a replacement, a pause or a grab puts it off.
            if (focus != focusChanges_ || !manualConversionAllowed()) {
                return;
            }
            // A selection the field itself reports comes first. One that only its
            // application vouches for yields to a word just typed: the highlight may be
            // elsewhere (a terminal's scrollback), the word is where the caret is.
            if (selection && selection->inFocusedField) {
                convertSelection(selection->text, std::move(selection->writeBack));
            } else if (convertBufferWord(lastWordBehindLineBreak)) {
                return;
            } else if (selection) {
                convertSelection(selection->text, std::move(selection->writeBack));
            } else {
                qzLog("manual: выделение не прочитано (PRIMARY, AT-SPI), слова нет — пропуск");
            }
        }));
}

bool Engine::manualConversionAllowed() {
    return releaseExpiredMute() && !isPaused_ && !s_.policy.isKeyboardCapturedElsewhere() &&
           s_.policy.canWrite();
}

bool Engine::detectManualDirection(const std::string& text) {
    std::size_t cyrillic = 0;
    std::size_t latin = 0;
    for (const auto c : text::graphemes(text)) {
        // Count scalars, not clusters: a letter with a combining mark is still one letter.
        for (const auto& scalar : text::scalars(c)) {
            cyrillic += text::hasCyrillic(scalar.bytes) ? 1 : 0;
            latin += text::hasLatinLetter(scalar.bytes) ? 1 : 0;
        }
    }
    if (cyrillic != latin) {
        return cyrillic < latin;
    }
    if (s_.dynamicKeymap.isReady()) {
        if (const auto direction = detection::Keymap::unambiguousSymbolDirection(
                text, s_.dynamicKeymap.enToRu(), s_.dynamicKeymap.ruToEn())) {
            return *direction;
        }
    }
    return !s_.layout.currentIsCyrillic();
}

void Engine::convertSelection(const std::string& text,
                              std::function<bool(const std::string&)> writeBack) {
    const bool toCyrillic = detectManualDirection(text);
    const std::string converted =
        hasWhitespace(text)
            ? detection::Keymap::convert(text, toCyrillic)
            : detection::Keymap::smartConvert(text, toCyrillic, [&](std::string_view candidate) {
                  return isValidTarget(candidate, toCyrillic);
              });
    if (converted == text) {
        return;
    }
    enterMuted();
    s_.layout.selectLayout(toCyrillic);
    s_.replacer.replaceSelection(converted, std::move(writeBack), mutedCompletion());
    publishConversion({text, converted, "", toCyrillic, s_.clock.now()});
    announce(toCyrillic, text, converted, false);
    qzLog("manual(sel): " + std::to_string(text::graphemeCount(text)) + " симв. → " +
          (toCyrillic ? "EN→RU" : "RU→EN"));
}

bool Engine::convertBufferWord(bool lastWordBehindLineBreak) {
    const auto target = buffer_.wordForManualConversion();
    if (!target || (wordStartMissed_ && !buffer_.currentWord().empty()) ||
        (lastWordBehindLineBreak && buffer_.currentWord().empty())) {
        return false;
    }
    const bool toCyrillic = detectManualDirection(target->word);
    const std::string converted =
        detection::Keymap::smartConvert(target->word, toCyrillic, [&](std::string_view candidate) {
            return isValidTarget(candidate, toCyrillic);
        });
    if (converted == target->word) {
        return true;
    }
    enterMuted();
    const bool fromCurrentWord = !buffer_.currentWord().empty();
    if (fromCurrentWord) {
        buffer_.applyConvertedCurrent(converted);
    } else {
        buffer_.applyConvertedLast(converted);
    }
    s_.layout.selectLayout(toCyrillic);
    s_.replacer.replace(static_cast<int>(target->deleteCount), converted + target->tail, false,
                        mutedCompletion());
    LastConversionRecord record{target->word, converted, target->tail, toCyrillic, s_.clock.now()};
    setUndoRecord(record, {.fromCurrentWord = fromCurrentWord});
    publishConversion(record);
    announce(toCyrillic, target->word, converted, false);
    qzLog("manual(word): «" + target->word + "» → «" + converted + "»");
    return true;
}

} // namespace qz::engine
