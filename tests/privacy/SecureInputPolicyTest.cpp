/*
 * Checks SecureInputPolicy's two answers, whether the focused element is secure and whether
 * writing is allowed, against a fake accessibility service. Each table row sets the focused
 * element and the secure-entry flag, then builds a new policy over that fake. A password role or
 * subrole gives a secure element and blocks writing.
 */
#include "privacy/SecureInputPolicy.h"

#include "fakes/FakeAccessibility.h"

#include <gtest/gtest.h>

namespace qz::privacy {
namespace {

using platform::FocusedElement;

TEST(SecureInputPolicy, PasswordFieldsAndBlindSecureEntryBlockWriting) {
    const FocusedElement textField{"entry", std::nullopt};
    const FocusedElement passwordByRole{"password text", std::nullopt};
    const FocusedElement passwordBySubrole{"entry", "password text"};
    struct Case {
        const char* name;
        std::optional<FocusedElement> focused; // none: the query fails
        bool secureInput;
        // The two answers can differ: with secure entry on and the focus query failing, the
        // element is not reported as secure, yet writing is refused.
        bool secure;
        bool canWrite;
    };
    const Case cases[] = {
        {"plain field", textField, false, false, true},
        {"password field by role", passwordByRole, false, true, false},
        {"password field by subrole", passwordBySubrole, false, true, false},
        {"secure entry on, field visible", textField, true, false, true},
        {"secure entry on, field unknown", std::nullopt, true, false, false},
        {"secure entry off, field unknown", std::nullopt, false, false, true},
    };
    for (const auto& c : cases) {
        fakes::FakeAccessibility accessibility;
        accessibility.focused = c.focused;
        accessibility.secureInput = c.secureInput;
        SecureInputPolicy policy(accessibility);
        EXPECT_EQ(policy.isFocusedElementSecure(), c.secure) << c.name;
        EXPECT_EQ(policy.canWrite(), c.canWrite) << c.name;
    }
}

} // namespace
} // namespace qz::privacy
