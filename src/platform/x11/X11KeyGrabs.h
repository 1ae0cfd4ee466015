#pragma once

// Passive synchronous grabs of single keys on the root window, so the hook can
// decide about a press before any application gets it. Each key is grabbed
// with its exact modifiers and their Lock/NumLock variants (never AnyModifier,
// which fails whenever another client grabbed any combination of the key).

#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace qz::platform::x11 {

class X11KeyGrabs {
  public:
    // root: the window the grabs are made on.
    X11KeyGrabs(Display* display, unsigned long root);
    ~X11KeyGrabs();
    X11KeyGrabs(const X11KeyGrabs&) = delete;
    X11KeyGrabs& operator=(const X11KeyGrabs&) = delete;

    // Grabs the key with these modifiers (and the Lock/NumLock variants). With check,
    // waits for the server's answer and, when any variant is taken by another client,
    // undoes the rest and returns false. Without, nothing waits: a combination another
    // client holds is logged once and not asked for again.
    bool grab(unsigned keycode, unsigned modifiers, bool check);
    void ungrab(unsigned keycode, unsigned modifiers);
    void ungrabAll();

  private:
    struct Grab {
        unsigned keycode;
        unsigned modifiers;
    };
    std::vector<unsigned> variants(unsigned modifiers) const;
    // (keycode, modifiers) the server refused to an unchecked grab; shared with the
    // error callbacks, which may come after this object is gone.
    struct Refused {
        std::mutex mutex;
        std::set<std::pair<unsigned, unsigned>> keys;
    };
    void grabUnchecked(unsigned keycode, unsigned modifiers);

    Display* display_;
    unsigned long root_;
    unsigned numLockMask_;
    std::vector<Grab> grabs_;
    std::shared_ptr<Refused> refused_ = std::make_shared<Refused>();
};

} // namespace qz::platform::x11
