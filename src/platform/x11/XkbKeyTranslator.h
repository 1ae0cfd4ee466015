#pragma once

// What each physical key types in each layout, from an xkbcommon keymap: the
// server's (kept current by X11InputSources) or one compiled from layout names
// without any display. Used on one thread.

#include "platform/InputSources.h"
#include "platform/KeyTranslator.h"
#include "platform/x11/XkbHandles.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform::x11 {

class XkbKeyTranslator : public platform::KeyTranslator {
  public:
    struct Built {
        std::unique_ptr<XkbKeyTranslator> translator; // nullptr when the names do not compile
        std::vector<platform::InputSource> sources;   // in layout order
    };
    // From layout names such as "us,ru" or "us,ru(phonetic)"; needs no X server.
    static Built fromNames(const std::string& layouts, const std::string& model = {});

    XkbKeyTranslator();
    ~XkbKeyTranslator() override;

    // Switches to this keymap; sourceIds[i] names layout i. The keyboard model it was
    // made for ("pc104") tells an ANSI keyboard, which keymaps alone rarely do.
    void setKeymap(XkbKeymapPtr keymap, std::vector<std::string> sourceIds, std::string model = {});

    platform::TranslatedKey translate(const std::string& sourceId, platform::KeyCode keyCode,
                                      bool shift, std::uint32_t deadKeyState) override;
    bool hasKey102nd() override;

  private:
    std::optional<xkb_layout_index_t> layoutOf(const std::string& sourceId) const;
    // The text after a dead key: composed, or the dead key's own character followed by the key's.
    std::string afterDeadKey(xkb_keysym_t dead, xkb_keysym_t keysym, const std::string& text);

    XkbContextPtr context_;
    XkbKeymapPtr keymap_;
    XkbStatePtr state_;
    std::vector<std::string> sourceIds_;
    std::string model_;
    bool composeLoaded_ = false;
    XkbComposeTablePtr composeTable_;
    XkbComposeStatePtr compose_;
};

} // namespace qz::platform::x11
