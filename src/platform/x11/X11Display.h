#pragma once

// One owned connection to the X server. A lost server (I/O error) does not end
// the process: the connection is marked lost and only closing it is left.
// Each connection is used by one thread.

#include <atomic>
#include <memory>
#include <string>

typedef struct _XDisplay Display;

namespace qz::platform::x11 {

// Switches Xlib to thread-safe mode and installs the error handlers; call it once,
// early, before other threads use Xlib (opening a connection also does it).
void initXlib();

class X11Display {
  public:
    // An empty name means $DISPLAY; nullptr when the server cannot be reached.
    static std::unique_ptr<X11Display> open(const std::string& name);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* get() const { return display_; }
    int fd() const;
    unsigned long root() const;
    // The server went away; Xlib calls on it now return at once without effect.
    bool lost() const { return lost_.load(); }
    std::string name() const;

  private:
    explicit X11Display(Display* display);
    static void onIOErrorExit(Display* display, void* self);

    Display* display_;
    std::atomic<bool> lost_{false};
};

} // namespace qz::platform::x11
