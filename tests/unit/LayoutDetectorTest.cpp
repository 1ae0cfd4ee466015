#include "detection/LayoutDetector.h"

#include "detection/Keymap.h"
#include "detection/LayoutData.h"
#include "text/UnicodeText.h"

#include <gtest/gtest.h>

using namespace qz::detection;

namespace {

// Dictionaries holding everyday words and none of the wrong-layout strings,
// with just enough trigrams to exercise the plausibility rules.
const LayoutData& fixtureData() {
    static const LayoutData data(
        TrigramTable{{" ко", -3}, {"кош", -4}, {"ошк", -4}, {"шка", -3}, {"ка ", -3}},
        TrigramTable{{" he", -3},
                     {"hel", -4},
                     {"ell", -4},
                     {"llo", -3},
                     {"lo ", -3},
                     {" zx", -3},
                     {"zxq", -3},
                     {"xqv", -3},
                     {"qv ", -3}},
        WordSet{"привет", "ты",  "то",  "мир", "как",  "рук",    "если",
                "дом",    "пою", "где", "шт",  "ру",   "гадюка", "люка",
                "будем",  "эти", "юг",  "ну",  "руку", "мою",    "мы"},
        WordSet{"hello", "pass", "her", "world", "i", "a", "dog", "house", "is", "on", "so", "in",
                "raid", "lvm", "plan", "here", "vj", "oh", "ext"});
    return data;
}

SwapDecision toCyrillic() {
    return SwapDecision::convert(true);
}
SwapDecision toLatin() {
    return SwapDecision::convert(false);
}
SwapDecision keep() {
    return SwapDecision::keep();
}

struct DecisionCase {
    const char* word;
    std::optional<const char*> prev;
    std::optional<const char*> earlier;
    bool afterCaretJump;
    SwapDecision expected;
};

std::ostream& operator<<(std::ostream& os, const DecisionCase& c) {
    return os << c.word << " (prev " << c.prev.value_or("-") << ")";
}

class Decide : public testing::TestWithParam<DecisionCase> {};

TEST_P(Decide, Cascade) {
    const auto& c = GetParam();
    DecisionInput input{.word = c.word,
                        .prev = c.prev ? std::optional<std::string_view>(*c.prev) : std::nullopt,
                        .earlier =
                            c.earlier ? std::optional<std::string_view>(*c.earlier) : std::nullopt,
                        .afterCaretJump = c.afterCaretJump};
    EXPECT_EQ(LayoutDetector::decide(fixtureData(), input), c.expected);
}

const auto none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Examples, Decide,
    testing::Values(DecisionCase{"ghbdtn", none, none, false, toCyrillic()},
                    DecisionCase{"руддщ", none, none, false, toLatin()},
                    DecisionCase{"hello", none, none, false, keep()},
                    DecisionCase{"ghbdtn!", none, none, false, toCyrillic()},
                    DecisionCase{"реез", none, none, false, toLatin()},
                    DecisionCase{"http", none, none, false, keep()},
                    DecisionCase{"getValue", "hello", none, false, keep()},
                    DecisionCase{":D", "привет", none, false, keep()},
                    DecisionCase{"my_var", none, none, false, keep()},
                    DecisionCase{"ок", "hello", none, false, keep()},
                    DecisionCase{"wi-fi", "привет", none, false, keep()},
                    DecisionCase{"цш-аш", "hello", none, false, toLatin()},
                    DecisionCase{"f", "привет", none, false, toCyrillic()},
                    DecisionCase{"c", "витамин", none, false, keep()},
                    DecisionCase{"c", "vitamin", none, false, keep()},
                    DecisionCase{"ш", "hello", none, false, toLatin()},
                    DecisionCase{"ш", "5", none, false, keep()},
                    DecisionCase{"ш", "привет", none, false, keep()},
                    DecisionCase{"f", none, none, true, keep()},
                    DecisionCase{"ns", "привет", none, false, toCyrillic()},
                    DecisionCase{"ns", "hello", none, false, keep()},
                    DecisionCase{"nj", "API,", "если", false, toCyrillic()},
                    DecisionCase{"nj", "Api,", "если", false, keep()},
                    DecisionCase{"Ghbdtn", "hello", none, false, keep()},
                    DecisionCase{"Ghbdtn", none, none, false, toCyrillic()},
                    DecisionCase{"приииивет", "hello", none, false, keep()},
                    DecisionCase{"3,14", "hello", none, false, keep()},
                    DecisionCase{"ЗФЫЫ", none, none, false, toLatin()},
                    DecisionCase{"ГКЧП", none, none, false, keep()},
                    DecisionCase{"", "hello", none, false, keep()},
                    // A single Latin letter standing for a Russian one-letter word.
                    DecisionCase{"f", none, none, false, toCyrillic()},
                    DecisionCase{"c", "hello", none, false, toCyrillic()},
                    // Technical tokens typed on the Cyrillic layout, unless the caret jumped.
                    DecisionCase{"ече", none, none, false, toLatin()},
                    DecisionCase{"ече", none, none, true, keep()},
                    // A valid source stays, whatever its reading and context.
                    DecisionCase{"her", "привет", none, false, keep()},
                    DecisionCase{"рук", "hello", none, false, keep()},
                    // Two-letter words: a valid Russian word reading as a common English one
                    // converts after English, except for "he".
                    DecisionCase{"шт", "hello", none, false, toLatin()},
                    DecisionCase{"шт", "привет", none, false, keep()},
                    DecisionCase{"ру", "hello", none, false, keep()},
                    DecisionCase{"ыщ", "hello", none, false, toLatin()},
                    DecisionCase{"ты", "hello", none, false, keep()},
                    // Hyphenated compounds settled by their pieces.
                    DecisionCase{"rfr-nj", "привет", none, false, toCyrillic()},
                    DecisionCase{"как-то", "hello", none, false, keep()},
                    DecisionCase{"-rfr-nj", none, none, false, keep()},
                    DecisionCase{"rfr-n", none, none, false, keep()},
                    DecisionCase{"ult-nj", none, none, false, toCyrillic()}, // где-то
                    // A Cyrillic word ending in the key of "." is decided without it.
                    DecisionCase{"руддщю", none, none, false, toLatin()},
                    DecisionCase{"ю", none, none, false, keep()},
                    DecisionCase{"пою", "hello", none, false, keep()},
                    // Numbers: digits at the edges are set aside, inside they keep the word.
                    DecisionCase{"2024ghbdtn", none, none, false, toCyrillic()},
                    DecisionCase{"gh2bdtn", none, none, false, keep()},
                    DecisionCase{"1gh", none, none, false, keep()},
                    // Mixed scripts and bare symbol keys.
                    DecisionCase{"приvet", none, none, false, keep()},
                    DecisionCase{"[]", none, none, false, keep()},
                    // Plausibility: the Russian reading looks Russian, the source nothing.
                    DecisionCase{"rjirf", none, none, false, toCyrillic()},
                    DecisionCase{"zxqv", none, none, false, keep()},
                    DecisionCase{"ghbdtnnnn", none, none, false, toCyrillic()},
                    // Capitals: an abbreviation unless its spelling cannot be Russian.
                    DecisionCase{"ЯЧЙМ", none, none, false, keep()},
                    DecisionCase{"ячйм", none, none, false, toLatin()},
                    DecisionCase{"ЬЧЙМ", none, none, false, toLatin()}));

} // namespace

TEST(DecideContext, CapitalisedWordsAtSentenceAndLineStartsAreFirstWords) {
    struct Case {
        const char* word;
        const char* prev;
        bool atLineStart;
        SwapDecision expected;
    };
    const Case cases[] = {
        {"Ghbdtn", "hello", false, keep()}, // a name inside a sentence
        {"Ghbdtn", "hello.", false, toCyrillic()},
        {"Ghbdtn", "hello!", false, toCyrillic()},
        {"Ghbdtn", "hello?", false, toCyrillic()},
        {"Ghbdtn", "hello\u2026", false, toCyrillic()},
        {"Ghbdtn", "hello,", false, keep()},
        {"Ghbdtn", "\u00ABhello!\u00BB", false, toCyrillic()},
        {"Ghbdtn", "(hello.)", false, toCyrillic()},
        {"Ghbdtn", "(hello)", false, keep()},
        // After a heading or label in capitals a new title starts.
        {"Ghbdtn", "NOTE", false, toCyrillic()},
        {"Ghbdtn", "NOTE:", false, toCyrillic()},
        {"Ghbdtn", "hello", true, toCyrillic()},
        {"Руддщ", "мир.", false, toLatin()},
        // Russian text quotes English names in Latin letters: a Cyrillic
        // capitalised word that reads as a known English word is no name.
        {"Руддщ", "мир", false, toLatin()},
        {"Ячйм", "мир", false, keep()},
        // A word typed on the wrong layout ends a sentence with the key of ".".
        {"Ghbdtn", "vbh/", false, toCyrillic()},
        {"Руддщ", "цщкдвю", false, toLatin()},
        // A known word keeps its last letter as a letter.
        {"Ячйм", "пою", false, keep()},
        {"Ячйм", "цщкдвю", false, toLatin()},
        // Among words of the other script a capitalised word is judged as any
        // word: by the dictionaries and the letter statistics.
        {"Ghbdtn", "мир", false, toCyrillic()},
        {"Руддщ", "world", false, toLatin()},
        {"Rjirf", "мир", false, toCyrillic()},
        {"Ghbdtnbr", "мир", false, keep()},
        // A section number ends its heading's sentence on either layout.
        {"Ghbdtn", "6/6/", false, toCyrillic()},
        {"Ghbdtn", "6,6", false, keep()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            LayoutDetector::decide(fixtureData(),
                                   {.word = c.word, .prev = c.prev, .atLineStart = c.atLineStart}),
            c.expected)
            << c.word << " after " << c.prev << (c.atLineStart ? " at a line start" : "");
    }
}

TEST(DecideContext, CapitalsAmongWordsOfTheOtherScript) {
    // Russian letters of "ракшас" and "лич" read a little or much more likely
    // than the Latin keys typed for them; "чут" only a little.
    static const LayoutData data(TrigramTable{{" ра", -3},
                                              {"рак", -4},
                                              {"акш", -5},
                                              {"кша", -5},
                                              {"шас", -5},
                                              {"ас ", -3},
                                              {" ли", -3},
                                              {"лич", -4},
                                              {"ич ", -3},
                                              {" чу", -5},
                                              {"чут", -6},
                                              {"ут ", -4}},
                                 TrigramTable{{" hf", -4},
                                              {"hfr", -5},
                                              {"fri", -4},
                                              {"rif", -5},
                                              {"ifc", -5},
                                              {"fc ", -4},
                                              {" xe", -6},
                                              {"xen", -6},
                                              {"en ", -4.5}},
                                 WordSet{"мир"}, WordSet{"world", "hfrifcs"});
    struct Case {
        const char* word;
        const char* prev;
        SwapDecision expected;
    };
    const Case cases[] = {
        {"Hfrifc", "мир", toCyrillic()},
        {"Kbx", "мир", toCyrillic()},
        {"Xen", "мир", keep()}, // three letters need a clear lead
        {"Xen,", "мир", keep()},
        {"Hfrifcs", "мир", keep()},  // an English word
        {"Hfrifc", "world", keep()}, // a name inside a Latin sentence
        {"hfrifc", "мир", keep()},   // lower case needs the full margin
        // Shift+' types Э: a name may start with that key.
        {"\"kbx", "мир", toCyrillic()},
        {"\"kbx", "world", keep()},
        {"\"hfrifcs", "мир", keep()},
        {"LVM.", "мир", keep()}, // capitals: the dot key's ю makes no name
        // A one-letter word inside a Russian sentence is lower case: a capital is a label.
        {"B", "мир", keep()},
        {"b", "мир", toCyrillic()},
        {"B", "мир.", toCyrillic()},
        {"B", "МИР", toCyrillic()},
        // Shift+, types Б: capitals beside it are a Russian abbreviation; a Latin
        // one stands beside a colon (Shift+; types Ж).
        {"U<", "мир", toCyrillic()},
        {"VG:", "мир", keep()},
    };
    auto table = std::make_shared<CharMap>(Keymap::enToRu());
    (*table)["\""] = "Э";
    (*table)["<"] = "Б";
    (*table)[":"] = "Ж";
    Keymap::setLiveTableProvider(
        [table](bool toCyr) { return toCyr ? LiveTable(table) : nullptr; });
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutDetector::decide(data, {.word = c.word, .prev = c.prev}), c.expected)
            << c.word << " after " << c.prev;
    }
    Keymap::setLiveTableProvider({});
}

TEST(DecideShapes, AddressesOptionsAbbreviationsAndCapitals) {
    struct Case {
        const char* word;
        const char* prev; // empty: none
        SwapDecision expected;
    };
    const Case cases[] = {
        // A domain suffix inside a word, or one that reads as a known word, is no
        // address ("ufl.rf" is the keys of "гадюка").
        {"ufl.rf", "", toCyrillic()},
        {"k.rf", "", toCyrillic()},
        {"ghbdtn.rf", "", keep()},
        {"ghbdtn.com", "", keep()},
        // Command-line options stay; the bare letter is a Russian word.
        {"-e", "hello", keep()},
        {"(-R)", "hello", keep()},
        {"e", "", toCyrillic()},
        // Letters separated by dots are an abbreviation of their own language.
        {"e.g.", "hello", keep()},
        {"U.N.", "hello", keep()},
        {"т.е.", "hello", keep()},
        // A single capital after a word of its own script is a label; after
        // the other script or at a sentence start it is judged as a letter.
        {"B", "hello", keep()},
        {"B", "hello.", toCyrillic()},
        {"b", "hello", toCyrillic()},
        // Capitals reading as an English term: in Latin context, or when no
        // Russian abbreviation is spelt so (ь, ъ, ы are no initials).
        {"КФШВ", "hello", toLatin()},
        {"ДМЬ", "и", toLatin()},
        {"ДМЬ", "hello", toLatin()},
        {"ГКЧП", "hello", keep()},
        {"СССР", "и", keep()},
        // Latin capitals are an acronym, whatever their letters look like, and
        // short ones among Latin words even when they read as a Russian word.
        {"RJIRF", "", keep()},
        {"rjirf", "", toCyrillic()},
        {"VBH", "hello", keep()},
        {"VBH", "привет", toCyrillic()},
        {"VBH", "", toCyrillic()},
        // File names and format specifiers; a Russian word starting with "ю".
        {".dsc", "hello", keep()},
        {"*.dsc", "hello", keep()},
        {".u", "", toCyrillic()},
        {"%c", "hello", keep()},
        // Dots after a Latin word are an ellipsis.
        {"I...", "", keep()},
        {"ghbdtn...", "", toCyrillic()},
        // Keys typed on the Cyrillic layout: б ю ж after a closing bracket
        // are punctuation, a leading "." is the "/" of a path, and "." or "/"
        // may join English words into a file name.
        {"руддщ)ю", "hello", toLatin()},
        {"руддщ)", "hello", toLatin()},
        {".уес.ьвфвь", "hello", toLatin()},
        {".рф", "", keep()},
        {"руддщюцщкдв", "", toLatin()},
        {"руддщ.цщкдв", "", toLatin()},
        {"руддщюеуые", "", keep()},
        {"руддщ-цщкдвб", "", toLatin()},
        // A known Russian word of four letters or more among Latin words reads
        // as the English word it also is; shorter ones stay.
        {"руку", "hello", toLatin()},
        {"руку", "привет", keep()},
        {"рук", "hello", keep()},
        // A Latin word before a dot among Russian words may be a Russian word
        // ending in the key of ".".
        {"vj.", "привет", toCyrillic()},
        {"vj.", "hello", keep()},
        // Hyphenated words none of whose pieces is known as typed: the letter statistics.
        {"rjirf-ghbdtn", "", toCyrillic()},
        {"zxqv-ghbdtn", "", keep()},
        {"rjirf-rjirf", "", toCyrillic()},
        // Short Cyrillic capitals among Latin words whose reading looks English.
        {"ЯЧЙМ", "hello", toLatin()},
        {"ЯЧЙМ", "привет", keep()},
        // A number typed with the "." key of the Latin layout.
        {"9ю3ю2ю", "", toLatin()},
        {"1ю", "hello", toLatin()},
        {"ю5", "", keep()},
        {"5б", "", keep()},
        // Among Latin words a short unknown Cyrillic word reading English converts.
        {"Щр", "hello.", toLatin()},
        {"щр", "", keep()},
        {"щр", "привет", keep()},
        // Short capitals no Russian abbreviation is spelt with; long ones may be words.
        {"ЫЫД", "", toLatin()},
        {"ГНОМЬИ", "", keep()},
        // Options and identifiers typed on the other layout.
        {"--руддщ", "", toLatin()},
        {"дм_руддщ", "", toLatin()},
        {"--hello", "", keep()},
        {"--мир", "", keep()},
        {"--ghbdtn", "", toCyrillic()},
        // An e-mail address typed on the Cyrillic layout, where "@" is '"'.
        {"руддщ\"цщкдвюсщь", "", toLatin()},
        {"привет\"мир", "", keep()},
        // Russian abbreviations typed on the Latin layout ("т.д.").
        {"n/l/", "hello", toCyrillic()},
        {"n/a", "hello", keep()},
        // Home paths, file patterns and web addresses typed on the Cyrillic layout.
        {"Ё.руддщ", "", toLatin()},
        {"*юруддщ", "", toLatin()},
        {"руддщюсщь", "", toLatin()},
        {"руддщюкф", "", keep()},
        // Letters with digits among Latin words.
        {"уче3", "hello", toLatin()},
        {"уче3", "привет", keep()},
        // A Latin term and a Russian word, each typed on the other layout.
        {"КФШВ-vbh", "", toCyrillic()},
        {"vbh-КФШВ", "", toLatin()},
        {"RAID-мир", "", keep()},
        {"КФШВ-мир", "", keep()},
        // "ye" is English among English words.
        {"ye", "hello", keep()},
        {"ye", "привет", toCyrillic()},
    };
    for (const auto& c : cases) {
        DecisionInput input{.word = c.word};
        if (*c.prev != '\0') {
            input.prev = c.prev;
        }
        EXPECT_EQ(LayoutDetector::decide(fixtureData(), input), c.expected)
            << c.word << " after " << c.prev;
    }
}

TEST(DecideContext, ADashOrNumberBetweenWordsLeavesTheContextToTheWordBeforeIt) {
    const auto decide = [](const char* word, const char* prev, const char* earlier) {
        return LayoutDetector::decide(fixtureData(),
                                      {.word = word, .prev = prev, .earlier = earlier});
    };
    EXPECT_EQ(decide("Ghbdtn", "-", "мир"), toCyrillic());
    EXPECT_EQ(decide("Ghbdtn", "-", "hello"), keep());
    EXPECT_EQ(decide("Ghbdtn", "5", "мир"), keep());
}

TEST(DecideExceptions, UserExceptionsKeepTheWordInEveryForm) {
    const StringSet ignored{"ghbdtn"};
    for (const char* word : {"ghbdtn", "Ghbdtn", "(ghbdtn)!", "GHBDTN"}) {
        EXPECT_EQ(
            LayoutDetector::decide(fixtureData(), {.word = word, .ignoredExceptions = ignored}),
            keep())
            << word;
    }
}

TEST(DecideExceptions, ForcedExceptions) {
    const auto decide = [](const char* word, const StringSet& forced) {
        return LayoutDetector::decide(fixtureData(), {.word = word, .forcedExceptions = forced});
    };
    // The reading is forced: convert where the statistics alone would keep.
    EXPECT_EQ(decide("ьмак", {}), keep());
    EXPECT_EQ(decide("ьмак", StringSet{"mvfr"}), toLatin());
    // The word itself is forced: keep where the statistics alone would convert.
    EXPECT_EQ(decide("rjirf", {}), toCyrillic());
    EXPECT_EQ(decide("rjirf", StringSet{"rjirf"}), keep());
}

TEST(DecideExceptions, ShiftedKeysOfLettersOnTheInstalledLayout) {
    // Shift+, Shift+' and Shift+; type Б, Э and Ж on the Cyrillic layout.
    auto table = std::make_shared<CharMap>(Keymap::enToRu());
    (*table)["<"] = "Б";
    (*table)["\""] = "Э";
    (*table)[":"] = "Ж";
    Keymap::setLiveTableProvider(
        [table](bool toCyr) { return toCyr ? LiveTable(table) : nullptr; });
    const auto decide = [](const char* word) {
        return LayoutDetector::decide(fixtureData(), {.word = word, .prev = "hello."});
    };
    EXPECT_EQ(decide("<eltv"), toCyrillic()); // Будем
    EXPECT_EQ(decide("\"nb"), toCyrillic());  // Эти
    EXPECT_EQ(decide("\"hello\""), keep());   // quoted
    EXPECT_EQ(decide("hello:"), keep());
    EXPECT_EQ(decide("<VBH"), keep()); // "бмир" is no word
    Keymap::setLiveTableProvider({});
    EXPECT_EQ(decide("<eltv"), keep()); // "удем" without the live table
}

TEST(DecideExceptions, LiveTableChangesTheReading) {
    // A table of the installed layout that reads these keys differently.
    auto table = std::make_shared<CharMap>(CharMap{{"d", "д"}, {"j", "о"}, {"v", "м"}});
    Keymap::setLiveTableProvider(
        [table](bool toCyr) { return toCyr ? LiveTable(table) : nullptr; });
    EXPECT_EQ(LayoutDetector::decide(fixtureData(), {.word = "djv"}), toCyrillic()); // дом
    Keymap::setLiveTableProvider({});
    EXPECT_EQ(LayoutDetector::decide(fixtureData(), {.word = "djv"}), keep()); // вом
}

// Keys of quotes, brackets and a label's colon at a word's edges, and short
// words among words already converted, with the shifted keys of the installed layouts.
TEST(DecideContext, QuoteKeysLabelsAndShortWordsAmongConvertedOnes) {
    static const LayoutData data(
        TrigramTable{}, TrigramTable{},
        WordSet{"эти", "эру", "эфы", "ею", "шею", "афк", "из", "ты", "привет", "об", "ха", "хм"},
        WordSet{"hello", "world", "house", "he", "as", "it", "far", "i", "a", "user"});
    auto toRu = std::make_shared<CharMap>(Keymap::enToRu());
    auto toEn = std::make_shared<CharMap>(Keymap::ruToEn());
    for (const auto& [latin, cyrillic] :
         {std::pair{"\"", "Э"}, {"<", "Б"}, {":", "Ж"}, {"{", "Х"}, {">", "Ю"}}) {
        (*toRu)[latin] = cyrillic;
        (*toEn)[cyrillic] = latin;
    }
    (*toRu)["@"] = "\"";
    Keymap::setLiveTableProvider(
        [toRu, toEn](bool toCyr) { return toCyr ? LiveTable(toRu) : LiveTable(toEn); });
    struct Case {
        const char* word;
        std::optional<const char*> prev;
        std::optional<const char*> earlier;
        SwapDecision expected;
    };
    const Case cases[] = {
        // Opening and closing quotes typed on the Cyrillic layout.
        {"ЭРуддщ", none, none, toLatin()},     // "Hello
        {"ЭШ", none, none, toLatin()},         // "I
        {"(ЭШ", "hello", none, toLatin()},     // ("I
        {"руддщюЭ", "hello", none, toLatin()}, // hello."
        {"эрщгыу", none, none, toLatin()},     // 'house
        {"Эти", none, none, keep()},           // a Russian word starting with that key
        {"ЭТИ", none, none, keep()},           // and in capitals
        {"эльфы", none, none, keep()},         // unknown, but its rest is no English word
        // Opening quotes typed on the Latin layout: an English word stays quoted.
        {"\"He", none, none, keep()},
        {"\"as", "hello", none, keep()},
        {"\"He", "привет", none, toCyrillic()}, // Эру among Russian words
        {"\"hello", none, none, keep()},
        // The Russian quote typed on the Latin layout.
        {"@Ns@", none, none, toCyrillic()},
        {"@user", none, none, keep()},
        // A letter in quotes is named, not a Russian one-letter word.
        {"\"c\"", "hello", none, keep()},
        {"\u201Cc\u201D", none, none, keep()},
        // Labels and initials typed on the Cyrillic layout.
        {"ЙЖ", none, none, toLatin()}, // Q:
        {"Ою", none, none, toLatin()}, // J.
        {"Ею", none, none, keep()},    // a Russian word, unless Latin words stand before
        {"Ею", "hello", none, toLatin()},
        {"Об", none, none, keep()},
        // Short Russian words among words converted to Latin.
        {"шею", "hello", "world", toLatin()}, // it.
        {"шею", "hello", none, keep()},
        {"шею", "привет", "world", keep()},
        {"афк", "hello", "world", toLatin()}, // far
        {"афк", "hello", none, keep()},
        // Keys spelling no English word after a Latin name in a Russian sentence.
        {"(bp", "dh_make", "привет", toCyrillic()}, // (из
        {"(bp", "dh_make", "hello", keep()},
        // A brace typing a capital before a compound of known words.
        {"{f-[f!", none, none, toCyrillic()}, // Ха-ха!
        {"{f-[f-[f", "hello", none, toCyrillic()},
        {"{he-ab", none, none, keep()},
        {"{vvv?", none, none, toCyrillic()}, // Хммм,
        {"{vvd", none, none, keep()},
        // A unit after a number belongs to the sentence before it.
        {"U<", "4", "привет", toCyrillic()}, // ГБ
        {"U<", "4", "hello", keep()},
    };
    for (const auto& c : cases) {
        DecisionInput input{.word = c.word};
        if (c.prev) {
            input.prev = *c.prev;
        }
        if (c.earlier) {
            input.earlier = *c.earlier;
        }
        EXPECT_EQ(LayoutDetector::decide(data, input), c.expected)
            << c.word << " after " << c.prev.value_or("-") << " " << c.earlier.value_or("-");
    }
    Keymap::setLiveTableProvider({});
}

TEST(DecideShapes, OpeningMarksTechnicalNamesAndDrawnOutWords) {
    // Every trigram of the listed words scores -3, of "dbrnjh" -12; the rest -20.
    const auto trigrams = [](std::initializer_list<const char*> words, double score) {
        TrigramTable table;
        for (const std::string word : words) {
            const std::string padded = " " + word + " "; // the graphemes point into it
            const auto chars = qz::text::graphemes(padded);
            for (std::size_t i = 0; i + 3 <= chars.size(); ++i) {
                table[std::string(chars[i]) + std::string(chars[i + 1]) +
                      std::string(chars[i + 2])] = score;
            }
        }
        return table;
    };
    TrigramTable en = trigrams({"hhhe", "hh", "i", "amd"}, -3);
    en.merge(trigrams({"dbrnjh"}, -12));
    static const LayoutData data(trigrams({"зааб", "заас", "заасб", "макара", "виктор"}, -3), en,
                                 WordSet{"привет", "мою", "в", "ну", "сыр", "кг", "дм"},
                                 WordSet{"hello", "world", "i", "amd", "ext"});
    struct Case {
        const char* word;
        std::optional<const char*> prev;
        std::optional<const char*> earlier;
        SwapDecision expected;
    };
    const Case cases[] = {
        // Paths typed on the Cyrillic layout, in brackets or typographic quotes too.
        {"(.вум.ывф1)", "hello", none, toLatin()}, // (/dev/sda1)
        {"\u201C.уес\u201D", "привет", none, toLatin()},
        {"(привет", "привет", none, keep()},
        // Dotted abbreviations typed there: ю is the "." key.
        {"(уюпю", "hello", none, toLatin()},  // (e.g.
        {"шюуюб", "привет", none, toLatin()}, // i.e.,
        {"мою", none, none, keep()},
        // Lower-case Cyrillic letters glued before digits: a technical name.
        {"ш386", "привет", none, toLatin()},
        {"(фьв64)", "привет", none, toLatin()},
        {"уче4б", "привет", none, keep()}, // letters reading no more English than Russian
        {"10кг", "привет", none, keep()},  // letters after a number are Russian
        {"Ту154", "привет", none, keep()},
        {"в2", "привет", none, keep()},
        // A quoted Cyrillic letter among English words is a Latin one.
        {"\u201CЫ\u201D", "hello", none, toLatin()},
        {"\u00ABЫ\u00BB", "привет", none, keep()},
        {"\u201CЫ\u201D", none, none, keep()},
        // One letter drawn out says nothing of its layout; another letter does.
        {"Рррр!", none, none, keep()},
        {"Рррр", "hello", none, keep()},
        {"Рррру", none, none, toLatin()}, // Hhhhe
        // Punctuation typed on the Latin layout: the word must convert without it.
        {"Pff,", none, none, keep()},
        {"Pffc,", none, none, toCyrillic()}, // Заас,
        {"csh,", "hello", none, keep()},
        // A technical name with digits says nothing of the sentence's language.
        {"ye", "/etc/skel/", "привет", toCyrillic()}, // ну
        {"ye", "i386)", "привет", toCyrillic()},
        {"ye", "i386)", "hello", keep()},
        {"ye", "hello", "world", keep()},
        // A capitalised Latin word inside an English sentence is a name, unless its
        // letters read as no English and well as Russian.
        {"Dbrnjh", "hello", "world", keep()},       // reads as English a little
        {"Vfrfhf", "hello", "world", toCyrillic()}, // Макара
        // Capitals spelling a Russian word inside an English sentence: an acronym.
        {"ДМ", "hello", "world", toLatin()}, // LV
        {"ДМ", "8", "hello", toLatin()},
        {"ДМ", "hello", none, keep()},
        {"ДМ", "hello.", "world", keep()},
        {"ДМ", "hello", "привет", keep()},
    };
    for (const auto& c : cases) {
        DecisionInput input{.word = c.word};
        if (c.prev) {
            input.prev = *c.prev;
        }
        if (c.earlier) {
            input.earlier = *c.earlier;
        }
        EXPECT_EQ(LayoutDetector::decide(data, input), c.expected)
            << c.word << " after " << c.prev.value_or("-") << " " << c.earlier.value_or("-");
    }
}
