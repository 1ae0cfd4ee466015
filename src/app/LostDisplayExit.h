#pragma once

// Qt ends the process with exit(1) from inside its event loop when its connection
// to the X server (or the Wayland compositor) breaks: no destructor runs and nothing
// would say why. This notices that exit, says why in the log and on stderr, and lets
// the log drain.

namespace qz::app {

// Call once the application object exists; until mainReturning() is called, an exit
// taken while Qt's X connection is broken is reported.
void reportLostDisplayOnExit();
void mainReturning();

// On Wayland: from now on an exit is explained when the compositor went away.
void watchCompositor();
// The input method's connection to the compositor broke (any thread): says so in the log
// and on stderr and ends the event loop with status 1, unless Qt, whose own connection
// broke too, ends the process first (then the exit handler says it).
void reportLostCompositor();

} // namespace qz::app
