// Detection accuracy on the development corpus, per language and kind of word:
// how many wrong-layout words come back as they were meant, and how often
// correctly typed words are converted (false conversions). Three runs of the
// text fixer over each part of the corpus: every word right, every word wrong,
// and only the first word of each line wrong (the rest typed on the right
// layout, as after switching windows). Words are judged in running text, as
// the fixer judges them: with the words before them and the line starts. The
// prose is run once more with every line in double quotes, as dialogue is
// written, to measure words that begin with an opening quote (not in "all").
//
//   qz-bench-accuracy [N]   N: print up to N missed and falsely converted words per run and kind

#include "BenchCorpus.h"
#include "cli/TextFixer.h"
#ifdef QZ_FIX_WITH_XKB
#include "cli/LayoutTables.h"
#endif
#include "detection/LayoutData.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>

namespace {

// Each token of a line, with the whitespace before it kept for rebuilding the line.
struct Token {
    std::string space;
    std::string text;
};
using Line = std::vector<Token>;

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        Line line;
        std::string space;
        for (std::size_t i = start; i < end;) {
            const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
            if (isSpace(text[i])) {
                space += text[i++];
                continue;
            }
            std::size_t j = i;
            while (j < end && !isSpace(text[j])) {
                ++j;
            }
            line.push_back({std::move(space), text.substr(i, j - i)});
            space.clear();
            i = j;
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<Line>& lines) {
    std::string text;
    for (const auto& line : lines) {
        for (const auto& token : line) {
            text += token.space;
            text += token.text;
        }
        text += '\n';
    }
    return text;
}

bool hasLetter(const std::string& token) {
    for (const auto c : qz::text::graphemes(token)) {
        if (qz::text::isLetter(c)) {
            return true;
        }
    }
    return false;
}

using Marks = std::vector<std::string_view>;
const Marks kClosing = {")", "]", "»", "\"", "”", "'", "’"};
const Marks kSentenceEnd = {".", "!", "?", "…"};
const Marks kSentenceMarks = {".", ",", "!", "?", ":", ";"};

std::string_view stripBack(std::string_view s, const Marks& marks) {
    for (bool again = true; again;) {
        again = false;
        for (const auto m : marks) {
            if (s.ends_with(m)) {
                s.remove_suffix(m.size());
                again = true;
            }
        }
    }
    return s;
}

// The token ends a sentence: its last mark, closing quotes and brackets aside, is . ! ? or ….
bool endsSentence(std::string_view token) {
    const auto rest = stripBack(token, kClosing);
    return std::any_of(kSentenceEnd.begin(), kSentenceEnd.end(),
                       [&](std::string_view m) { return rest.ends_with(m); });
}

// Kinds of expected words, reported apart and adding up to all words: a plain
// lower-case word of the language (letters, ' and -, perhaps trailing . , ! ? : ;)
// inside a sentence, a capitalised one there (names), such a word at the start
// of a sentence (the first word of a line, or after a word ending in . ! ? …),
// a word that begins with an opening quote or bracket, and every other token
// with a letter (digits, dots, slashes, closing marks, the other script).
enum Kind { plainLower, capitalised, sentenceInitial, opening, other, kindCount };
constexpr const char* kindNames[kindCount] = {"plain lower-case", "capitalised", "sentence-initial",
                                              "after opening mark", "other tokens"};
const Marks kOpening = {"\"", "'", "(", "[", "{", "<", "`", "«", "“", "‘", "„"};
constexpr int kNoWord = -1;

Kind shapeOf(const std::string& token, bool cyrillic) {
    const auto chars = qz::text::graphemes(stripBack(token, kSentenceMarks));
    if (chars.empty()) {
        return other;
    }
    for (const auto c : chars) {
        const bool rightScript = cyrillic ? qz::text::hasCyrillic(c) : qz::text::hasLatinLetter(c);
        if (!rightScript && c != "'" && c != "-") {
            return other;
        }
    }
    return qz::text::isUppercase(chars.front()) ? capitalised : plainLower;
}

// The kind of every token of the expected text; kNoWord for tokens without a letter.
std::vector<std::vector<int>> kindsOf(const std::vector<Line>& lines, bool cyrillic) {
    std::vector<std::vector<int>> kinds;
    for (const auto& line : lines) {
        auto& row = kinds.emplace_back();
        bool sentenceStart = true;
        for (const auto& token : line) {
            if (!hasLetter(token.text)) {
                row.push_back(kNoWord);
                sentenceStart = sentenceStart || endsSentence(token.text);
                continue;
            }
            const Kind shape = shapeOf(token.text, cyrillic);
            const bool opens = std::any_of(kOpening.begin(), kOpening.end(), [&](auto m) {
                return std::string_view(token.text).starts_with(m);
            });
            row.push_back(opens                             ? opening
                          : sentenceStart && shape != other ? sentenceInitial
                                                            : shape);
            sentenceStart = endsSentence(token.text);
        }
    }
    return kinds;
}

struct Count {
    std::size_t words = 0;
    std::size_t misses = 0;
    Count& operator+=(const Count& o) {
        words += o.words;
        misses += o.misses;
        return *this;
    }
};

double share(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

struct Figures {
    Count falseConversions[kindCount];
    Count unrestored[kindCount];
    Count firstWords; // misses: first words not fixed
    Count restOfLine; // misses: words after the first converted
    Figures& operator+=(const Figures& o) {
        for (int k = 0; k < kindCount; ++k) {
            falseConversions[k] += o.falseConversions[k];
            unrestored[k] += o.unrestored[k];
        }
        firstWords += o.firstWords;
        restOfLine += o.restOfLine;
        return *this;
    }
};

class Examples {
  public:
    explicit Examples(std::size_t limit) : limit_(limit) {}
    void add(const std::string& label, const Token& in, const Token& out, const Token& want,
             const std::string& before) {
        if (shown_[label]++ < limit_) {
            std::printf("  %s: %s -> %s (want %s; after %s)\n", label.c_str(), in.text.c_str(),
                        out.text.c_str(), want.text.c_str(), before.c_str());
        }
    }

  private:
    std::size_t limit_;
    std::map<std::string, std::size_t> shown_;
};

// The prose as dialogue: every line in double quotes. On the wrong layout the
// quote is typed with the key that gives it in the intended layout: Shift+' on
// the US layout reads Э in the Russian one, Shift+2 on the Russian layout reads @.
qz::bench::Corpus quotedLines(const qz::bench::Corpus& part) {
    const std::string typedQuote = part.language == "en" ? "Э" : "@";
    const auto quote = [](const std::string& text, const std::string& mark) {
        auto lines = splitLines(text);
        for (auto& line : lines) {
            if (!line.empty()) {
                line.front().text.insert(0, mark);
                line.back().text += mark;
            }
        }
        return joinLines(lines);
    };
    return {part.language, "quoted " + part.source, quote(part.correct, "\""),
            quote(part.wrong, typedQuote)};
}

std::string runFixer(const qz::detection::LayoutData& data, const std::string& input) {
    qz::cli::TextFixer fixer(data, {});
    return fixer.fix(input);
}

// One part of the corpus through the three runs.
std::optional<Figures> measure(const qz::detection::LayoutData& data, const qz::bench::Corpus& part,
                               Examples& examples) {
    const auto want = splitLines(part.correct);
    const auto wrong = splitLines(part.wrong);
    bool aligned = want.size() == wrong.size();
    for (std::size_t i = 0; aligned && i < want.size(); ++i) {
        aligned = want[i].size() == wrong[i].size();
    }
    if (!aligned) {
        std::cerr << part.language << " " << part.source
                  << ": the wrong-layout text does not line up with the correct one\n";
        return std::nullopt;
    }
    const auto kinds = kindsOf(want, part.language == "ru");
    const std::string tag = part.language + " " + part.source;

    // Only the first word of each line (and the marks before it) typed on the wrong layout.
    std::vector<Line> firstWrong = want;
    std::vector<std::size_t> firstWord(want.size(), SIZE_MAX);
    for (std::size_t i = 0; i < want.size(); ++i) {
        for (std::size_t j = 0; j < want[i].size(); ++j) {
            firstWrong[i][j].text = wrong[i][j].text;
            if (kinds[i][j] != kNoWord) {
                firstWord[i] = j;
                break;
            }
        }
    }

    // tally(line, token, missed) counts the word and names its kind of miss for the examples.
    const auto check = [&](const std::vector<Line>& input, const auto& tally) {
        const auto output = splitLines(runFixer(data, joinLines(input)));
        for (std::size_t i = 0; i < want.size(); ++i) {
            for (std::size_t j = 0; j < want[i].size(); ++j) {
                if (kinds[i][j] == kNoWord) {
                    continue;
                }
                const bool miss = i >= output.size() || j >= output[i].size() ||
                                  output[i][j].text != want[i][j].text;
                const char* label = tally(i, j, miss);
                if (miss) {
                    const bool fixed = i < output.size() && j < output[i].size();
                    examples.add(tag + " " + label + " (" + kindNames[kinds[i][j]] + ")",
                                 input[i][j], fixed ? output[i][j] : Token{}, want[i][j],
                                 j == 0                           ? "line start"
                                 : fixed && j <= output[i].size() ? output[i][j - 1].text
                                                                  : "");
                }
            }
        }
    };

    Figures f;
    const auto add = [](Count& c, bool miss) {
        ++c.words;
        c.misses += miss;
    };
    check(want, [&](std::size_t i, std::size_t j, bool miss) {
        add(f.falseConversions[kinds[i][j]], miss);
        return "false";
    });
    check(wrong, [&](std::size_t i, std::size_t j, bool miss) {
        add(f.unrestored[kinds[i][j]], miss);
        return "missed";
    });
    check(firstWrong, [&](std::size_t i, std::size_t j, bool miss) {
        const bool first = j == firstWord[i];
        add(first ? f.firstWords : f.restOfLine, miss);
        return first ? "first word missed" : "false after first word";
    });
    return f;
}

// One row: per group, the words, the share restored and false conversions per 1000.
void printRow(const char* name, const std::vector<std::pair<Count, Count>>& groups) {
    std::printf("  %-20s", name);
    for (const auto& [restoredRun, keptRun] : groups) {
        std::printf(" | %6zu %6.2f%% %6.2f", restoredRun.words,
                    100.0 * (1.0 - share(restoredRun.misses, restoredRun.words)),
                    1000.0 * share(keptRun.misses, keptRun.words));
    }
    std::printf("\n");
}

void printTable(const std::string& language, const std::vector<std::string>& names,
                const std::vector<Figures>& groups) {
    std::printf("%s%-*s", language.c_str(), static_cast<int>(22 - language.size()), "");
    for (const auto& name : names) {
        std::printf(" | %-21s", name.c_str());
    }
    std::printf("\n  %-20s", "");
    for (std::size_t g = 0; g < names.size(); ++g) {
        std::printf(" |  words   fixed  false");
    }
    std::printf("\n");
    const auto row = [&](const char* name, const auto& pick) {
        std::vector<std::pair<Count, Count>> cells;
        for (const auto& f : groups) {
            cells.push_back(pick(f));
        }
        printRow(name, cells);
    };
    for (int k = 0; k < kindCount; ++k) {
        row(kindNames[k], [k](const Figures& f) {
            return std::pair{f.unrestored[k], f.falseConversions[k]};
        });
    }
    row("all words", [](const Figures& f) {
        std::pair<Count, Count> sum;
        for (int k = 0; k < kindCount; ++k) {
            sum.first += f.unrestored[k];
            sum.second += f.falseConversions[k];
        }
        return sum;
    });
    row("first word of line", [](const Figures& f) {
        return std::pair{f.firstWords, f.restOfLine};
    });
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t maxExamples = argc > 1 ? std::stoul(argv[1]) : 0;
#ifdef QZ_FIX_WITH_XKB
    // The keys read through the tables of the us and ru layouts, as the program does.
    const qz::cli::LayoutTables tables("us,ru");
    std::printf("layout tables: %s\n", tables.ok() ? "us,ru (xkbcommon)" : "built-in");
#endif
    const auto& data = qz::detection::LayoutData::shared();
    if (!data.isLoaded()) {
        std::cerr << "language data not loaded\n";
        return 1;
    }
    std::printf("words: words of each kind; fixed: %% of them restored when typed on the wrong "
                "layout;\nfalse: false conversions per 1000 when typed right. First word of "
                "line: the first word\nalone typed wrong; fixed: %% of first words restored, "
                "false: per 1000 of the words after it.\n");
    int status = 0;
    Examples examples(maxExamples);
    for (const std::string language : {"ru", "en"}) {
        const auto parts = qz::bench::loadCorpusParts(language);
        if (parts.empty()) {
            std::cerr << "corpus " << language << " missing in " << qz::bench::corpusDirectory()
                      << "\n";
            status = 1;
            continue;
        }
        std::vector<std::string> names = {"all"};
        std::vector<Figures> groups(1);
        for (const auto& part : parts) {
            const auto figures = measure(data, part, examples);
            if (!figures) {
                status = 1;
                continue;
            }
            groups.front() += *figures;
            if (parts.size() > 1) {
                names.push_back(part.source);
                groups.push_back(*figures);
            }
        }
        for (const auto& part : parts) {
            if (part.source != "prose") {
                continue;
            }
            if (const auto figures = measure(data, quotedLines(part), examples)) {
                names.push_back("quoted " + part.source);
                groups.push_back(*figures);
            }
        }
        printTable(language, names, groups);
    }
    return status;
}
