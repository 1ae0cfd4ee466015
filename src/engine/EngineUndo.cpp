#include "detection/Keymap.h"
#include "detection/TokenShape.h"
#include "engine/Engine.h"
#include "layouts/LayoutManager.h"
#include "log/Log.h"
#include "replacement/TextReplacer.h"
#include "settings/AppSettings.h"
#include "text/UnicodeText.h"

namespace qz::engine {

void Engine::performEscUndo(const LastConversionRecord& record, UndoOrigin origin) {
    enterMutedHoldingKeys();
    // Letters that get through before the undo starts were typed on the converted word's
    // layout: they come back behind the restored word on the layout it restores.
    replacementToCyrillic_ = !record.toCyrillic;
    s_.layout.selectLayout(!record.toCyrillic);
    // The restored word goes back where the converted one stands in the buffer.
    if (origin.fromCurrentWord) {
        buffer_.applyConvertedCurrent(record.original);
    } else {
        buffer_.applyConvertedLast(record.original);
    }
    int deleteCount =
        static_cast<int>(text::graphemeCount(record.converted) + text::graphemeCount(record.tail));
    // After a Return-ended conversion the caret stands on the next line: the line break
    // is erased with the word, and not pressed again (Return may have sent a message).
    if (origin.endedWithReturn) {
        deleteCount += 1;
        buffer_.backspace(); // the buffer's line break is gone from the screen too
    }
    s_.replacer.replace(deleteCount, record.original + record.tail, false,
                        mutedCompletion([this, record] {
                            announce(!record.toCyrillic, record.converted, record.original, true);
                        }));

    const std::string key = text::toLower(
        detection::Keymap::core(detection::LayoutDetector::letterCore(record.original)));
    if (!key.empty()) {
        s_.mainQueue.post(lifetime_.guard([this, key] { s_.settings.addUserException(key); }));
    }
    qzLog("esc-undo: возврат «" + record.converted + "» → «" + record.original +
          "», добавлено в исключения");
}

} // namespace qz::engine
