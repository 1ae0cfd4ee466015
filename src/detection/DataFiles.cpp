#include "detection/DataFiles.h"

#include <array>
#include <simdjson.h>
#include <unistd.h>

namespace qz::detection {
namespace {

namespace od = simdjson::ondemand;

bool load(const std::filesystem::path& path, simdjson::padded_string& json, std::string& error) {
    if (simdjson::padded_string::load(path.string()).get(json) != simdjson::SUCCESS) {
        error = path.string() + ": cannot be read";
        return false;
    }
    return true;
}

std::string malformed(const std::filesystem::path& path, std::string_view what) {
    return path.string() + ": not " + std::string(what);
}

// Whitespace leaves no tokens, so any token left after the value is junk.
bool hasTrailingContent(od::document& doc) {
    const char* location = nullptr;
    return doc.current_location().get(location) == simdjson::SUCCESS;
}

} // namespace

std::optional<TrigramTable> readTrigramFile(const std::filesystem::path& path, std::string& error) {
    simdjson::padded_string json;
    if (!load(path, json, error)) {
        return std::nullopt;
    }
    od::parser parser;
    od::document doc;
    od::object object;
    if (parser.iterate(json).get(doc) != simdjson::SUCCESS ||
        doc.get_object().get(object) != simdjson::SUCCESS) {
        error = malformed(path, "a JSON object");
        return std::nullopt;
    }
    TrigramTable table;
    for (auto member : object) {
        od::field field;
        std::string_view key;
        double value = 0;
        if (std::move(member).get(field) != simdjson::SUCCESS ||
            field.unescaped_key().get(key) != simdjson::SUCCESS ||
            field.value().get_double().get(value) != simdjson::SUCCESS) {
            error = malformed(path, "a JSON object of numbers");
            return std::nullopt;
        }
        table.insert_or_assign(std::string(key), value);
    }
    if (hasTrailingContent(doc)) {
        error = malformed(path, "a single JSON object");
        return std::nullopt;
    }
    return table;
}

std::optional<WordSet> readWordFile(const std::filesystem::path& path, std::string& error) {
    simdjson::padded_string json;
    if (!load(path, json, error)) {
        return std::nullopt;
    }
    od::parser parser;
    od::document doc;
    od::array array;
    if (parser.iterate(json).get(doc) != simdjson::SUCCESS ||
        doc.get_array().get(array) != simdjson::SUCCESS) {
        error = malformed(path, "a JSON array");
        return std::nullopt;
    }
    WordSet words;
    // A rough guess from the file size keeps the index from growing step by step.
    words.reserve(json.size() / 16, json.size());
    for (auto element : array) {
        std::string_view word;
        if (element.get_string().get(word) != simdjson::SUCCESS) {
            error = malformed(path, "a JSON array of strings");
            return std::nullopt;
        }
        words.insert(word);
    }
    if (hasTrailingContent(doc)) {
        error = malformed(path, "a single JSON array");
        return std::nullopt;
    }
    return words;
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
