/*
 * Prefers the attached field's selection, then the highlight elsewhere; an unreadable source hides
 * both.
 */
#include "fakes/FakeSelectionSource.h"

namespace qz::fakes {

std::optional<std::string> FakeSelectionSource::focusedSelection() {
    if (!readable) {
        return std::nullopt;
    }
    if (field != nullptr && field->hasSelection()) {
        return field->selectedText();
    }
    return highlightElsewhere;
}

} // namespace qz::fakes
