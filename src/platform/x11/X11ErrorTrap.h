#pragma once

// X protocol errors without dying. Xlib has one error handler per process and
// its default one exits; ours is installed once and routes each error by
// connection: into an active trap, else (for a connection adopted here) to one
// log line, else to the handler that was installed before ours, if any.

#include <functional>

typedef struct _XDisplay Display;

namespace qz::platform::x11 {

namespace X11Errors {
// Installs the process-wide handlers (idempotent). X I/O errors are then left to
// each connection's exit handler instead of ending the process.
void install();
// Errors on this connection are logged and survived from now on.
void adopt(Display* display);
void release(Display* display);
// The requests first..last on this connection were sent without waiting for their
// answer: an error of one of them goes to onError (with its request number) instead of
// the log. Forgotten once the server has handled them.
void expect(Display* display, unsigned long first, unsigned long last,
            std::function<void(unsigned long request, int errorCode)> onError);
} // namespace X11Errors

// Catches the errors of one connection while it lives; one trap per connection at a time.
class X11ErrorTrap {
  public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled everything sent so far and returns the
    // first error code caught (Success when none).
    int sync();

  private:
    Display* display_;
};

} // namespace qz::platform::x11
