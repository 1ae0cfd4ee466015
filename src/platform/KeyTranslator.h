#pragma once

#include "platform/KeyCodes.h"

#include <cstdint>
#include <string>

namespace qz::platform {

struct TranslatedKey {
    std::string text; // empty for a dead key
    std::uint32_t deadKeyState = 0;
};

// What each physical key types in a given layout.
class KeyTranslator {
  public:
    virtual ~KeyTranslator() = default;
    // The text of the key in the layout with this Shift and dead-key state; empty text when
    // the layout or key is unknown.
    virtual TranslatedKey translate(const std::string& sourceId, KeyCode keyCode, bool shift,
                                    std::uint32_t deadKeyState) = 0;
    // Whether the keyboard has KEY_102ND, the key left of Z of ISO keyboards; true when
    // unknown.
    virtual bool hasKey102nd() = 0;
};

} // namespace qz::platform
