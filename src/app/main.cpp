// QZ Reraduvu: corrects words typed with the wrong keyboard layout, in every
// application of the X11 session, of a wlroots Wayland session or of KWin (as its input method).

#include "app/BackendChoice.h"
#include "app/DesktopProgram.h"
#include "app/LostDisplayExit.h"
#include "app/SignalQuitter.h"
#include "app/SingleInstance.h"
#include "detection/DataFiles.h"
#include "log/Log.h"
#include "log/RotatingLogFile.h"
#include "platform/ThreadSerialQueue.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

// How long a restarted copy waits for the old one to let go of the single-instance socket.
constexpr int kReleaseWaitMs = 15000;

std::string executablePath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

} // namespace

int main(int argc, char** argv) {
    auto session = qz::app::SessionFacts::fromEnvironment();
    const int inputMethodSocket = qz::app::takeWaylandSocket();
    if (inputMethodSocket < 0) {
        session.waylandSocket.clear();
    }
    const auto offer = session.waylandDisplay.empty() || inputMethodSocket >= 0
                           ? qz::platform::wayland::WaylandOffer{}
                           : qz::platform::wayland::probeWayland();
    qz::app::BackendChoice choice = qz::app::chooseBackend(session, offer);
    choice.inputMethodSocket = inputMethodSocket;
    // Set, not defaulted: a session-wide QT_QPA_PLATFORM=wayland would put the windows of
    // the X11 backend on another display than its keyboard.
    ::setenv("QT_QPA_PLATFORM", qz::app::uiPlatform(session), 1);
    // The accessibility library runs its GLib context on a thread of its own; Qt must not
    // iterate the default GLib context on the main thread as well.
    ::setenv("QT_NO_GLIB", "1", 1);
    // The views are small: the software renderer draws them without a GL context, whose
    // creation and frames would compete with the key path for the CPU.
    ::setenv("QT_QUICK_BACKEND", "software", 0);

    // Started after the variables above are set: setenv is not safe beside another thread.
    qz::platform::ThreadSerialQueue logQueue(qz::RotatingLogFile::queueLabel);
    auto logFile =
        std::make_shared<qz::RotatingLogFile>(logQueue, qz::LogFilePaths::fromEnvironment(),
                                              qz::RotatingLogFile::rotateBytesFromEnvironment());
    qz::installLogSink(logFile);
    const std::string exe = executablePath();
    qz::qzLog("app: старт " + exe + ", pid=" + std::to_string(::getpid()));

    if (choice.backend == qz::app::Backend::none) {
        qz::qzLog("app: " + choice.message);
        const std::string help =
            choice.problem.waylandLimit != qz::ui::WaylandLimit::none
                ? qz::ui::permissionExplanation(choice.problem)
                : "QZ Reraduvu работает в сеансе X11 и в сеансах Wayland на wlroots (sway, "
                  "Hyprland, river, labwc…).";
        std::fprintf(stderr, "qz-reraduvu: %s.\n%s\n", choice.message.c_str(), help.c_str());
        qz::installLogSink(nullptr);
        return 2;
    }
    int status = 0;
    {
        // The tray icon needs the widgets' application object.
        QApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("QZ Reraduvu"));
        // Named on its windows, so the program knows its own windows when they are in front.
        app.setDesktopFileName(QStringLiteral("forge.qz.reraduvu"));
        app.setQuitOnLastWindowClosed(false);
        qz::app::reportLostDisplayOnExit();

        // A copy started by the updater's restart waits for its predecessor to let go.
        bool afterUpdate = false;
        for (int i = 1; i < argc; ++i) {
            afterUpdate = afterUpdate || std::string_view(argv[i]) == "--after-update";
        }
        qz::app::SingleInstance instance;
        std::string claimError;
        const auto claim = instance.claim(claimError, afterUpdate ? kReleaseWaitMs : 0);
        if (claim == qz::app::SingleInstance::Claim::failed) {
            qz::qzLog("app: не удалось занять сокет единственного экземпляра — " + claimError);
            std::fprintf(stderr,
                         "qz-reraduvu: не удалось занять сокет единственного экземпляра: %s\n",
                         claimError.c_str());
            status = 1;
        } else if (claim == qz::app::SingleInstance::Claim::otherRunning) {
            qz::qzLog("app: обнаружен уже запущенный экземпляр, завершаюсь");
            std::fprintf(stderr, "qz-reraduvu: программа уже запущена\n");
        } else {
            qz::app::DesktopProgram program(app, exe);
            const auto bringingForward =
                instance.onActivationRequest.subscribe([&program] { program.bringForward(); });
            qz::app::SignalQuitter quitter([&app] { app.quit(); });
            std::string error;
            if (!program.start(choice, error)) {
                qz::qzLog("app: " + error);
                std::fprintf(stderr, "qz-reraduvu: %s.\n%s\n", error.c_str(),
                             qz::ui::permissionExplanation(program.backend().problem).c_str());
                status = 2;
            } else {
                status = app.exec();
                program.stop();
            }
        }
        qz::app::mainReturning();
    }
    qz::installLogSink(nullptr); // the queue drains before it goes
    return status;
}
