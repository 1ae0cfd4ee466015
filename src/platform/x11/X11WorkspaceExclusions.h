#pragma once

// The application ids X11Workspace reports for common terminals, editors and IDEs, and
// password managers: the applications excluded from correction out of the box on Linux.

#include <string>
#include <vector>

namespace qz::platform::x11 {

const std::vector<std::string>& linuxDefaultExcludedAppIds();

} // namespace qz::platform::x11
