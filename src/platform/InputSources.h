#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform {

struct InputSource {
    std::string id;                     // e.g. "xkb:ru"
    std::string localizedName;          // e.g. "Russian"
    std::vector<std::string> languages; // e.g. {"ru"}
    bool asciiCapable = false;
    bool selectCapable = true;
    bool hasKeyLayout = true; // its keys can be translated (KeyTranslator)
};

// The keyboard layouts of the session.
class InputSources {
  public:
    virtual ~InputSources() = default;
    // Enabled keyboard layouts in the system's order; empty when the query fails.
    virtual std::vector<InputSource> enabledKeyboardSources() = 0;
    // The active layout; none when unknown.
    virtual std::optional<InputSource> current() = 0;
    // Makes the layout active; 0 on success, a non-zero status otherwise.
    virtual int select(const std::string& id) = 0;
    // The select() status of a desktop that offers no way to switch layouts.
    static constexpr int switchingUnsupported = 100;
    // Called on the main thread after every change of the active layout.
    virtual Subscription observeChanges(std::function<void()> observer) = 0;
};

} // namespace qz::platform
