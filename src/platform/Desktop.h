#pragma once

// Every platform service of one desktop session, built together: the composition
// root asks for this one object and sees only the platform interfaces. Each backend
// (X11, Wayland input method) offers one.

#include "platform/Accessibility.h"
#include "platform/InputHook.h"
#include "platform/InputSources.h"
#include "platform/KeyTranslator.h"
#include "platform/SelectionSource.h"
#include "platform/Sound.h"
#include "platform/SyntheticKeyboard.h"
#include "platform/Workspace.h"

namespace qz::platform {

class Desktop {
  public:
    virtual ~Desktop() = default;

    virtual InputHook& inputHook() = 0;
    virtual SyntheticKeyboard& keyboard() = 0;
    virtual InputSources& inputSources() = 0;
    virtual KeyTranslator& keyTranslator() = 0;
    virtual Accessibility& accessibility() = 0;
    virtual SelectionSource& selection() = 0;
    virtual Workspace& workspace() = 0;
    virtual Sound& sound() = 0;
};

} // namespace qz::platform
