#pragma once

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform::x11 {

// The X11 session's services.
class X11Desktop : public Desktop {};

// Connects to the display ($DISPLAY when empty) and builds the services; nullptr with a
// reason when no X display can be opened.
std::unique_ptr<X11Desktop> openX11Desktop(MainQueue& mainQueue, Clock& clock,
                                           const std::filesystem::path& resourcesDir,
                                           std::string& error);

// The X extensions the input hook needs that the display ($DISPLAY) lacks, by their
// protocol names; empty when all are there or no display can be opened.
std::vector<std::string> missingInputExtensions();

} // namespace qz::platform::x11
