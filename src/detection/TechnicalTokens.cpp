#include "detection/DetectorRules.h"
#include "detection/Keymap.h"
#include "text/UnicodeText.h"

#include <cctype>

namespace qz::detection::LayoutDetector::rules {

// A Cyrillic token that starts with a dot is a path typed on the Cyrillic
// layout (its "/" key types "."): no Russian word starts with a dot.
bool isPathOnCyrillicLayout(std::string_view word) {
    // A bracket or typographic quote before it is the text's own ("(/dev/sda1").
    for (const std::string_view opening : {"(", "\u201C", "\u00AB", "\u2018"}) {
        if (word.starts_with(opening)) {
            word.remove_prefix(opening.size());
            break;
        }
    }
    // The home directory "~/" is "Ё." there, and a file pattern "*." is "*ю".
    static constexpr std::string_view home = "\u0401.";
    static constexpr std::string_view pattern = "*\u044E";
    if (word.starts_with(home)) {
        word.remove_prefix(home.size() - 1);
    } else if (word.starts_with(pattern) && word.size() > pattern.size()) {
        const auto lead = static_cast<unsigned char>(word[pattern.size()]);
        return lead >= 0xD0 && lead <= 0xD3 && !text::hasLatinLetter(word);
    }
    if (word.size() < 3 || word.front() != '.' || text::hasLatinLetter(word) ||
        hasDomainSuffix(word)) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(word[1]);
    return lead >= 0xD0 && lead <= 0xD3;
}

// Digits with "ю" after them ("9ю3ю2ю" is "9.3.2."): the "." key of the
// Latin layout typed on the Cyrillic one. No Russian word is spelt so.
bool isNumberOnCyrillicLayout(std::string_view word) {
    static constexpr std::string_view yu = "\u044E";
    bool digitBefore = false;
    bool sawYu = false;
    std::size_t i = 0;
    while (i < word.size()) {
        if (word[i] >= '0' && word[i] <= '9') {
            digitBefore = true;
            ++i;
        } else if (word.substr(i, yu.size()) == yu && digitBefore) {
            sawYu = true;
            digitBefore = false;
            i += yu.size();
        } else {
            return false;
        }
    }
    return sawYu;
}

// Single letters each followed by "ю" ("уюпю" is "e.g.", "шюуюб" is "i.e.,"):
// a dotted abbreviation typed on the Cyrillic layout, whose "." key types ю;
// б or ж after it are the "," or ";" key. No Russian word has ю after every letter.
bool isDottedAbbreviationOnCyrillicLayout(std::string_view word) {
    static constexpr std::string_view yu = "\u044E";
    const auto characters = text::graphemes(letterCore(word));
    std::size_t pairs = 0;
    std::size_t i = 0;
    while (i + 1 < characters.size() && characters[i + 1] == yu && characters[i] != yu &&
           text::hasCyrillic(characters[i])) {
        ++pairs;
        i += 2;
    }
    const bool endsThere =
        i == characters.size() ||
        (i + 1 == characters.size() && (characters[i] == "\u0431" || characters[i] == "\u0436"));
    return pairs >= 2 && endsThere;
}

// Lower-case Cyrillic letters with digits right after them ("ш386", "фьв64",
// "куышяу2аы") that read more like English: a technical name typed on the
// Cyrillic layout. Russian puts letters after a number ("10кг", "2х"), not
// before it, and names such as "Ту-154" take a hyphen and a capital.
bool isTechnicalNameOnCyrillicLayout(const LayoutData& data, std::string_view word) {
    const auto characters = text::graphemes(letterCore(word));
    std::size_t letters = 0;
    while (letters < characters.size() && text::hasCyrillic(characters[letters]) &&
           text::isLowercase(characters[letters])) {
        ++letters;
    }
    if (letters == 0 || letters == characters.size() || !text::isAsciiDigit(characters[letters])) {
        return false;
    }
    const auto head = letterCore(word).substr(
        0, static_cast<std::size_t>(characters[letters].data() - characters.front().data()));
    const std::string reading = Keymap::convert(head, false);
    for (const auto character : text::graphemes(reading)) {
        if (!text::hasLatinLetter(character)) {
            return false;
        }
    }
    return !data.wordsRu().contains(head) &&
           data.plausibility(reading, false) > data.plausibility(head, true) + smallAdvantage;
}

// A file extension or hidden file (".dsc", "*.deb"); a Russian word that
// starts with "ю" typed on the Latin layout starts with "." as well.
bool isFileNamePattern(std::string_view word) {
    const std::string_view rest = word.starts_with("*.")  ? word.substr(2)
                                  : word.starts_with(".") ? word.substr(1)
                                                          : std::string_view{};
    return !rest.empty() && std::isalpha(static_cast<unsigned char>(rest.front())) != 0;
}

// An option, identifier or address typed on the wrong layout: its letter
// runs are all of one script, none is a known word of it, and some reads as
// a known word of the other ("--туецщкл" is "--network", "дм_мфк" "lv_var").
std::optional<bool> technicalTokenTypedOnOtherLayout(const LayoutData& data,
                                                     std::string_view word) {
    const bool cyrillic = text::hasCyrillic(word);
    if (cyrillic == text::hasLatinLetter(word)) {
        return std::nullopt;
    }
    const WordSet& own = cyrillic ? data.wordsRu() : data.wordsEn();
    const WordSet& other = cyrillic ? data.wordsEn() : data.wordsRu();
    // Letter runs of the text; the callback says whether to go on.
    const auto forEachRun = [](const std::string& token, const auto& visit) {
        std::string run;
        for (const auto character : text::graphemes(token)) {
            if (text::isLetter(character)) {
                run += character;
                continue;
            }
            if (!run.empty() && !visit(run)) {
                return false;
            }
            run.clear();
        }
        return run.empty() || visit(run);
    };
    const std::string lowered = text::toLower(word);
    if (!forEachRun(lowered, [&](const std::string& run) { return !own.contains(run); })) {
        return std::nullopt;
    }
    // The reading's runs: "." and "," typed as ю and б split them there. A
    // lone letter ("%c") is no evidence.
    bool anyOtherKnown = false;
    forEachRun(Keymap::convert(lowered, !cyrillic), [&](const std::string& run) {
        anyOtherKnown = text::graphemeCount(run) >= 2 && other.contains(run);
        return !anyOtherKnown;
    });
    if (!anyOtherKnown) {
        return std::nullopt;
    }
    return !cyrillic;
}

// "@" is Shift+2 on the Latin layout, '"' on the Cyrillic one; no Cyrillic
// word has a quote inside.
bool hasAtSignOnCyrillicLayout(std::string_view word) {
    const auto at = word.find('"');
    return at != std::string_view::npos && at > 0 && at + 1 < word.size() &&
           text::hasCyrillic(word) && !text::hasLatinLetter(word) &&
           static_cast<unsigned char>(word[at - 1]) >= 0x80 &&
           static_cast<unsigned char>(word[at + 1]) >= 0x80;
}

// Russian abbreviations typed on the Latin layout, whose "/" key types the
// Cyrillic ".": "n/l/" is "т.д.".
bool isRussianAbbreviationOnLatinLayout(std::string_view word) {
    const std::string_view core = Keymap::core(word);
    if (core.size() < 4 || core.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < core.size(); i += 2) {
        if (!std::islower(static_cast<unsigned char>(core[i])) || core[i + 1] != '/') {
            return false;
        }
    }
    return true;
}

// A word typed on the wrong layout can look like a web address ("uflk.rf" is
// "гадюка"): its reading as a known word outweighs the suffix.
bool readsAsKnownWord(const LayoutData& data, std::string_view word) {
    const std::string_view core = letterCore(word);
    const bool cyrillic = text::hasCyrillic(core);
    if (cyrillic == text::hasLatinLetter(core)) {
        return false;
    }
    const WordSet& target = cyrillic ? data.wordsEn() : data.wordsRu();
    const std::string reading = text::toLower(Keymap::convert(core, !cyrillic));
    return target.contains(reading) || target.contains(Keymap::core(reading)) ||
           (reading.find('-') != std::string::npos && allIn(splitAtHyphens(reading), target));
}

} // namespace qz::detection::LayoutDetector::rules
