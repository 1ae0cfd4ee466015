#pragma once

// What each key of the fake desktop types, per layout: tables keyed by evdev
// codes, with dead keys that compose on the next press.

#include "platform/KeyTranslator.h"

#include <cstdint>
#include <map>
#include <string>

namespace qz::fakes {

struct FakeKey {
    std::string plain;
    std::string shifted;
    // A dead key types nothing at first; its text is what a second press gives.
    bool plainDead = false;
    bool shiftedDead = false;
};

struct FakeLayout {
    std::map<platform::KeyCode, FakeKey> keys;
    // Dead key's text + next key's text -> the composed character.
    std::map<std::string, std::string> compositions;
};

class FakeKeyTranslator : public platform::KeyTranslator {
  public:
    // Knows every standard layout below under its identifier.
    FakeKeyTranslator();

    platform::TranslatedKey translate(const std::string& sourceId, platform::KeyCode keyCode,
                                      bool shift, std::uint32_t deadKeyState) override;
    bool hasKey102nd() override { return key102nd; }

    // Whether the attached keyboard has the ISO key; the default one is ANSI.
    bool key102nd = false;

    // Editable: tests tweak single keys or add layouts of their own.
    std::map<std::string, FakeLayout> layouts;
    int translateCalls = 0;

    static FakeLayout us();         // "xkb:us", KEY_102ND types < and >
    static FakeLayout ru();         // "xkb:ru", JCUKEN; KEY_102ND types / and |
    static FakeLayout ruPhonetic(); // "xkb:ru(phonetic)": A→а, S→с, Q→я, W→ш ...
    static FakeLayout de();         // "xkb:de", QWERTZ; dead ^ on KEY_GRAVE, dead ´ ` on KEY_EQUAL
    static FakeLayout gr();         // "xkb:gr", KEY_A → α; dead tonos on KEY_SEMICOLON
    static FakeLayout ua();         // "xkb:ua", Cyrillic with і ї є ґ
};

} // namespace qz::fakes
