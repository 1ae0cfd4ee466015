#include "platform/x11/XkbCompose.h"

#include <cstdlib>
#include <utility>

namespace qz::platform::x11 {
namespace {

constexpr std::pair<xkb_keysym_t, const char*> kSpacing[] = {
    {XKB_KEY_dead_grave, "`"},
    {XKB_KEY_dead_acute, "\u00B4"},
    {XKB_KEY_dead_circumflex, "^"},
    {XKB_KEY_dead_tilde, "~"},
    {XKB_KEY_dead_macron, "\u00AF"},
    {XKB_KEY_dead_breve, "\u02D8"},
    {XKB_KEY_dead_abovedot, "\u02D9"},
    {XKB_KEY_dead_diaeresis, "\u00A8"},
    {XKB_KEY_dead_abovering, "\u02DA"},
    {XKB_KEY_dead_doubleacute, "\u02DD"},
    {XKB_KEY_dead_caron, "\u02C7"},
    {XKB_KEY_dead_cedilla, "\u00B8"},
    {XKB_KEY_dead_ogonek, "\u02DB"},
    {XKB_KEY_dead_iota, "\u037A"},
    {XKB_KEY_dead_doublegrave, "\u02F5"},
};

std::string processLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

// The C locale's table predates UTF-8; every Unicode locale includes en_US.UTF-8's.
std::string composeLocale() {
    const std::string locale = processLocale();
    if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) {
        return "en_US.UTF-8";
    }
    return locale;
}

} // namespace

bool isDeadKeysym(xkb_keysym_t keysym) {
    return keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_longsolidusoverlay;
}

std::string spacingTextOfDeadKey(xkb_keysym_t keysym) {
    for (const auto& [dead, text] : kSpacing) {
        if (dead == keysym) {
            return text;
        }
    }
    return {};
}

XkbComposeTablePtr loadComposeTable(xkb_context* context) {
    if (context == nullptr) {
        return nullptr;
    }
    const std::string locale = composeLocale();
    XkbComposeTablePtr table(
        xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS));
    if (!table && locale != "en_US.UTF-8") {
        table.reset(xkb_compose_table_new_from_locale(context, "en_US.UTF-8",
                                                      XKB_COMPOSE_COMPILE_NO_FLAGS));
    }
    return table;
}

} // namespace qz::platform::x11
