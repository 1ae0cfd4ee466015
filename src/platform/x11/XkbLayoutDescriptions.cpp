#include "platform/x11/XkbLayoutDescriptions.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <xkbcommon/xkbcommon.h>

namespace qz::platform::x11 {
namespace {

std::string decodeEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities) {
            if (text.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

// The text of the element that starts at `from` (its opening tag), and where it ends.
std::string_view elementText(std::string_view xml, std::size_t from, std::string_view tag,
                             std::size_t& end) {
    const std::size_t start = from + tag.size() + 2;
    const std::size_t close = xml.find("</", start);
    end = close == std::string_view::npos ? xml.size() : close;
    return xml.substr(start, end - start);
}

} // namespace

std::map<std::string, LayoutName, std::less<>> parseLayoutRegistry(std::string_view xml) {
    std::map<std::string, LayoutName, std::less<>> registry;
    // The first <name> after <layout> or <variant> names it, the <description> after that
    // describes it; models and options, listed elsewhere, are never between.
    enum class Next { nothing, name, description } next = Next::nothing;
    bool inVariant = false;
    LayoutName current;
    std::size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(pos);
        std::size_t end = pos + 1;
        if (rest.starts_with("<layout>")) {
            inVariant = false;
            next = Next::name;
        } else if (rest.starts_with("<variant>")) {
            inVariant = true;
            next = Next::name;
        } else if (rest.starts_with("<name>") && next == Next::name) {
            const std::string name = decodeEntities(elementText(xml, pos, "name", end));
            if (inVariant) {
                current.variant = name;
            } else {
                current = {name, ""};
            }
            next = Next::description;
        } else if (rest.starts_with("<description>") && next == Next::description) {
            registry.emplace(decodeEntities(elementText(xml, pos, "description", end)), current);
            next = Next::nothing;
        }
        pos = end;
    }
    return registry;
}

std::filesystem::path defaultLayoutRegistry() {
    const char* root = std::getenv("XKB_CONFIG_ROOT");
    const std::filesystem::path base =
        root != nullptr && *root != '\0' ? root : "/usr/share/X11/xkb";
    return base / "rules" / "evdev.xml";
}

std::vector<LayoutName>
layoutNamesByDescription(xkb_keymap* keymap,
                         const std::map<std::string, LayoutName, std::less<>>& registry) {
    std::vector<LayoutName> names;
    if (keymap == nullptr) {
        return names;
    }
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
    for (xkb_layout_index_t i = 0; i < count; ++i) {
        const char* description = xkb_keymap_layout_get_name(keymap, i);
        const auto found = description != nullptr ? registry.find(description) : registry.end();
        if (found == registry.end()) {
            return {};
        }
        names.push_back(found->second);
    }
    return names;
}

std::vector<LayoutName> layoutNamesByDescription(xkb_keymap* keymap) {
    // Read at the first keymap that needs it: a quarter of a megabyte, off the key path.
    static const auto registry = [] {
        std::ifstream in(defaultLayoutRegistry());
        std::ostringstream text;
        text << in.rdbuf();
        return parseLayoutRegistry(text.str());
    }();
    return layoutNamesByDescription(keymap, registry);
}

} // namespace qz::platform::x11
