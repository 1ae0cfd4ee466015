#pragma once

// Knows which keyboard layout is active and switches it; remembers the layout
// the user last used for each script; rebuilds the dynamic keymap on changes.

#include "layouts/DynamicKeymap.h"
#include "layouts/Script.h"
#include "platform/InputSources.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qz::settings {
class AppSettings;
}

namespace qz::layouts {

class LayoutManager {
  public:
    static constexpr double verifyDelay = 0.060;

    LayoutManager(platform::InputSources& sources, DynamicKeymap& keymap,
                  settings::AppSettings& settings, platform::MainQueue& mainQueue);

    void warmUp();
    Script currentScript();
    bool currentIsCyrillic();
    // Selects a layout of the script; true when one was selected.
    bool selectLayout(bool cyrillic);
    // Called on the main queue for every change of the active layout.
    void noteExternalLayoutChange();

    // The script this program last selected (true: Cyrillic), until the layout changes
    // by other means; a late check re-applies it only while it holds.
    std::optional<bool> ownSelection() const { return ownSelection_; }

  private:
    void verifySelect(bool cyrillic, std::string sourceId);
    // The active layout's language, upper-cased to two letters ("RU"); none when unknown.
    std::optional<std::string> currentLanguage();
    // Stores the layout as the script's last one, unless it already is.
    void remember(bool cyrillic, const std::string& id);
    // The enabled layouts that can be selected.
    std::vector<platform::InputSource> enabledKeyboardSources();
    void rebuildKeymap();

    platform::InputSources& sources_;
    DynamicKeymap& keymap_;
    settings::AppSettings& settings_;
    platform::MainQueue& mainQueue_;
    std::optional<bool> ownSelection_;
    bool saidSwitchingUnsupported_ = false;
    std::map<bool, std::string> lastUsedID_;
    std::unordered_map<std::string, Script> scriptByCode_;
    platform::LifetimeToken lifetime_;
};

// Cyrillic for a Russian layout, Latin for any other ASCII-capable one, else other
// (Ukrainian and Greek are other).
Script scriptOf(const platform::InputSource& source);

} // namespace qz::layouts
