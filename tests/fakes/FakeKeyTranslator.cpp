#include "fakes/FakeKeyTranslator.h"

#include <array>
#include <utility>

namespace qz::fakes {
namespace {

constexpr std::size_t keyCount = 51;
using Rows = std::array<std::pair<const char*, const char*>, keyCount>;

FakeLayout fromRows(const Rows& rows) {
    FakeLayout layout;
    for (std::size_t code = 0; code < keyCount; ++code) {
        const auto& [plain, shifted] = rows[code];
        if (*plain != '\0' || *shifted != '\0') {
            layout.keys[static_cast<platform::KeyCode>(code)] = FakeKey{plain, shifted};
        }
    }
    return layout;
}

// Dead-key states name the key and Shift that started them; 0 means none.
std::uint32_t deadState(platform::KeyCode code, bool shift) {
    return 1 + code * 2u + (shift ? 1u : 0u);
}

std::pair<platform::KeyCode, bool> fromDeadState(std::uint32_t state) {
    return {static_cast<platform::KeyCode>((state - 1) / 2), ((state - 1) % 2) == 1};
}

// clang-format off
const Rows usRows = {{
    {"a", "A"}, {"s", "S"}, {"d", "D"}, {"f", "F"}, {"h", "H"}, {"g", "G"}, {"z", "Z"},
    {"x", "X"}, {"c", "C"}, {"v", "V"}, {"<", ">"}, {"b", "B"}, {"q", "Q"}, {"w", "W"},
    {"e", "E"}, {"r", "R"}, {"y", "Y"}, {"t", "T"}, {"1", "!"}, {"2", "@"}, {"3", "#"},
    {"4", "$"}, {"6", "^"}, {"5", "%"}, {"=", "+"}, {"9", "("}, {"7", "&"}, {"-", "_"},
    {"8", "*"}, {"0", ")"}, {"]", "}"}, {"o", "O"}, {"u", "U"}, {"[", "{"}, {"i", "I"},
    {"p", "P"}, {"\r", "\r"}, {"l", "L"}, {"j", "J"}, {"'", "\""}, {"k", "K"}, {";", ":"},
    {"\\", "|"}, {",", "<"}, {"/", "?"}, {"n", "N"}, {"m", "M"}, {".", ">"}, {"\t", "\t"},
    {" ", " "}, {"`", "~"},
}};

const Rows ruRows = {{
    {"ф", "Ф"}, {"ы", "Ы"}, {"в", "В"}, {"а", "А"}, {"р", "Р"}, {"п", "П"}, {"я", "Я"},
    {"ч", "Ч"}, {"с", "С"}, {"м", "М"}, {"/", "|"}, {"и", "И"}, {"й", "Й"}, {"ц", "Ц"},
    {"у", "У"}, {"к", "К"}, {"н", "Н"}, {"е", "Е"}, {"1", "!"}, {"2", "\""}, {"3", "№"},
    {"4", ";"}, {"6", ":"}, {"5", "%"}, {"=", "+"}, {"9", "("}, {"7", "?"}, {"-", "_"},
    {"8", "*"}, {"0", ")"}, {"ъ", "Ъ"}, {"щ", "Щ"}, {"г", "Г"}, {"х", "Х"}, {"ш", "Ш"},
    {"з", "З"}, {"\r", "\r"}, {"д", "Д"}, {"о", "О"}, {"э", "Э"}, {"л", "Л"}, {"ж", "Ж"},
    {"\\", "/"}, {"б", "Б"}, {".", ","}, {"т", "Т"}, {"ь", "Ь"}, {"ю", "Ю"}, {"\t", "\t"},
    {" ", " "}, {"ё", "Ё"},
}};

const Rows ruPhoneticRows = {{
    {"а", "А"}, {"с", "С"}, {"д", "Д"}, {"ф", "Ф"}, {"х", "Х"}, {"г", "Г"}, {"з", "З"},
    {"ь", "Ь"}, {"ц", "Ц"}, {"в", "В"}, {"<", ">"}, {"б", "Б"}, {"я", "Я"}, {"ш", "Ш"},
    {"е", "Е"}, {"р", "Р"}, {"ы", "Ы"}, {"т", "Т"}, {"1", "!"}, {"2", "@"}, {"3", "#"},
    {"4", "$"}, {"6", "^"}, {"5", "%"}, {"ч", "Ч"}, {"9", "("}, {"7", "&"}, {"-", "_"},
    {"8", "*"}, {"0", ")"}, {"щ", "Щ"}, {"о", "О"}, {"у", "У"}, {"ю", "Ю"}, {"и", "И"},
    {"п", "П"}, {"\r", "\r"}, {"л", "Л"}, {"й", "Й"}, {"'", "\""}, {"к", "К"}, {"ж", "Ж"},
    {"э", "Э"}, {",", "<"}, {"/", "?"}, {"н", "Н"}, {"м", "М"}, {".", ">"}, {"\t", "\t"},
    {" ", " "}, {"ё", "Ё"},
}};

const Rows deRows = {{
    {"a", "A"}, {"s", "S"}, {"d", "D"}, {"f", "F"}, {"h", "H"}, {"g", "G"}, {"y", "Y"},
    {"x", "X"}, {"c", "C"}, {"v", "V"}, {"<", ">"}, {"b", "B"}, {"q", "Q"}, {"w", "W"},
    {"e", "E"}, {"r", "R"}, {"z", "Z"}, {"t", "T"}, {"1", "!"}, {"2", "\""}, {"3", "§"},
    {"4", "$"}, {"6", "&"}, {"5", "%"}, {"´", "`"}, {"9", ")"}, {"7", "/"}, {"ß", "?"},
    {"8", "("}, {"0", "="}, {"+", "*"}, {"o", "O"}, {"u", "U"}, {"ü", "Ü"}, {"i", "I"},
    {"p", "P"}, {"\r", "\r"}, {"l", "L"}, {"j", "J"}, {"ä", "Ä"}, {"k", "K"}, {"ö", "Ö"},
    {"#", "'"}, {",", ";"}, {"-", "_"}, {"n", "N"}, {"m", "M"}, {".", ":"}, {"\t", "\t"},
    {" ", " "}, {"^", "°"},
}};

const Rows grRows = {{
    {"α", "Α"}, {"σ", "Σ"}, {"δ", "Δ"}, {"φ", "Φ"}, {"η", "Η"}, {"γ", "Γ"}, {"ζ", "Ζ"},
    {"χ", "Χ"}, {"ψ", "Ψ"}, {"ω", "Ω"}, {"<", ">"}, {"β", "Β"}, {";", ":"}, {"ς", "Σ"},
    {"ε", "Ε"}, {"ρ", "Ρ"}, {"υ", "Υ"}, {"τ", "Τ"}, {"1", "!"}, {"2", "@"}, {"3", "#"},
    {"4", "$"}, {"6", "^"}, {"5", "%"}, {"=", "+"}, {"9", "("}, {"7", "&"}, {"-", "_"},
    {"8", "*"}, {"0", ")"}, {"]", "}"}, {"ο", "Ο"}, {"θ", "Θ"}, {"[", "{"}, {"ι", "Ι"},
    {"π", "Π"}, {"\r", "\r"}, {"λ", "Λ"}, {"ξ", "Ξ"}, {"'", "\""}, {"κ", "Κ"}, {"΄", "¨"},
    {"\\", "|"}, {",", "<"}, {"/", "?"}, {"ν", "Ν"}, {"μ", "Μ"}, {".", ">"}, {"\t", "\t"},
    {" ", " "}, {"`", "~"},
}};

const Rows uaRows = {{
    {"ф", "Ф"}, {"і", "І"}, {"в", "В"}, {"а", "А"}, {"р", "Р"}, {"п", "П"}, {"я", "Я"},
    {"ч", "Ч"}, {"с", "С"}, {"м", "М"}, {"/", "|"}, {"и", "И"}, {"й", "Й"}, {"ц", "Ц"},
    {"у", "У"}, {"к", "К"}, {"н", "Н"}, {"е", "Е"}, {"1", "!"}, {"2", "\""}, {"3", "№"},
    {"4", ";"}, {"6", ":"}, {"5", "%"}, {"=", "+"}, {"9", "("}, {"7", "?"}, {"-", "_"},
    {"8", "*"}, {"0", ")"}, {"ї", "Ї"}, {"щ", "Щ"}, {"г", "Г"}, {"х", "Х"}, {"ш", "Ш"},
    {"з", "З"}, {"\r", "\r"}, {"д", "Д"}, {"о", "О"}, {"є", "Є"}, {"л", "Л"}, {"ж", "Ж"},
    {"ґ", "Ґ"}, {"б", "Б"}, {".", ","}, {"т", "Т"}, {"ь", "Ь"}, {"ю", "Ю"}, {"\t", "\t"},
    {" ", " "}, {"'", "₴"},
}};
// clang-format on

} // namespace

FakeKeyTranslator::FakeKeyTranslator()
    : layouts{{"xkb:us", us()}, {"xkb:ru", ru()}, {"xkb:ru(phonetic)", ruPhonetic()},
              {"xkb:de", de()}, {"xkb:gr", gr()}, {"xkb:ua", ua()}} {}

platform::TranslatedKey FakeKeyTranslator::translate(const std::string& sourceId,
                                                     platform::KeyCode keyCode, bool shift,
                                                     std::uint32_t deadKeyState) {
    ++translateCalls;
    const auto layout = layouts.find(sourceId);
    if (layout == layouts.end()) {
        return {};
    }
    const auto& keys = layout->second.keys;
    const auto key = keys.find(keyCode);
    const std::string text =
        key == keys.end() ? std::string() : (shift ? key->second.shifted : key->second.plain);
    const bool dead =
        key != keys.end() && (shift ? key->second.shiftedDead : key->second.plainDead);
    if (deadKeyState == 0) {
        return dead ? platform::TranslatedKey{{}, deadState(keyCode, shift)}
                    : platform::TranslatedKey{text, 0};
    }
    const auto [deadCode, deadShift] = fromDeadState(deadKeyState);
    const auto deadKey = keys.find(deadCode);
    if (deadKey == keys.end()) {
        return {text, 0};
    }
    const std::string accent = deadShift ? deadKey->second.shifted : deadKey->second.plain;
    if (deadCode == keyCode && deadShift == shift) {
        return {accent, 0};
    }
    const auto& compositions = layout->second.compositions;
    if (const auto composed = compositions.find(accent + text); composed != compositions.end()) {
        return {composed->second, 0};
    }
    return {text == " " ? accent : accent + text, 0};
}

platform::PhysicalKeyboard FakeKeyTranslator::physicalKeyboard(std::uint32_t type) {
    const auto it = kinds_.find(type);
    return it != kinds_.end() ? it->second : platform::PhysicalKeyboard::iso;
}

void FakeKeyTranslator::setPhysicalKeyboard(platform::PhysicalKeyboard kind) {
    kinds_[keyboardType_] = kind;
}

void FakeKeyTranslator::setKeyboard(std::uint32_t type, platform::PhysicalKeyboard kind) {
    keyboardType_ = type;
    kinds_[type] = kind;
}

FakeLayout FakeKeyTranslator::us() {
    return fromRows(usRows);
}

FakeLayout FakeKeyTranslator::ru() {
    return fromRows(ruRows);
}

FakeLayout FakeKeyTranslator::ruPhonetic() {
    return fromRows(ruPhoneticRows);
}

FakeLayout FakeKeyTranslator::de() {
    FakeLayout layout = fromRows(deRows);
    layout.keys[24].plainDead = true;
    layout.keys[24].shiftedDead = true;
    layout.keys[50].plainDead = true;
    layout.compositions = {{"^a", "â"}, {"^e", "ê"}, {"^o", "ô"}, {"´a", "á"},
                           {"´e", "é"}, {"`a", "à"}, {"`e", "è"}};
    return layout;
}

FakeLayout FakeKeyTranslator::gr() {
    FakeLayout layout = fromRows(grRows);
    layout.keys[41].plainDead = true;
    layout.keys[41].shiftedDead = true;
    layout.compositions = {{"΄α", "ά"}, {"΄ε", "έ"}, {"΄ο", "ό"}, {"¨ι", "ϊ"}};
    return layout;
}

FakeLayout FakeKeyTranslator::ua() {
    return fromRows(uaRows);
}

} // namespace qz::fakes
