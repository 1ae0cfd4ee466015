#include "SoakPlan.h"

#include <algorithm>
#include <cctype>

namespace qz::bench {
namespace {

bool plainKey(char c) {
    return (c >= 'a' && c <= 'z') || std::string_view("[];',.`").find(c) != std::string::npos;
}

// A word whose keys need no Shift, so no Shift of a capital sits next to the
// hotkey's, and long enough to be disturbed inside.
bool disturbable(const Word& w) {
    return w.keys.size() >= 4 && std::all_of(w.keys.begin(), w.keys.end(), plainKey) &&
           w.keys[1] >= 'a' && w.keys[1] <= 'z';
}

std::string join(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < chars.size(); ++i) {
        out += chars[i];
    }
    return out;
}

const std::string& onGroup(const Word& w, int group) {
    return group == 0 ? w.onUs() : w.onRu();
}

// The detector reads a wrong-layout word's last keys that are punctuation where they were
// typed (`.` `,` `;` ...) as the end of a sentence: the rest converted, those kept. For a
// word it does not know ("jcj,tyjcnm." → "особеность.") that reading is as good as the
// letters they make on the other layout: a detection matter, not a garbled word.
bool isSentenceEndReading(const Word& word, const std::string& got) {
    const auto meant = characters(word.meant);
    const auto twin = characters(word.twin);
    if (meant.size() != twin.size()) {
        return false;
    }
    for (std::size_t kept = 1; kept < twin.size(); ++kept) {
        const std::string& c = twin[twin.size() - kept];
        if (c.size() != 1 || std::ispunct(static_cast<unsigned char>(c[0])) == 0) {
            break;
        }
        const std::size_t split = twin.size() - kept;
        if (got == join(meant, 0, split) + join(twin, split, twin.size())) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<SoakLine> planSoak(const std::vector<std::vector<Word>>& chunks) {
    std::vector<SoakLine> lines(1);
    for (const auto& chunk : chunks) {
        if (lines.back().words.size() >= 24) {
            lines.emplace_back();
        }
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            lines.back().words.push_back(chunk[i]);
            lines.back().chunkStart.push_back(i == 0);
        }
    }
    static const Disturbance turns[] = {Disturbance::escUndo, Disturbance::layoutHotkey,
                                        Disturbance::heldLetter, Disturbance::heldBackspace,
                                        Disturbance::click};
    for (std::size_t n = 0; n < lines.size(); ++n) {
        auto& line = lines[n];
        line.switchWindow = n > 0 && n % 2 == 0;
        const Disturbance d = turns[n % std::size(turns)];
        const std::size_t middle = line.words.size() / 2;
        if (d == Disturbance::layoutHotkey || d == Disturbance::heldLetter) {
            // The first fitting word from the middle on.
            for (std::size_t i = middle; i < line.words.size(); ++i) {
                if (disturbable(line.words[i])) {
                    line.disturbance = d;
                    line.at = i;
                    break;
                }
            }
        } else if (line.words.size() >= 2) {
            line.disturbance = d;
            // A few words are enough to erase with a held Backspace.
            line.at = d == Disturbance::heldBackspace ? std::min<std::size_t>(middle, 3) : middle;
        }
    }
    return lines;
}

bool accepts(const Word& word, const Expected& expected, const std::string& got) {
    switch (expected.kind) {
    case Expected::Kind::either:
        return got == word.meant || got == word.twin || isSentenceEndReading(word, got);
    case Expected::Kind::undone:
        return got == expected.undone;
    case Expected::Kind::mixed: {
        const auto before = characters(onGroup(word, expected.group));
        const auto after = characters(onGroup(word, 1 - expected.group));
        return got == join(before, 0, expected.split) + join(after, expected.split, after.size());
    }
    case Expected::Kind::repeated:
        for (const int group : {0, 1}) {
            const auto chars = characters(onGroup(word, group));
            const std::string head = join(chars, 0, expected.split);
            const std::string tail = join(chars, expected.split + 1, chars.size());
            const std::string& key = chars[expected.split];
            if (!got.starts_with(head) || !got.ends_with(tail) ||
                got.size() < head.size() + tail.size() + key.size()) {
                continue;
            }
            std::string middle = got.substr(head.size(), got.size() - head.size() - tail.size());
            while (middle.starts_with(key)) {
                middle.erase(0, key.size());
            }
            if (middle.empty()) {
                return true;
            }
        }
        return false;
    }
    return false;
}

std::size_t matchWords(const std::vector<Word>& line, const std::vector<Expected>& expected,
                       const std::vector<std::string>& got, std::vector<int>& matched) {
    const std::size_t n = line.size();
    const std::size_t m = got.size();
    std::vector<std::vector<std::size_t>> best(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            best[i][j] = accepts(line[i - 1], expected[i - 1], got[j - 1])
                             ? best[i - 1][j - 1] + 1
                             : std::max(best[i - 1][j], best[i][j - 1]);
        }
    }
    matched.assign(n, -1);
    for (std::size_t i = n, j = m; i > 0 && j > 0;) {
        if (accepts(line[i - 1], expected[i - 1], got[j - 1]) &&
            best[i][j] == best[i - 1][j - 1] + 1) {
            matched[i - 1] = static_cast<int>(j - 1);
            --i;
            --j;
        } else if (best[i - 1][j] >= best[i][j - 1]) {
            --i;
        } else {
            --j;
        }
    }
    return best[n][m];
}

} // namespace qz::bench
