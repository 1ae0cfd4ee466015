/*
 * Measures scalars in UTF-16 units and cuts UTF-8 text into runs by that measure. The runs are
 * views into the caller's text, which must outlive them.
 */
#include "replacement/Utf8Scalars.h"

namespace qz::replacement {

std::size_t utf16Length(char32_t scalar) {
    return scalar > 0xFFFF ? 2 : 1;
}

std::vector<std::string_view> utf16Runs(std::string_view text, std::size_t maxUnits) {
    std::vector<std::string_view> runs;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t units = 0;
    for (const auto& s : scalars(text)) {
        const std::size_t n = utf16Length(s.value);
        // With maxUnits 3, "ab" followed by an emoji gives 2 + 2 > 3, so "ab" is closed first.
        if (units > 0 && units + n > maxUnits) {
            runs.push_back(text.substr(start, end - start));
            start = end;
            units = 0;
        }
        units += n;
        end += s.bytes.size();
    }
    if (end > start) {
        runs.push_back(text.substr(start, end - start));
    }
    return runs;
}

} // namespace qz::replacement
