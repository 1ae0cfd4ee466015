#pragma once

// What each key of the fake desktop types, per layout: tables keyed by the
// engine's key codes (0..50), with dead keys that compose on the next press.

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
    std::uint32_t keyboardType() override { return keyboardType_; }
    platform::PhysicalKeyboard physicalKeyboard(std::uint32_t keyboardType) override;

    // The attached keyboard becomes one of this kind.
    void setPhysicalKeyboard(platform::PhysicalKeyboard kind);
    // Plugs in another keyboard: its type number and kind.
    void setKeyboard(std::uint32_t type, platform::PhysicalKeyboard kind);

    // Editable: tests tweak single keys or add layouts of their own.
    std::map<std::string, FakeLayout> layouts;
    int translateCalls = 0;

    static FakeLayout us();         // "xkb:us", key 10 types < and > (ISO)
    static FakeLayout ru();         // "xkb:ru", JCUKEN; key 10 types / and | (ISO)
    static FakeLayout ruPhonetic(); // "xkb:ru(phonetic)": A→а, S→с, Q→я, W→ш ...
    static FakeLayout de();         // "xkb:de", QWERTZ; dead ^ on key 50, dead ´ ` on key 24
    static FakeLayout gr();         // "xkb:gr", key 0 → α; dead tonos on key 41
    static FakeLayout ua();         // "xkb:ua", Cyrillic with і ї є ґ

  private:
    std::uint32_t keyboardType_ = 0;
    std::map<std::uint32_t, platform::PhysicalKeyboard> kinds_{
        {0, platform::PhysicalKeyboard::ansi}};
};

} // namespace qz::fakes
