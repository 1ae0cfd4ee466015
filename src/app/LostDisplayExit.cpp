#include "app/LostDisplayExit.h"

#include "log/Log.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <xcb/xcb.h>

namespace qz::app {
namespace {

std::atomic<bool> watching{false};
std::atomic<bool> onWayland{false};
std::atomic<bool> compositorGone{false};

constexpr const char* compositorMessage = "wayland: соединение с композитором потеряно, завершение";

void say(const char* message) {
    qzLog(message);
    std::fprintf(stderr, "qz-reraduvu: %s\n", message);
}

// Qt and the input method see the compositor go at about the same moment.
bool compositorGoneSoon() {
    for (int i = 0; i < 40 && !compositorGone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return compositorGone;
}

bool qtConnectionBroken() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

void onExit() {
    // Runs while main's stack, the log's queue included, is still alive.
    if (!watching.exchange(false)) {
        return;
    }
    if (onWayland ? compositorGoneSoon() : qtConnectionBroken()) {
        say(onWayland ? compositorMessage : "x11: соединение с X-сервером потеряно, завершение");
        installLogSink(nullptr); // drains the queue
    }
}

} // namespace

void reportLostDisplayOnExit() {
    static const bool registered = std::atexit(onExit) == 0;
    watching = registered;
}

void mainReturning() {
    watching = false;
}

void watchCompositor() {
    onWayland = true;
}

void reportLostCompositor() {
    if (compositorGone.exchange(true)) {
        return;
    }
    // Said at once, on this thread: Qt on Wayland ends the process with _exit(1) the moment
    // its own connection breaks, with no exit handler run.
    if (watching.exchange(false)) {
        say(compositorMessage);
    }
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

} // namespace qz::app
