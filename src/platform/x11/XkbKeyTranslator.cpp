#include "platform/x11/XkbKeyTranslator.h"

#include "platform/x11/XKeycodes.h"
#include "platform/x11/XkbCompose.h"
#include "platform/x11/XkbLayouts.h"
#include "platform/x11/XkbRulesNames.h"

#include <X11/X.h>
#include <algorithm>

namespace qz::platform::x11 {
namespace {

std::string keysymText(xkb_keysym_t keysym) {
    char buffer[16] = {};
    const int n = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
    return n > 1 ? std::string(buffer) : std::string();
}

// Keyboard models without the ISO key; pc105 and most others have it.
bool isAnsiModel(const std::string& model) {
    return model == "pc101" || model == "pc104" || model == "pc104alt";
}

} // namespace

XkbKeyTranslator::Built XkbKeyTranslator::fromNames(const std::string& layouts,
                                                    const std::string& model) {
    Built built;
    const auto names = parseLayoutNames(layouts);
    auto translator = std::make_unique<XkbKeyTranslator>();
    auto keymap = compileKeymap(translator->context_.get(), {}, model, names, {});
    if (!keymap || xkb_keymap_num_layouts(keymap.get()) != names.size()) {
        return built;
    }
    built.sources = describeLayouts(keymap.get(), names);
    std::vector<std::string> ids;
    for (const auto& source : built.sources) {
        ids.push_back(source.id);
    }
    translator->setKeymap(std::move(keymap), std::move(ids), model);
    built.translator = std::move(translator);
    return built;
}

XkbKeyTranslator::XkbKeyTranslator() : context_(newXkbContext()) {}

XkbKeyTranslator::~XkbKeyTranslator() = default;

void XkbKeyTranslator::setKeymap(XkbKeymapPtr keymap, std::vector<std::string> sourceIds,
                                 std::string model) {
    // The state refers to the keymap: drop it first.
    state_.reset();
    keymap_ = std::move(keymap);
    sourceIds_ = std::move(sourceIds);
    model_ = std::move(model);
    if (keymap_) {
        state_.reset(xkb_state_new(keymap_.get()));
    }
}

std::optional<xkb_layout_index_t> XkbKeyTranslator::layoutOf(const std::string& sourceId) const {
    const auto it = std::find(sourceIds_.begin(), sourceIds_.end(), sourceId);
    if (it == sourceIds_.end() || !keymap_) {
        return std::nullopt;
    }
    const auto index = static_cast<xkb_layout_index_t>(it - sourceIds_.begin());
    if (index >= xkb_keymap_num_layouts(keymap_.get())) {
        return std::nullopt;
    }
    return index;
}

platform::TranslatedKey XkbKeyTranslator::translate(const std::string& sourceId,
                                                    platform::KeyCode keyCode, bool shift,
                                                    std::uint32_t deadKeyState) {
    const auto layout = layoutOf(sourceId);
    const unsigned keycode = xKeycode(keyCode);
    if (!layout || !state_) {
        return {};
    }
    xkb_state_update_mask(state_.get(), shift ? ShiftMask : 0, 0, 0, 0, 0, *layout);
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_.get(), keycode);
    char buffer[64] = {};
    xkb_state_key_get_utf8(state_.get(), keycode, buffer, sizeof buffer);
    const std::string text = buffer;
    if (deadKeyState != 0) {
        return {afterDeadKey(deadKeyState, keysym, text), 0};
    }
    if (isDeadKeysym(keysym)) {
        return {{}, keysym};
    }
    return {text, 0};
}

std::string XkbKeyTranslator::afterDeadKey(xkb_keysym_t dead, xkb_keysym_t keysym,
                                           const std::string& text) {
    if (!composeLoaded_) {
        composeLoaded_ = true;
        composeTable_ = loadComposeTable(context_.get());
        if (composeTable_) {
            compose_.reset(xkb_compose_state_new(composeTable_.get(), XKB_COMPOSE_STATE_NO_FLAGS));
        }
    }
    const std::string spacing = spacingTextOfDeadKey(dead);
    if (compose_) {
        xkb_compose_state_reset(compose_.get());
        xkb_compose_state_feed(compose_.get(), dead);
        xkb_compose_state_feed(compose_.get(), keysym);
        if (xkb_compose_state_get_status(compose_.get()) == XKB_COMPOSE_COMPOSED) {
            char buffer[64] = {};
            xkb_compose_state_get_utf8(compose_.get(), buffer, sizeof buffer);
            if (buffer[0] != '\0') {
                return buffer;
            }
            return keysymText(xkb_compose_state_get_one_sym(compose_.get()));
        }
    }
    if (keysym == dead) {
        return spacing;
    }
    // Not a sequence: both characters come out, as most systems type them.
    return spacing + (isDeadKeysym(keysym) ? spacingTextOfDeadKey(keysym) : text);
}

bool XkbKeyTranslator::hasKey102nd() {
    if (isAnsiModel(model_)) {
        return false;
    }
    if (!keymap_) {
        return true;
    }
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap_.get());
    for (xkb_layout_index_t layout = 0; layout < count; ++layout) {
        if (!isAsciiCapable(keymap_.get(), layout)) {
            continue;
        }
        const xkb_keysym_t* syms = nullptr;
        const int n =
            xkb_keymap_key_get_syms_by_level(keymap_.get(), xKeycode(KEY_102ND), layout, 0, &syms);
        return n > 0;
    }
    return true;
}

} // namespace qz::platform::x11
