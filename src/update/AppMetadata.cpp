/*
 * Finds out which application an unpacked tree belongs to from its AppStream metadata. It lists
 * the metadata files in the tree, chooses one, extracts the component's id by plain text search
 * and compares it with the expected identifier. No XML parser is involved, so only the literal
 * tags are recognised.
 */
#include "update/AppMetadata.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace qz::update {

namespace fs = std::filesystem;

// Gives nullopt when there is no component element, an empty string when it has no complete id,
// else the id without surrounding whitespace.
std::optional<std::string> appStreamComponentId(std::string_view xml) {
    std::size_t component = 0;
    for (;;) {
        component = xml.find("<component", component);
        if (component == std::string_view::npos) {
            return std::nullopt;
        }
        // "<component" is 10 characters long. In "<components>" the next one is "s", so the search
        // goes on; at the end of the text '\0' stands in and nothing more is found.
        char next = component + 10 < xml.size() ? xml[component + 10] : '\0';
        if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
            break;
        }
        component += 10; // "<components>" or another element
    }
    auto open = xml.find("<id>", component);
    auto close = open == std::string_view::npos ? open : xml.find("</id>", open);
    if (close == std::string_view::npos) {
        return std::string();
    }
    // "<id>" takes 4 characters: with open at 20 and close at 30 the id is the 6 characters from
    // 24.
    auto id = xml.substr(open + 4, close - open - 4);
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!id.empty() && isSpace(id.front())) {
        id.remove_prefix(1);
    }
    while (!id.empty() && isSpace(id.back())) {
        id.remove_suffix(1);
    }
    return std::string(id);
}

std::string identifierProblem(const fs::path& tree, std::string_view identifier,
                              const std::string& wrongIdentifier) {
    auto folder = tree / kMetainfoFolder;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        // The suffix is 13 characters, so a file named just ".metainfo.xml" is left out. Links are
        // left out too, as their own status is examined.
        if (name.size() > 13 && name.ends_with(".metainfo.xml") &&
            fs::is_regular_file(it->symlink_status(ec))) {
            files.push_back(it->path());
        }
    }
    if (files.empty()) {
        return std::string(kMetainfoFolder) + ": " +
               (ec ? ec.message() : std::string("no AppStream metadata"));
    }
    // Ours by name when present, else whichever comes first: its id tells whose tree it is.
    std::sort(files.begin(), files.end());
    auto own =
        std::find(files.begin(), files.end(), folder / (std::string(identifier) + ".metainfo.xml"));
    const auto& file = own != files.end() ? *own : files.front();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return file.lexically_relative(tree).string() + ": " + std::strerror(errno);
    }
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto id = appStreamComponentId(xml);
    if (!id) {
        return file.lexically_relative(tree).string() + ": not AppStream metadata";
    }
    // The id is compared even when the file name matched, and a missing id counts as a wrong one.
    return *id == identifier ? std::string() : wrongIdentifier;
}

} // namespace qz::update
