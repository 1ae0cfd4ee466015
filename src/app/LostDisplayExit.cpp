#include "app/LostDisplayExit.h"

#include "log/Log.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace qz::app {
namespace {

std::atomic<bool> watching{false};

bool qtConnectionBroken() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

void onExit() {
    // Runs while main's stack, the log's queue included, is still alive.
    if (!watching.exchange(false) || !qtConnectionBroken()) {
        return;
    }
    static constexpr const char* message = "x11: соединение с X-сервером потеряно, завершение";
    qzLog(message);
    std::fprintf(stderr, "qz-reraduvu: %s\n", message);
    installLogSink(nullptr); // drains the queue
}

} // namespace

void reportLostDisplayOnExit() {
    static const bool registered = std::atexit(onExit) == 0;
    watching = registered;
}

void mainReturning() {
    watching = false;
}

void exitForLostCompositor() {
    static constexpr const char* message =
        "wayland: соединение с композитором потеряно, завершение";
    qzLog(message);
    std::fprintf(stderr, "qz-reraduvu: %s\n", message);
    QCoreApplication::exit(1);
}

} // namespace qz::app
