/*
 * Translates key presses by table: each layout is written as rows parallel to tableKeys, and
 * fromRows() turns them into a map that tests can edit. translate() finds the layout and the key,
 * and returns a dead key as a number that the caller passes back with the next press, so the
 * translator itself remembers no pending accent. The German and Greek builders add dead flags and
 * compositions on top of their tables.
 */
#include "fakes/FakeKeyTranslator.h"

#include <array>
#include <utility>

namespace qz::fakes {
namespace {

// The keys the tables below describe, in their order: keyboard row by keyboard row.
// clang-format off
constexpr std::array<platform::KeyCode, 51> tableKeys = {
    KEY_GRAVE, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0, KEY_MINUS,
    KEY_EQUAL,
    KEY_TAB, KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_LEFTBRACE,
    KEY_RIGHTBRACE, KEY_BACKSLASH,
    KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L, KEY_SEMICOLON, KEY_APOSTROPHE,
    KEY_ENTER,
    KEY_102ND, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M, KEY_COMMA, KEY_DOT, KEY_SLASH,
    KEY_SPACE};
// clang-format on
using Rows = std::array<std::pair<const char*, const char*>, tableKeys.size()>;

// The position of a pair alone decides its key, so inserting or moving one shifts its neighbours
// onto other keys. Each table must fill all 51 pairs: a missing one would hold null pointers,
// which the loop dereferences.
FakeLayout fromRows(const Rows& rows) {
    FakeLayout layout;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [plain, shifted] = rows[i];
        // A key stays in the map if at least one of its two sides has text.
        if (*plain != '\0' || *shifted != '\0') {
            layout.keys[tableKeys[i]] = FakeKey{plain, shifted};
        }
    }
    return layout;
}

// Dead-key states name the key and Shift that started them; 0 means none.
std::uint32_t deadState(platform::KeyCode code, bool shift) {
    // Adding 1 keeps a state from ever being 0, and Shift decides between two neighbouring
    // numbers: key code 13 gives 27 plain and 28 with Shift.
    return 1 + code * 2u + (shift ? 1u : 0u);
}

// Reverses deadState(): 28 becomes 27, whose half is 13 and whose remainder is 1, so code 13 with
// Shift. The state must not be 0, as the unsigned subtraction would wrap around.
std::pair<platform::KeyCode, bool> fromDeadState(std::uint32_t state) {
    return {static_cast<platform::KeyCode>((state - 1) / 2), ((state - 1) % 2) == 1};
}

// clang-format off
const Rows usRows = {{
    {"`", "~"}, {"1", "!"}, {"2", "@"}, {"3", "#"}, {"4", "$"}, {"5", "%"}, {"6", "^"},
    {"7", "&"}, {"8", "*"}, {"9", "("}, {"0", ")"}, {"-", "_"}, {"=", "+"},
    {"\t", "\t"}, {"q", "Q"}, {"w", "W"}, {"e", "E"}, {"r", "R"}, {"t", "T"}, {"y", "Y"},
    {"u", "U"}, {"i", "I"}, {"o", "O"}, {"p", "P"}, {"[", "{"}, {"]", "}"}, {"\\", "|"},
    {"a", "A"}, {"s", "S"}, {"d", "D"}, {"f", "F"}, {"g", "G"}, {"h", "H"},
    {"j", "J"}, {"k", "K"}, {"l", "L"}, {";", ":"}, {"'", "\""}, {"\r", "\r"},
    {"<", ">"}, {"z", "Z"}, {"x", "X"}, {"c", "C"}, {"v", "V"}, {"b", "B"},
    {"n", "N"}, {"m", "M"}, {",", "<"}, {".", ">"}, {"/", "?"},
    {" ", " "},
}};

const Rows ruRows = {{
    {"ё", "Ё"}, {"1", "!"}, {"2", "\""}, {"3", "№"}, {"4", ";"}, {"5", "%"}, {"6", ":"},
    {"7", "?"}, {"8", "*"}, {"9", "("}, {"0", ")"}, {"-", "_"}, {"=", "+"},
    {"\t", "\t"}, {"й", "Й"}, {"ц", "Ц"}, {"у", "У"}, {"к", "К"}, {"е", "Е"}, {"н", "Н"},
    {"г", "Г"}, {"ш", "Ш"}, {"щ", "Щ"}, {"з", "З"}, {"х", "Х"}, {"ъ", "Ъ"}, {"\\", "/"},
    {"ф", "Ф"}, {"ы", "Ы"}, {"в", "В"}, {"а", "А"}, {"п", "П"}, {"р", "Р"},
    {"о", "О"}, {"л", "Л"}, {"д", "Д"}, {"ж", "Ж"}, {"э", "Э"}, {"\r", "\r"},
    {"/", "|"}, {"я", "Я"}, {"ч", "Ч"}, {"с", "С"}, {"м", "М"}, {"и", "И"},
    {"т", "Т"}, {"ь", "Ь"}, {"б", "Б"}, {"ю", "Ю"}, {".", ","},
    {" ", " "},
}};

// The shifted digits follow the US table, not the Russian one, and KEY_EQUAL types a letter, so
// this layout has no key for = or +.
const Rows ruPhoneticRows = {{
    {"ё", "Ё"}, {"1", "!"}, {"2", "@"}, {"3", "#"}, {"4", "$"}, {"5", "%"}, {"6", "^"},
    {"7", "&"}, {"8", "*"}, {"9", "("}, {"0", ")"}, {"-", "_"}, {"ч", "Ч"},
    {"\t", "\t"}, {"я", "Я"}, {"ш", "Ш"}, {"е", "Е"}, {"р", "Р"}, {"т", "Т"}, {"ы", "Ы"},
    {"у", "У"}, {"и", "И"}, {"о", "О"}, {"п", "П"}, {"ю", "Ю"}, {"щ", "Щ"}, {"э", "Э"},
    {"а", "А"}, {"с", "С"}, {"д", "Д"}, {"ф", "Ф"}, {"г", "Г"}, {"х", "Х"},
    {"й", "Й"}, {"к", "К"}, {"л", "Л"}, {"ж", "Ж"}, {"'", "\""}, {"\r", "\r"},
    {"<", ">"}, {"з", "З"}, {"ь", "Ь"}, {"ц", "Ц"}, {"в", "В"}, {"б", "Б"},
    {"н", "Н"}, {"м", "М"}, {",", "<"}, {".", ">"}, {"/", "?"},
    {" ", " "},
}};

// KEY_Y and KEY_Z trade letters compared with the US table. Dead keys are listed here with their
// accent as ordinary text; de() marks them dead.
const Rows deRows = {{
    {"^", "°"}, {"1", "!"}, {"2", "\""}, {"3", "§"}, {"4", "$"}, {"5", "%"}, {"6", "&"},
    {"7", "/"}, {"8", "("}, {"9", ")"}, {"0", "="}, {"ß", "?"}, {"´", "`"},
    {"\t", "\t"}, {"q", "Q"}, {"w", "W"}, {"e", "E"}, {"r", "R"}, {"t", "T"}, {"z", "Z"},
    {"u", "U"}, {"i", "I"}, {"o", "O"}, {"p", "P"}, {"ü", "Ü"}, {"+", "*"}, {"#", "'"},
    {"a", "A"}, {"s", "S"}, {"d", "D"}, {"f", "F"}, {"g", "G"}, {"h", "H"},
    {"j", "J"}, {"k", "K"}, {"l", "L"}, {"ö", "Ö"}, {"ä", "Ä"}, {"\r", "\r"},
    {"<", ">"}, {"y", "Y"}, {"x", "X"}, {"c", "C"}, {"v", "V"}, {"b", "B"},
    {"n", "N"}, {"m", "M"}, {",", ";"}, {".", ":"}, {"-", "_"},
    {" ", " "},
}};

// KEY_W and KEY_S share the capital Σ, so a shifted text does not always identify one key.
const Rows grRows = {{
    {"`", "~"}, {"1", "!"}, {"2", "@"}, {"3", "#"}, {"4", "$"}, {"5", "%"}, {"6", "^"},
    {"7", "&"}, {"8", "*"}, {"9", "("}, {"0", ")"}, {"-", "_"}, {"=", "+"},
    {"\t", "\t"}, {";", ":"}, {"ς", "Σ"}, {"ε", "Ε"}, {"ρ", "Ρ"}, {"τ", "Τ"}, {"υ", "Υ"},
    {"θ", "Θ"}, {"ι", "Ι"}, {"ο", "Ο"}, {"π", "Π"}, {"[", "{"}, {"]", "}"}, {"\\", "|"},
    {"α", "Α"}, {"σ", "Σ"}, {"δ", "Δ"}, {"φ", "Φ"}, {"γ", "Γ"}, {"η", "Η"},
    {"ξ", "Ξ"}, {"κ", "Κ"}, {"λ", "Λ"}, {"΄", "¨"}, {"'", "\""}, {"\r", "\r"},
    {"<", ">"}, {"ζ", "Ζ"}, {"χ", "Χ"}, {"ψ", "Ψ"}, {"ω", "Ω"}, {"β", "Β"},
    {"ν", "Ν"}, {"μ", "Μ"}, {",", "<"}, {".", ">"}, {"/", "?"},
    {" ", " "},
}};

// Differs from the Russian table at five keys: KEY_GRAVE, KEY_RIGHTBRACE, KEY_BACKSLASH, KEY_S and
// KEY_APOSTROPHE.
const Rows uaRows = {{
    {"'", "₴"}, {"1", "!"}, {"2", "\""}, {"3", "№"}, {"4", ";"}, {"5", "%"}, {"6", ":"},
    {"7", "?"}, {"8", "*"}, {"9", "("}, {"0", ")"}, {"-", "_"}, {"=", "+"},
    {"\t", "\t"}, {"й", "Й"}, {"ц", "Ц"}, {"у", "У"}, {"к", "К"}, {"е", "Е"}, {"н", "Н"},
    {"г", "Г"}, {"ш", "Ш"}, {"щ", "Щ"}, {"з", "З"}, {"х", "Х"}, {"ї", "Ї"}, {"ґ", "Ґ"},
    {"ф", "Ф"}, {"і", "І"}, {"в", "В"}, {"а", "А"}, {"п", "П"}, {"р", "Р"},
    {"о", "О"}, {"л", "Л"}, {"д", "Д"}, {"ж", "Ж"}, {"є", "Є"}, {"\r", "\r"},
    {"/", "|"}, {"я", "Я"}, {"ч", "Ч"}, {"с", "С"}, {"м", "М"}, {"и", "И"},
    {"т", "Т"}, {"ь", "Ь"}, {"б", "Б"}, {"ю", "Ю"}, {".", ","},
    {" ", " "},
}};
// clang-format on

} // namespace

// These ids must equal those in FakeInputSources, since translate() returns a default result for
// an id it does not find.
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
    // A key that the layout lacks has empty text and is not dead.
    const std::string text =
        key == keys.end() ? std::string() : (shift ? key->second.shifted : key->second.plain);
    const bool dead =
        key != keys.end() && (shift ? key->second.shiftedDead : key->second.plainDead);
    // With no accent pending, a dead key returns only its state: on the German layout KEY_EQUAL
    // types nothing and hands back a number that stands for ´.
    if (deadKeyState == 0) {
        return dead ? platform::TranslatedKey{{}, deadState(keyCode, shift)}
                    : platform::TranslatedKey{text, 0};
    }
    // From here each path returns state 0, so an accent lasts for one press, even if that press is
    // another dead key: German ^ then ´ types both characters. The accent is read from the layout
    // given now, so after a layout switch it is whatever the same key types there.
    const auto [deadCode, deadShift] = fromDeadState(deadKeyState);
    const auto deadKey = keys.find(deadCode);
    if (deadKey == keys.end()) {
        return {text, 0};
    }
    const std::string accent = deadShift ? deadKey->second.shifted : deadKey->second.plain;
    // Pressing the same dead key twice types its accent once. This has to come before the lookup
    // and the fallback below, which would otherwise type it twice.
    if (deadCode == keyCode && deadShift == shift) {
        return {accent, 0};
    }
    const auto& compositions = layout->second.compositions;
    // German ´ then e looks up ´e and gives é, while ´ then E has no entry and falls through to
    // the two characters ´E.
    if (const auto composed = compositions.find(accent + text); composed != compositions.end()) {
        return {composed->second, 0};
    }
    // Space gives the bare accent without a blank after it.
    return {text == " " ? accent : accent + text, 0};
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

// KEY_GRAVE is dead only without Shift, so ° is typed at once. The accents in the compositions
// must match the text in deRows exactly, because translate() joins that text with the next key's
// to form the lookup key.
FakeLayout FakeKeyTranslator::de() {
    FakeLayout layout = fromRows(deRows);
    layout.keys[KEY_EQUAL].plainDead = true;
    layout.keys[KEY_EQUAL].shiftedDead = true;
    layout.keys[KEY_GRAVE].plainDead = true;
    layout.compositions = {{"^a", "â"}, {"^e", "ê"}, {"^o", "ô"}, {"´a", "á"},
                           {"´e", "é"}, {"`a", "à"}, {"`e", "è"}};
    return layout;
}

// Both sides of KEY_SEMICOLON are dead: plain ΄ then α gives ά, shifted ¨ then ι gives ϊ. The
// Greek ΄ is a different character from the German ´, so the two are not interchangeable in the
// compositions.
FakeLayout FakeKeyTranslator::gr() {
    FakeLayout layout = fromRows(grRows);
    layout.keys[KEY_SEMICOLON].plainDead = true;
    layout.keys[KEY_SEMICOLON].shiftedDead = true;
    layout.compositions = {{"΄α", "ά"}, {"΄ε", "έ"}, {"΄ο", "ό"}, {"¨ι", "ϊ"}};
    return layout;
}

FakeLayout FakeKeyTranslator::ua() {
    return fromRows(uaRows);
}

} // namespace qz::fakes
