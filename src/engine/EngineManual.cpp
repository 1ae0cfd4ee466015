#include "detection/Keymap.h"
#include "engine/Engine.h"
#include "layouts/DynamicKeymap.h"
#include "layouts/LayoutManager.h"
#include "layouts/SecureInputPolicy.h"
#include "layouts/TextReplacer.h"
#include "log/Log.h"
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
    if (!releaseExpiredMute() || isPaused_ || !s_.policy.canWrite()) {
        return;
    }
    if (auto selection = s_.replacer.readSelectedText()) {
        convertSelection(selection->text, std::move(selection->writeBack));
    } else {
        convertBufferWord();
    }
}

bool Engine::detectManualDirection(const std::string& text) {
    std::size_t cyrillic = 0;
    std::size_t latin = 0;
    for (const auto c : text::graphemes(text)) {
        // Count scalars, not clusters: a letter with a combining mark is still one letter.
        for (std::size_t i = 0; i < c.size();) {
            const auto lead = static_cast<unsigned char>(c[i]);
            const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::string_view scalar = c.substr(i, n);
            cyrillic += text::hasCyrillic(scalar) ? 1 : 0;
            latin += text::hasLatinLetter(scalar) ? 1 : 0;
            i += n;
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

void Engine::convertBufferWord() {
    const auto target = buffer_.wordForManualConversion();
    if (!target || (wordStartMissed_ && !buffer_.currentWord().empty())) {
        return;
    }
    const bool toCyrillic = detectManualDirection(target->word);
    const std::string converted =
        detection::Keymap::smartConvert(target->word, toCyrillic, [&](std::string_view candidate) {
            return isValidTarget(candidate, toCyrillic);
        });
    if (converted == target->word) {
        return;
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
}

} // namespace qz::engine
