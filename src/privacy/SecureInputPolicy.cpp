/*
 * Decides whether synthetic typing is allowed by asking the accessibility service afresh on each
 * call; no answer is cached.
 */
#include "privacy/SecureInputPolicy.h"

namespace qz::privacy {

SecureInputPolicy::SecureInputPolicy(platform::Accessibility& accessibility)
    : accessibility_(accessibility) {}

bool SecureInputPolicy::isFocusedElementSecure() {
    const auto element = accessibility_.focusedElement();
    if (!element) {
        return false;
    }
    // Either field may carry the secure role, so both are compared.
    const std::string_view secure = platform::Accessibility::secureTextFieldRole;
    return element->role == secure || element->subrole == secure;
}

bool SecureInputPolicy::canWrite() {
    if (isFocusedElementSecure()) {
        return false;
    }
    // With no focused element the check above passes too, so secure entry must be ruled out before
    // that counts as permission.
    if (!accessibility_.isSecureInputEnabled()) {
        return true;
    }
    // Someone holds secure entry: type only where the focused control can be seen.
    return accessibility_.focusedElement().has_value();
}

bool SecureInputPolicy::isKeyboardCapturedElsewhere() {
    return accessibility_.isSecureInputEnabled();
}

} // namespace qz::privacy
