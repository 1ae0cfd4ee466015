/*
 * Answers focus and selection queries from the public flags and the attached field as they stand
 * at the moment of the call.
 */
#include "fakes/FakeAccessibility.h"

namespace qz::fakes {

std::optional<platform::FocusedElement> FakeAccessibility::focusedElement() {
    if (focused && field != nullptr && field->isPassword) {
        return platform::FocusedElement{secureTextFieldRole, {}};
    }
    return focused;
}

std::optional<platform::SelectionRead> FakeAccessibility::selectedText() {
    if (!selectionReadable || field == nullptr || !field->hasSelection()) {
        return std::nullopt;
    }
    platform::SelectionRead read{field->selectedText(), applicationId, nullptr};
    if (writeBackSupported) {
        // Each attempt is recorded, also one set to fail, which leaves the field alone. The
        // callback keeps a pointer to this object, which must therefore outlive the read.
        read.writeBack = [this](const std::string& text) {
            writeBacks.push_back(text);
            if (writeBackSucceeds && field != nullptr) {
                field->type(text);
            }
            return writeBackSucceeds;
        };
    }
    return read;
}

} // namespace qz::fakes
