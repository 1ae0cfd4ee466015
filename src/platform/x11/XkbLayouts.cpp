#include "platform/x11/XkbLayouts.h"

#include "platform/x11/XKeycodes.h"
#include "platform/x11/XkbHandles.h"

#include <X11/X.h>
#include <array>
#include <utility>

namespace qz::platform::x11 {
namespace {

// Layout codes whose language code differs from them.
constexpr std::pair<std::string_view, std::string_view> kLanguageOfCode[] = {
    {"us", "en"},    {"gb", "en"}, {"au", "en"}, {"ua", "uk"},  {"gr", "el"}, {"by", "be"},
    {"kz", "kk"},    {"cz", "cs"}, {"dk", "da"}, {"se", "sv"},  {"ee", "et"}, {"il", "he"},
    {"jp", "ja"},    {"kr", "ko"}, {"cn", "zh"}, {"ir", "fa"},  {"am", "hy"}, {"ge", "ka"},
    {"br", "pt"},    {"at", "de"}, {"ch", "de"}, {"si", "sl"},  {"rs", "sr"}, {"vn", "vi"},
    {"latam", "es"}, {"kg", "ky"}, {"tj", "tg"}, {"epo", "eo"},
};

// The 26 letter keys of a US keyboard.
constexpr KeyCode kLetterKeys[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                   KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                   KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

bool isAsciiLetter(std::uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::uint32_t levelOneChar(xkb_keymap* keymap, unsigned keycode, xkb_layout_index_t layout) {
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms);
    return n == 1 ? xkb_keysym_to_utf32(syms[0]) : 0;
}

} // namespace

std::string sourceIdOf(const LayoutName& name) {
    std::string id = "xkb:" + name.layout;
    if (!name.variant.empty()) {
        id += "(" + name.variant + ")";
    }
    return id;
}

std::vector<std::string> languagesOf(std::string_view layoutCode) {
    for (const auto& [code, language] : kLanguageOfCode) {
        if (code == layoutCode) {
            return {std::string(language)};
        }
    }
    return {std::string(layoutCode)};
}

bool isAsciiCapable(xkb_keymap* keymap, xkb_layout_index_t layout) {
    for (const KeyCode key : kLetterKeys) {
        if (!isAsciiLetter(levelOneChar(keymap, xKeycode(key), layout))) {
            return false;
        }
    }
    return true;
}

std::vector<InputSource> describeLayouts(xkb_keymap* keymap, const std::vector<LayoutName>& names) {
    std::vector<InputSource> sources;
    if (keymap == nullptr) {
        return sources;
    }
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
    const bool named = names.size() == count;
    for (xkb_layout_index_t i = 0; i < count; ++i) {
        InputSource source;
        if (named) {
            source.id = sourceIdOf(names[i]);
            source.languages = languagesOf(names[i].layout);
        } else {
            source.id = "xkb:group" + std::to_string(i + 1);
        }
        const char* name = xkb_keymap_layout_get_name(keymap, i);
        source.localizedName = name != nullptr ? name : source.id;
        source.asciiCapable = isAsciiCapable(keymap, i);
        sources.push_back(std::move(source));
    }
    return sources;
}

std::string layoutFingerprint(xkb_keymap* keymap) {
    std::string print;
    if (keymap == nullptr) {
        return print;
    }
    XkbStatePtr state(xkb_state_new(keymap));
    if (!state) {
        return print;
    }
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
    for (xkb_layout_index_t layout = 0; layout < count; ++layout) {
        const char* name = xkb_keymap_layout_get_name(keymap, layout);
        print += name != nullptr ? name : "?";
        for (const unsigned mods : {0u, static_cast<unsigned>(ShiftMask)}) {
            xkb_state_update_mask(state.get(), mods, 0, 0, 0, 0, layout);
            for (const KeyCode key : characterKeys) {
                char text[16] = {};
                xkb_state_key_get_utf8(state.get(), xKeycode(key), text, sizeof text);
                print += text;
                print += '\x1f';
            }
        }
        print += '\x1e';
    }
    return print;
}

} // namespace qz::platform::x11
