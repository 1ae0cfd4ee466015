#pragma once

// AT-SPI roles in the vocabulary of the Accessibility interface ("AXSecureTextField" for
// a password field, "AXTextField", "AXTextArea", ...).

#include <atspi/atspi.h>
#include <string>

namespace qz::platform::x11 {

// passwordHint: the element says by other means (input purpose, attributes) that it
// takes a password.
std::string roleName(AtspiRole role, bool multiLine, bool passwordHint);

} // namespace qz::platform::x11
