#pragma once

// Owning handles for xkbcommon objects. A keymap is shared (it is immutable once
// built and several readers hold it); the rest have one owner.

#include <memory>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace qz::platform::x11 {

struct XkbContextDeleter {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
};
struct XkbStateDeleter {
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};
struct XkbComposeTableDeleter {
    void operator()(xkb_compose_table* p) const { xkb_compose_table_unref(p); }
};
struct XkbComposeStateDeleter {
    void operator()(xkb_compose_state* p) const { xkb_compose_state_unref(p); }
};

using XkbContextPtr = std::unique_ptr<xkb_context, XkbContextDeleter>;
using XkbStatePtr = std::unique_ptr<xkb_state, XkbStateDeleter>;
using XkbComposeTablePtr = std::unique_ptr<xkb_compose_table, XkbComposeTableDeleter>;
using XkbComposeStatePtr = std::unique_ptr<xkb_compose_state, XkbComposeStateDeleter>;
using XkbKeymapPtr = std::shared_ptr<xkb_keymap>;

// Takes over one reference of a freshly created keymap; nullptr stays empty.
inline XkbKeymapPtr adoptKeymap(xkb_keymap* keymap) {
    if (keymap == nullptr) {
        return nullptr;
    }
    return XkbKeymapPtr(keymap, [](xkb_keymap* p) { xkb_keymap_unref(p); });
}

// A context whose messages go to the log instead of stderr.
XkbContextPtr newXkbContext();

} // namespace qz::platform::x11
