#include "MixedText.h"

#include "BenchCorpus.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace qz::bench {
namespace {

bool cyrillicLetters(const std::string& s) {
    // Cyrillic letters are two-byte UTF-8 sequences starting with 0xD0 or 0xD1.
    if (s.empty() || s.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); i += 2) {
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead != 0xD0 && lead != 0xD1) {
            return false;
        }
    }
    return true;
}

bool latinLetters(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

} // namespace

std::vector<std::vector<Word>> mixedText(std::size_t wordCount) {
    const auto ru = loadCorpus("ru");
    const auto en = loadCorpus("en");
    if (!ru || !en) {
        return {};
    }
    const auto ruRight = lines(ru->correct);
    const auto ruWrong = lines(ru->wrong);
    const auto enRight = lines(en->correct);
    const auto enWrong = lines(en->wrong);
    std::vector<std::vector<Word>> chunks;
    std::size_t words = 0;
    for (std::size_t i = 0; words < wordCount && i < ruRight.size() && i < enRight.size(); ++i) {
        for (const bool russian : {true, false}) {
            const auto meant = tokens(russian ? ruRight[i] : enRight[i]);
            const auto wrong = tokens(russian ? ruWrong[i] : enWrong[i]);
            const std::size_t want = 1 + (i + (russian ? 0 : 1)) % 3;
            std::vector<Word> chunk;
            for (std::size_t t = 0; t < meant.size() && t < wrong.size() && chunk.size() < want;
                 ++t) {
                if (russian ? cyrillicLetters(meant[t]) : latinLetters(meant[t])) {
                    chunk.push_back({meant[t], russian ? wrong[t] : meant[t], wrong[t], russian});
                }
            }
            words += chunk.size();
            if (!chunk.empty()) {
                chunks.push_back(std::move(chunk));
            }
        }
    }
    return chunks;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    out.push_back(word);
    return out;
}

std::multiset<std::string> keysOf(const std::string& text) {
    static const std::map<std::string, char> cyrillic = [] {
        const char* ru = "йцукенгшщзхъфывапролджэячсмитьбюёЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
        const char* us = "qwertyuiop[]asdfghjkl;'zxcvbnm,.`qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
        std::map<std::string, char> m;
        for (std::size_t i = 0, j = 0; ru[i] != '\0'; i += 2, ++j) {
            m[std::string(ru + i, 2)] = us[j];
        }
        return m;
    }();
    std::multiset<std::string> keys;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string ch = text.substr(i, n);
        const auto it = cyrillic.find(ch);
        if (it != cyrillic.end()) {
            keys.insert(std::string(1, it->second));
        } else if (n == 1) {
            // Shift's level of a punctuation key is the same key.
            static const std::string shifted = "{}:\"<>?~";
            static const std::string plain = "[];',./`";
            const auto at = shifted.find(static_cast<char>(lead));
            keys.insert(std::string(
                1, at != std::string::npos ? plain[at] : static_cast<char>(std::tolower(lead))));
        } else {
            keys.insert(ch);
        }
        i += n;
    }
    return keys;
}

std::size_t keysMissing(const std::multiset<std::string>& want,
                        const std::multiset<std::string>& got) {
    std::size_t missing = 0;
    for (auto it = want.begin(); it != want.end(); it = want.upper_bound(*it)) {
        const std::size_t w = want.count(*it);
        const std::size_t h = got.count(*it);
        missing += w > h ? w - h : 0;
    }
    return missing;
}

std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

} // namespace qz::bench
