#pragma once

// Every platform service of an X11 session, built together: the composition
// root asks for this one object and sees only the platform interfaces.

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/InputHook.h"
#include "platform/InputSources.h"
#include "platform/KeyTranslator.h"
#include "platform/MainQueue.h"
#include "platform/SelectionSource.h"
#include "platform/Sound.h"
#include "platform/SyntheticKeyboard.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform::x11 {

class X11Desktop {
  public:
    virtual ~X11Desktop() = default;

    virtual InputHook& inputHook() = 0;
    virtual SyntheticKeyboard& keyboard() = 0;
    virtual InputSources& inputSources() = 0;
    virtual KeyTranslator& keyTranslator() = 0;
    virtual Accessibility& accessibility() = 0;
    virtual SelectionSource& selection() = 0;
    virtual Workspace& workspace() = 0;
    virtual Sound& sound() = 0;
};

// Connects to the display ($DISPLAY when empty) and builds the services; nullptr with a
// reason when no X display can be opened.
std::unique_ptr<X11Desktop> openX11Desktop(MainQueue& mainQueue, Clock& clock,
                                           const std::filesystem::path& resourcesDir,
                                           std::string& error);

// The X extensions the input hook needs that the display ($DISPLAY) lacks, by their
// protocol names; empty when all are there or no display can be opened.
std::vector<std::string> missingInputExtensions();

} // namespace qz::platform::x11
