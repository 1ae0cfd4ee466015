#include "detection/DataFiles.h"

#include "text/UnicodeText.h"

#include <array>
#include <cstdio>
#include <memory>
#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#include <unistd.h>

namespace qz::detection {
namespace {

// The word list is tens of megabytes: it is decoded as a stream, straight into
// its compact set, so the file itself never sits in memory.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Only the expected shape is accepted; any other event stops the parse.
struct ShapeHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ShapeHandler> {
    bool Default() { return false; }
};

struct TrigramHandler : ShapeHandler {
    TrigramTable table;
    std::string key;
    int depth = 0;
    bool StartObject() { return depth++ == 0; }
    bool EndObject(rapidjson::SizeType) { return --depth == 0; }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        key.assign(s, n);
        return text::isValidUtf8(key);
    }
    bool number(double value) {
        table.insert_or_assign(key, value);
        return true;
    }
    bool Int(int v) { return number(v); }
    bool Uint(unsigned v) { return number(v); }
    bool Int64(int64_t v) { return number(static_cast<double>(v)); }
    bool Uint64(uint64_t v) { return number(static_cast<double>(v)); }
    bool Double(double v) { return number(v); }
};

// Starts with a capital of the two alphabets: A-Z, or a capital of U+0400-U+042F (Ё, А-Я), whose
// UTF-8 is 0xD0 then a byte below 0xB0. Names and abbreviations start so; only the first letter
// is looked at, which keeps the check free beside the parsing of a million words.
bool isCapitalised(std::string_view word) {
    const auto first = static_cast<unsigned char>(word[0]);
    return (first >= 'A' && first <= 'Z') ||
           (first == 0xD0 && word.size() > 1 && static_cast<unsigned char>(word[1]) < 0xB0);
}

struct WordHandler : ShapeHandler {
    WordSet words;
    int depth = 0;
    std::size_t entries = 0;
    // Entries that can never match: lookups are lower-cased.
    std::size_t unusable = 0;
    std::string firstUnusable;
    bool StartArray() { return depth++ == 0; }
    bool EndArray(rapidjson::SizeType) { return --depth == 0; }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        const std::string_view word(s, n);
        ++entries;
        if (word.empty() || isCapitalised(word)) {
            if (unusable++ == 0) {
                firstUnusable =
                    "entry " + std::to_string(entries) + " \"" + std::string(word) + "\"";
            }
        }
        return words.appendUnindexed(word);
    }
};

template <typename Handler>
bool parse(const std::filesystem::path& path, Handler& handler, std::string_view shape,
           std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = path.string() + ": cannot be read";
        return false;
    }
    std::array<char, 1 << 16> buffer{};
    rapidjson::FileReadStream stream(file.get(), buffer.data(), buffer.size());
    rapidjson::Reader reader;
    // Strings are checked for well-formed UTF-8 by the handlers, faster than the reader does.
    constexpr unsigned flags = rapidjson::kParseFullPrecisionFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (std::ferror(file.get())) {
        error = path.string() + ": cannot be read";
        return false;
    }
    if (!result) {
        error = path.string() + ": not " + std::string(shape) + " (" +
                rapidjson::GetParseError_En(result.Code()) + " at byte " +
                std::to_string(result.Offset()) + ")";
        return false;
    }
    return true;
}

} // namespace

std::optional<TrigramTable> readTrigramFile(const std::filesystem::path& path, std::string& error) {
    TrigramHandler handler;
    if (!parse(path, handler, "a JSON object of numbers", error)) {
        return std::nullopt;
    }
    if (handler.table.empty()) {
        error = path.string() + ": no trigrams";
    }
    return std::move(handler.table);
}

std::optional<WordSet> readWordFile(const std::filesystem::path& path, std::string& error) {
    WordHandler handler;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) {
        // Packed Russian words take a little over half the bytes of their JSON.
        handler.words.reserve(size * 6 / 10);
    }
    if (!parse(path, handler, "a JSON array of strings", error)) {
        return std::nullopt;
    }
    handler.words.indexPending();
    if (handler.entries == 0) {
        error = path.string() + ": no words";
    } else if (handler.unusable > 0) {
        error = path.string() + ": " + std::to_string(handler.unusable) +
                " entries are empty or capitalised, never matched (" + handler.firstUnusable + ")";
    }
    return std::move(handler.words);
}

std::filesystem::path executableDirectory() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return {};
    }
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)))
        .parent_path();
}

} // namespace qz::detection
