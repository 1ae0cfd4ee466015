#include "platform/x11/XkbRulesNames.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qz::platform::x11 {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::vector<std::string_view> splitCommas(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= s.size()) {
        const auto comma = s.find(',', start);
        const auto end = comma == std::string_view::npos ? s.size() : comma;
        parts.push_back(trim(s.substr(start, end - start)));
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<LayoutName>& layouts, bool variants) {
    std::string out;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += variants ? layouts[i].variant : layouts[i].layout;
    }
    return out;
}

} // namespace

std::vector<LayoutName> parseLayoutNames(std::string_view layouts, std::string_view variants) {
    const auto variantParts = splitCommas(variants);
    std::vector<LayoutName> out;
    const auto parts = splitCommas(layouts);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        std::string_view variant = i < variantParts.size() ? variantParts[i] : std::string_view();
        if (const auto open = part.find('(');
            open != std::string_view::npos && part.back() == ')') {
            variant = trim(part.substr(open + 1, part.size() - open - 2));
            part = trim(part.substr(0, open));
        }
        if (!part.empty()) {
            out.push_back({std::string(part), std::string(variant)});
        }
    }
    return out;
}

std::vector<LayoutName> RulesNames::layoutNames() const {
    return parseLayoutNames(layouts, variants);
}

std::optional<RulesNames> readRulesNames(Display* display) {
    const Atom atom = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (atom == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_STRING,
                           &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    // Five NUL-terminated strings, one after the other.
    std::vector<std::string> fields;
    std::string current;
    for (unsigned long i = 0; i < count; ++i) {
        if (data[i] == '\0') {
            fields.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) {
        fields.push_back(current);
    }
    XFree(data);
    fields.resize(5);
    return RulesNames{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

XkbKeymapPtr compileKeymap(xkb_context* context, const std::string& rules, const std::string& model,
                           const std::vector<LayoutName>& layouts, const std::string& options) {
    if (context == nullptr || layouts.empty()) {
        return nullptr;
    }
    const std::string layoutList = joined(layouts, false);
    const std::string variantList = joined(layouts, true);
    const auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const xkb_rule_names names{orNull(rules), orNull(model), layoutList.c_str(),
                               variantList.c_str(), orNull(options)};
    return adoptKeymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

} // namespace qz::platform::x11
