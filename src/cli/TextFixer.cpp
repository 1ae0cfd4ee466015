#include "cli/TextFixer.h"

#include "engine/KeystrokeBuffer.h"
#include "engine/WordCorrection.h"
#include "text/UnicodeText.h"

namespace qz::cli {
namespace {

// The characters that end a word: space, tab and the line breaks.
bool endsWord(std::string_view c) {
    return c == " " || c == "\t" || c == "\n" || c == "\r\n" || c == "\r" || c == "\v" || c == "\f";
}

std::optional<std::string_view> view(const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

} // namespace

TextFixer::TextFixer(const detection::LayoutData& data, detection::StringSet userExceptions)
    : data_(data), userExceptions_(std::move(userExceptions)) {}

std::string TextFixer::fix(std::string_view input) {
    std::string out;
    out.reserve(input.size() + input.size() / 4);
    engine::KeystrokeBuffer buffer;
    std::string word;

    const auto finishWord = [&](const std::string& boundaryCharacter) {
        const std::string prev = buffer.lastWord();
        const auto earlier = buffer.prevWord();
        buffer.append(word);
        buffer.boundary(boundaryCharacter);
        if (word.empty()) {
            return;
        }
        ++stats_.words;
        const auto correction = engine::correctFinishedWord(
            data_,
            {.word = word,
             .prev = prev.empty() ? std::nullopt : std::optional<std::string_view>(prev),
             .earlier = view(earlier),
             .atLineStart = buffer.lastWordAtLineStart()},
            userExceptions_);
        if (correction) {
            buffer.applyConvertedLast(correction->converted);
            ++(correction->toCyrillic ? stats_.toCyrillic : stats_.toLatin);
            out += correction->converted;
        } else {
            out += word;
        }
        word.clear();
    };

    // Line by line keeps the cluster list small for large inputs; a line break
    // ends a word like any other whitespace.
    for (std::size_t start = 0; start < input.size();) {
        const auto newline = input.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? input.size() : newline + 1;
        for (const std::string_view c : text::graphemes(input.substr(start, end - start))) {
            if (endsWord(c)) {
                finishWord(std::string(c));
                out += c;
            } else {
                word += c;
            }
        }
        start = end;
    }
    // Text that ends without whitespace still ends its last word.
    if (!word.empty()) {
        finishWord(" ");
    }
    return out;
}

detection::StringSet parseExceptionList(std::string_view contents) {
    detection::StringSet words;
    std::size_t start = 0;
    while (start <= contents.size()) {
        const auto end = contents.find('\n', start);
        const auto line = trimmed(contents.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!line.empty()) {
            words.insert(text::toLower(line));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return words;
}

} // namespace qz::cli
