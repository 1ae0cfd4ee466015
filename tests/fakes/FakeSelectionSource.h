#pragma once

// The focused selection of the fake desktop: the attached field's selection.

#include "fakes/FakeTextField.h"
#include "platform/SelectionSource.h"

#include <optional>
#include <string>

namespace qz::fakes {

class FakeSelectionSource : public platform::SelectionSource {
  public:
    // The selection of the attached field, when reading it works.
    std::optional<std::string> focusedSelection() override;

    FakeTextField* field = nullptr; // whose selection is the focused selection
    // Highlighted elsewhere in the focused application (a terminal's scrollback): the
    // focused selection while the field has none.
    std::optional<std::string> highlightElsewhere;
    bool readable = true;
};

} // namespace qz::fakes
