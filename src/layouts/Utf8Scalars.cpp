#include "layouts/Utf8Scalars.h"

#include <utf8proc.h>

namespace qz::layouts {

std::vector<Scalar> scalars(std::string_view text) {
    std::vector<Scalar> out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t cp = 0;
        const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
        const auto n =
            utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
        const std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 1;
        out.push_back({n > 0 ? static_cast<char32_t>(cp) : U'\uFFFD', text.substr(pos, length)});
        pos += length;
    }
    return out;
}

std::size_t utf16Length(char32_t scalar) {
    return scalar > 0xFFFF ? 2 : 1;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const auto& s : scalars(text)) {
        units += utf16Length(s.value);
    }
    return units;
}

std::vector<std::string_view> utf16Runs(std::string_view text, std::size_t maxUnits) {
    std::vector<std::string_view> runs;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t units = 0;
    for (const auto& s : scalars(text)) {
        const std::size_t n = utf16Length(s.value);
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

} // namespace qz::layouts
