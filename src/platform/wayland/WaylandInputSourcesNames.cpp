#include "platform/wayland/WaylandInputSourcesNames.h"

#include "log/Log.h"
#include "platform/x11/XkbLayouts.h"

#include <cstdlib>
#include <expat.h>
#include <fstream>
#include <iterator>

namespace qz::platform::wayland {
namespace {

// Collects <layout> and <variant> items: configItem/name and configItem/description
// (untranslated only; old catalogues carried xml:lang copies).
struct CatalogueReader {
    std::unordered_map<std::string, x11::LayoutName>* names = nullptr;
    std::vector<std::string> path; // open elements
    std::string text;
    bool translated = false;
    std::string itemName;
    std::string itemDescription;
    std::string layout; // the layout whose variants follow

    // The element enclosing the configItem at the top of the stack: "layout" or "variant".
    std::string itemKind() const {
        return path.size() >= 2 && path.back() == "configItem" ? path[path.size() - 2] : "";
    }

    void start(const char* element, const char** attributes) {
        path.emplace_back(element);
        text.clear();
        translated = false;
        for (const char** a = attributes; a[0] != nullptr; a += 2) {
            if (std::string_view(a[0]) == "xml:lang") {
                translated = true;
            }
        }
        if (path.back() == "configItem") {
            itemName.clear();
            itemDescription.clear();
        }
    }

    void end() {
        const std::string element = path.back();
        if (path.size() >= 3 && path[path.size() - 2] == "configItem") {
            if (element == "name") {
                itemName = text;
            } else if (element == "description" && !translated) {
                itemDescription = text;
            }
        }
        if (element == "configItem") {
            finishItem(itemKind());
        }
        path.pop_back();
        text.clear();
    }

    void finishItem(const std::string& kind) {
        if (kind == "layout") {
            layout = itemName;
            add(itemDescription, {itemName, ""});
        } else if (kind == "variant" && !layout.empty()) {
            add(itemDescription, {layout, itemName});
        }
    }

    void add(const std::string& description, x11::LayoutName name) {
        if (!description.empty() && !name.layout.empty()) {
            names->try_emplace(description, std::move(name)); // the first one wins
        }
    }
};

void XMLCALL onStart(void* data, const XML_Char* element, const XML_Char** attributes) {
    static_cast<CatalogueReader*>(data)->start(element, attributes);
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    static_cast<CatalogueReader*>(data)->end();
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    static_cast<CatalogueReader*>(data)->text.append(text, static_cast<std::size_t>(length));
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

} // namespace

LayoutDescriptions::LayoutDescriptions(const std::filesystem::path& rulesXml) {
    std::ifstream file(rulesXml, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    if (content.empty()) {
        qzLog("layout: нет каталога раскладок " + rulesXml.string());
        return;
    }
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        return;
    }
    CatalogueReader reader;
    reader.names = &names_;
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    if (XML_Parse(parser.get(), content.data(), static_cast<int>(content.size()), XML_TRUE) ==
        XML_STATUS_ERROR) {
        qzLog("layout: каталог раскладок не прочитан: " + rulesXml.string());
        names_.clear();
    }
}

std::shared_ptr<const LayoutDescriptions> LayoutDescriptions::system() {
    static const auto catalogue = [] {
        const char* root = std::getenv("XKB_CONFIG_ROOT");
        const std::filesystem::path base =
            root != nullptr && root[0] == '/' ? root : "/usr/share/X11/xkb";
        return std::make_shared<const LayoutDescriptions>(base / "rules" / "evdev.xml");
    }();
    return catalogue;
}

std::optional<x11::LayoutName> LayoutDescriptions::find(const std::string& description) const {
    const auto it = names_.find(description);
    if (it == names_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<InputSource> describeGrabLayouts(xkb_keymap* keymap,
                                             const LayoutDescriptions& descriptions) {
    if (keymap == nullptr) {
        return {};
    }
    std::vector<x11::LayoutName> names;
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
    for (xkb_layout_index_t i = 0; i < count; ++i) {
        const char* description = xkb_keymap_layout_get_name(keymap, i);
        auto name = description != nullptr ? descriptions.find(description) : std::nullopt;
        names.push_back(name.value_or(x11::LayoutName{}));
    }
    // Generic ids first; every layout the catalogue knows then gets its rules name.
    auto sources = x11::describeLayouts(keymap, {});
    for (std::size_t i = 0; i < sources.size() && i < names.size(); ++i) {
        if (!names[i].layout.empty()) {
            sources[i].id = x11::sourceIdOf(names[i]);
            sources[i].languages = x11::languagesOf(names[i].layout);
        }
    }
    return sources;
}

} // namespace qz::platform::wayland
