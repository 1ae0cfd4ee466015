#include "platform/x11/X11KeyGrabs.h"

#include "log/Log.h"
#include "platform/x11/X11ErrorTrap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <string>

namespace qz::platform::x11 {

X11KeyGrabs::X11KeyGrabs(Display* display, unsigned long root) : display_(display), root_(root) {
    numLockMask_ = XkbKeysymToModifiers(display_, XK_Num_Lock);
    if (numLockMask_ == 0) {
        numLockMask_ = Mod2Mask;
    }
}

X11KeyGrabs::~X11KeyGrabs() {
    ungrabAll();
}

std::vector<unsigned> X11KeyGrabs::variants(unsigned modifiers) const {
    return {modifiers, modifiers | LockMask, modifiers | numLockMask_,
            modifiers | LockMask | numLockMask_};
}

bool X11KeyGrabs::grab(unsigned keycode, unsigned modifiers, bool check) {
    if (std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) {
            return g.keycode == keycode && g.modifiers == modifiers;
        })) {
        return true;
    }
    if (check) {
        X11ErrorTrap trap(display_);
        for (const unsigned mods : variants(modifiers)) {
            XGrabKey(display_, static_cast<int>(keycode), mods, root_, False, GrabModeAsync,
                     GrabModeSync);
        }
        if (trap.sync() != Success) {
            // Ours are released; another client's grab of the same combination is not
            // touched by an ungrab from this connection.
            for (const unsigned mods : variants(modifiers)) {
                XUngrabKey(display_, static_cast<int>(keycode), mods, root_);
            }
            trap.sync();
            return false;
        }
    } else {
        grabUnchecked(keycode, modifiers);
    }
    grabs_.push_back({keycode, modifiers});
    return true;
}

// Esc is grabbed anew for each possible undo, on the key path: when another client holds
// one of its combinations (Esc with Lock, say), asking again would cost a BadAccess and a
// log line per conversion.
void X11KeyGrabs::grabUnchecked(unsigned keycode, unsigned modifiers) {
    std::vector<unsigned> sent;
    {
        std::lock_guard lock(refused_->mutex);
        for (const unsigned mods : variants(modifiers)) {
            if (!refused_->keys.contains({keycode, mods})) {
                sent.push_back(mods);
            }
        }
    }
    if (sent.empty()) {
        return;
    }
    // One request per grab, numbered in order.
    const unsigned long first = NextRequest(display_);
    for (const unsigned mods : sent) {
        XGrabKey(display_, static_cast<int>(keycode), mods, root_, False, GrabModeAsync,
                 GrabModeSync);
    }
    X11Errors::expect(display_, first, first + sent.size() - 1,
                      [refused = refused_, keycode, sent, first](unsigned long request, int code) {
                          const unsigned mods = sent[request - first];
                          {
                              std::lock_guard lock(refused->mutex);
                              refused->keys.insert({keycode, mods});
                          }
                          qzLog("x11: клавиша " + std::to_string(keycode) + " с модификаторами " +
                                std::to_string(mods) + " занята другой программой (ошибка " +
                                std::to_string(code) + "), больше не запрашивается");
                      });
    XFlush(display_);
}

void X11KeyGrabs::ungrab(unsigned keycode, unsigned modifiers) {
    const auto it = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) {
        return g.keycode == keycode && g.modifiers == modifiers;
    });
    if (it == grabs_.end()) {
        return;
    }
    for (const unsigned mods : variants(modifiers)) {
        XUngrabKey(display_, static_cast<int>(keycode), mods, root_);
    }
    XFlush(display_);
    grabs_.erase(it);
}

void X11KeyGrabs::ungrabAll() {
    while (!grabs_.empty()) {
        ungrab(grabs_.back().keycode, grabs_.back().modifiers);
    }
}

} // namespace qz::platform::x11
