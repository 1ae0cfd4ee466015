#include "platform/x11/AtSpiRoles.h"

#include "platform/Accessibility.h"

namespace qz::platform::x11 {

std::string roleName(AtspiRole role, bool multiLine, bool passwordHint) {
    switch (role) {
    case ATSPI_ROLE_PASSWORD_TEXT:
        return Accessibility::secureTextFieldRole;
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_EDITBAR:
    case ATSPI_ROLE_SPIN_BUTTON:
        if (passwordHint) {
            return Accessibility::secureTextFieldRole;
        }
        return multiLine ? "text" : "entry";
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_TERMINAL:
        return "text";
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
        return "document web";
    case ATSPI_ROLE_COMBO_BOX:
        return "combo box";
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return "push button";
    default:
        return "unknown";
    }
}

} // namespace qz::platform::x11
