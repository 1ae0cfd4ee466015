#pragma once

// One running copy per user: the first copy listens on a local socket in the
// user's private runtime directory; a later copy finds it, asks it to come
// forward, and exits.

#include <QLocalServer>
#include <QString>
#include <functional>

namespace qz::app {

class SingleInstance {
  public:
    // The socket path: $XDG_RUNTIME_DIR/qz-reraduvu.sock, else a per-user name in the temp dir.
    static QString socketPath();

    explicit SingleInstance(QString path = socketPath());

    // True when this process is now the one instance; false when another copy answered
    // (it has been asked to come forward).
    bool claim();
    // Called on the main thread when a later copy asks this one to come forward.
    std::function<void()> onActivationRequest;

  private:
    QString path_;
    QLocalServer server_;
};

} // namespace qz::app
