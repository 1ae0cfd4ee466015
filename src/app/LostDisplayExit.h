#pragma once

// Qt ends the process with exit(1) from inside its event loop when its connection
// to the X server breaks: no destructor runs and nothing would say why. This
// notices that exit, says why in the log and on stderr, and lets the log drain.

namespace qz::app {

// Call once the application object exists; until mainReturning() is called, an exit
// taken while Qt's X connection is broken is reported.
void reportLostDisplayOnExit();
void mainReturning();

// The Wayland compositor went away (the input method's connection broke): says so in
// the log and on stderr and ends the event loop with status 1.
void exitForLostCompositor();

} // namespace qz::app
