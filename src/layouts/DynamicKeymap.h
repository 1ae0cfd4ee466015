#pragma once

// Conversion tables built from the layouts actually installed: which character
// each physical key types in the chosen Latin and Cyrillic layouts. Once built,
// they replace the static tables of Keymap through its live-table hook.

#include "detection/CharMap.h"
#include "platform/InputSources.h"
#include "platform/KeyTranslator.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qz::layouts {

class DynamicKeymap {
  public:
    DynamicKeymap(platform::InputSources& sources, platform::KeyTranslator& translator);
    ~DynamicKeymap(); // uninstalls the live-table provider it installed

    // Rebuilds from the enabled layouts, preferring these identifiers; keeps the
    // previous tables when no Latin/Cyrillic pair is found.
    void rebuild(const std::string& preferLat, const std::string& preferCyr);

    // (enToRu, ruToEn) for one Latin and one Cyrillic layout.
    std::pair<detection::CharMap, detection::CharMap> buildTables(const std::string& latinId,
                                                                  const std::string& cyrillicId);

    bool isReady() const;
    const detection::CharMap& enToRu() const;
    const detection::CharMap& ruToEn() const;

  private:
    // The key's text; for a dead key, what its second press types.
    std::string keyText(const std::string& sourceId, platform::KeyCode keyCode, bool shift);

    platform::InputSources& sources_;
    platform::KeyTranslator& translator_;
    std::shared_ptr<const detection::CharMap> enToRu_;
    std::shared_ptr<const detection::CharMap> ruToEn_;
    bool installedProvider_ = false;
};

} // namespace qz::layouts
