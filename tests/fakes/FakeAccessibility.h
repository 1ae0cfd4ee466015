#pragma once

// The accessibility service of the fake desktop: the focused control, the
// permission and secure-entry flags, and the selection of the on-screen field.

#include "fakes/FakeTextField.h"
#include "platform/Accessibility.h"

#include <optional>
#include <string>
#include <vector>

namespace qz::fakes {

class FakeAccessibility : public platform::Accessibility {
  public:
    FakeAccessibility() = default;
    explicit FakeAccessibility(FakeTextField& field) : field(&field) {}

    // The focused element; a password FakeTextField always reports the secure role.
    std::optional<platform::FocusedElement> focusedElement() override;
    bool isTrusted() override { return trusted; }
    bool isSecureInputEnabled() override { return secureInput; }
    // The selection of the attached field, if any is selected and reading works.
    std::optional<platform::SelectionRead> selectedText() override;

    void focusPasswordField() { focused = platform::FocusedElement{secureTextFieldRole, {}}; }
    void failFocusQuery() { focused.reset(); }

    FakeTextField* field = nullptr;
    // none: the query fails
    std::optional<platform::FocusedElement> focused = platform::FocusedElement{"text", {}};
    bool trusted = true;
    bool secureInput = false; // another program has secure keyboard entry on

    bool selectionReadable = true; // false: the read fails
    std::string applicationId = "org.example.editor";
    bool writeBackSupported = true;
    bool writeBackSucceeds = true; // when false, the field is left as it was
    std::vector<std::string> writeBacks;
};

} // namespace qz::fakes
