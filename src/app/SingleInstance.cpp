#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <unistd.h>

namespace qz::app {
namespace {
constexpr char kActivate[] = "activate\n";
constexpr int kConnectTimeoutMs = 500;
constexpr int kReleasePollMs = 100;

// ":0" -> "_0", "host:10.0" -> "host_10.0": a display name as a file name part.
QString displayTag(const QString& display) {
    QString tag;
    for (const QChar c : display) {
        bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                     (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
        tag += plain ? c : QChar(u'_');
    }
    return tag.isEmpty() ? QStringLiteral("none") : tag;
}

QString environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}
} // namespace

QString SingleInstance::socketPathFor(const QString& runtimeDir, const QString& tempDir,
                                      unsigned uid, const QString& display) {
    const QString tag = displayTag(display);
    if (!runtimeDir.isEmpty()) {
        return QDir(runtimeDir).filePath(QStringLiteral("qz-reraduvu-%1.sock").arg(tag));
    }
    return QDir(tempDir).filePath(
        QStringLiteral("qz-reraduvu-%1-%2.sock").arg(static_cast<qulonglong>(uid)).arg(tag));
}

QString SingleInstance::socketPath() {
    QString display = environment("DISPLAY");
    if (display.isEmpty()) {
        display = environment("WAYLAND_DISPLAY");
    }
    return socketPathFor(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                         QDir::tempPath(), ::getuid(), display);
}

SingleInstance::SingleInstance(QString path) : path_(std::move(path)) {
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (peer->readAll().startsWith("activate")) {
                    onActivationRequest.notify();
                }
                peer->disconnectFromServer();
            });
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

bool SingleInstance::answers() {
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (!probe.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    probe.abort();
    return true;
}

SingleInstance::Claim SingleInstance::claim(std::string& error, int waitForReleaseMs) {
    QElapsedTimer waited;
    waited.start();
    while (waitForReleaseMs > 0 && waited.elapsed() < waitForReleaseMs && answers()) {
        QThread::msleep(kReleasePollMs);
    }
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        probe.write(kActivate);
        probe.waitForBytesWritten(kConnectTimeoutMs);
        probe.disconnectFromServer();
        return Claim::otherRunning;
    }
    // Nobody answers: a socket file left by a crashed copy is stale.
    QLocalServer::removeServer(path_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path_)) {
        error = (path_ + QStringLiteral(": ") + server_.errorString()).toStdString();
        return Claim::failed;
    }
    return Claim::owner;
}

} // namespace qz::app
