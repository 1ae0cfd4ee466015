#pragma once

// AT-SPI roles folded into the few that the Accessibility interface tells apart, under
// AT-SPI's own role names ("password text", "entry" for one line, "text" for several...).

#include <atspi/atspi.h>
#include <string>

namespace qz::platform::x11 {

// passwordHint: the element says by other means (input purpose, attributes) that it
// takes a password.
std::string roleName(AtspiRole role, bool multiLine, bool passwordHint);

} // namespace qz::platform::x11
