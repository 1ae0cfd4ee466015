#pragma once

// One running copy per user and display: the first copy listens on a local socket in the
// user's private runtime directory, named after the display; a later copy on the same
// display finds it, asks it to come forward, and exits. A second session of the same user
// (a nested or remote display) runs its own copy.

#include "platform/Subscription.h"

#include <QLocalServer>
#include <QString>
#include <string>

namespace qz::app {

class SingleInstance {
  public:
    enum class Claim {
        owner,        // this process is now the one instance
        otherRunning, // another copy answered and has been asked to come forward
        failed,       // nobody answers, but listening failed: an error, not a second copy
    };

    // The socket path for this user and display: $XDG_RUNTIME_DIR/qz-reraduvu-<display>.sock,
    // else a per-user name in the temp dir.
    static QString socketPath();
    // The same from explicit parts (display: $DISPLAY, else $WAYLAND_DISPLAY).
    static QString socketPathFor(const QString& runtimeDir, const QString& tempDir, unsigned uid,
                                 const QString& display);

    explicit SingleInstance(QString path = socketPath());

    // waitForReleaseMs > 0: a copy restarted after an update, whose predecessor may still be
    // shutting down, waits up to that long for the socket to be let go instead of handing over.
    // error says why on failed.
    Claim claim(std::string& error, int waitForReleaseMs = 0);
    // Called on the main thread when a later copy asks this one to come forward.
    platform::Observers<> onActivationRequest;

  private:
    bool answers();

    QString path_;
    QLocalServer server_;
};

} // namespace qz::app
