#include "detection/LayoutData.h"

#include "detection/DataFiles.h"
#include "detection/WordLists.h"
#include "text/UnicodeText.h"

#include <cstdlib>
#include <future>
#include <limits>
#include <system_error>

namespace qz::detection {
namespace {

constexpr std::string_view kEnvironmentVariable = "QZ_RERADUVU_DATA_DIR";
constexpr std::string_view kInstalledDataDirectory = "../share/qz-reraduvu";

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

template <typename Value, typename Reader>
Value loadOrEmpty(std::string_view baseName, const std::vector<std::filesystem::path>& directories,
                  Reader reader, std::vector<std::string>& problems) {
    const auto path = LayoutData::dataURL(baseName, directories);
    if (!path) {
        problems.push_back(std::string(baseName) + ".json: not found");
        return Value{};
    }
    std::string error;
    auto value = reader(*path, error);
    if (!error.empty()) {
        problems.push_back(error);
    }
    return value ? std::move(*value) : Value{};
}

} // namespace

LayoutData::LayoutData(const std::vector<std::filesystem::path>& searchDirectories) {
    // The Russian word list is by far the largest file: it loads on a second
    // thread while this one reads the other three.
    std::vector<std::string> russianProblems;
    const auto loadRussianWords = [&] {
        wordsRu_ =
            loadOrEmpty<WordSet>("words_ru", searchDirectories, readWordFile, russianProblems);
    };
    std::future<void> russian;
    try {
        russian = std::async(std::launch::async, loadRussianWords);
    } catch (const std::system_error&) {
        loadRussianWords(); // no thread to be had: load it here
    }
    trigramsRu_ =
        loadOrEmpty<TrigramTable>("trigrams_ru", searchDirectories, readTrigramFile, loadProblems_);
    trigramsEn_ =
        loadOrEmpty<TrigramTable>("trigrams_en", searchDirectories, readTrigramFile, loadProblems_);
    wordsEn_ = loadOrEmpty<WordSet>("words_en", searchDirectories, readWordFile, loadProblems_);
    if (russian.valid()) {
        russian.wait();
    }
    loadProblems_.insert(loadProblems_.end(), russianProblems.begin(), russianProblems.end());
    mergeBuiltInWords();
}

LayoutData::LayoutData(TrigramTable trigramsRu, TrigramTable trigramsEn, WordSet wordsRu,
                       WordSet wordsEn)
    : trigramsRu_(std::move(trigramsRu)), trigramsEn_(std::move(trigramsEn)),
      wordsRu_(std::move(wordsRu)), wordsEn_(std::move(wordsEn)) {
    mergeBuiltInWords();
}

void LayoutData::mergeBuiltInWords() {
    for (const auto* list :
         {&ExtraWords::ru(), &ExtraWords::ruDev(), &ExtraWords::ruAbbr(), &ExtraWords::ruShort(),
          &ExtraWords::ruCommonForms(), &ExtraWords::ruLoanNames()}) {
        for (const auto& word : *list) {
            wordsRu_.insert(word);
        }
    }
    for (const auto& word : ExtraWords::en()) {
        wordsEn_.insert(word);
    }
    isLoaded_ =
        !trigramsRu_.empty() && !trigramsEn_.empty() && !wordsRu_.empty() && !wordsEn_.empty();
}

const LayoutData& LayoutData::shared() {
    static const LayoutData instance(defaultSearchDirectories());
    return instance;
}

std::vector<std::filesystem::path> LayoutData::defaultSearchDirectories() {
    std::vector<std::filesystem::path> directories;
    if (const char* value = std::getenv(kEnvironmentVariable.data()); value && *value) {
        directories.emplace_back(value);
    }
    if (const auto exe = executableDirectory(); !exe.empty()) {
        directories.push_back((exe / kInstalledDataDirectory).lexically_normal());
    }
    std::error_code ec;
    directories.push_back(std::filesystem::current_path(ec) / "resources");
    return directories;
}

std::optional<std::filesystem::path>
LayoutData::dataURL(std::string_view baseName,
                    const std::vector<std::filesystem::path>& searchDirectories) {
    const std::string fileName = std::string(baseName) + ".json";
    for (const auto& directory : searchDirectories) {
        auto candidate = directory / fileName;
        if (isRegularFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

double LayoutData::plausibility(std::string_view word, bool cyrillic) const {
    const TrigramTable& table = cyrillic ? trigramsRu_ : trigramsEn_;
    const std::string padded = " " + text::toLower(word) + " ";
    const auto chars = text::graphemes(padded);
    const std::size_t n = chars.size();
    if (n < 3) {
        return -std::numeric_limits<double>::infinity();
    }
    double sum = 0;
    for (std::size_t i = 0; i + 3 <= n; ++i) {
        // The three clusters are contiguous in the padded text.
        const auto begin = static_cast<std::size_t>(chars[i].data() - padded.data());
        const auto end =
            static_cast<std::size_t>(chars[i + 2].data() + chars[i + 2].size() - padded.data());
        const auto it = table.find(std::string_view(padded).substr(begin, end - begin));
        sum += it != table.end() ? it->second : missingTrigramScore;
    }
    return sum / static_cast<double>(n - 2);
}

} // namespace qz::detection
