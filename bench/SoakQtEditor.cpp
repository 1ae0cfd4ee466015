// A Qt text window for the soak bench: one plain-text editor at X Y W H.
// Prints "READY" once shown, "FOCUS 1" / "FOCUS 0" as its window gains or loses
// the keyboard focus and "TEXT <CLOCK_MONOTONIC ns> <hex UTF-8>" on every change
// of its text; SIGUSR1 empties it.

#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

int signalPipe[2];

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

long long monotonicNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || ::pipe(signalPipe) != 0) {
        std::fprintf(stderr, "usage: qz-bench-qt-editor X Y W H\n");
        return 2;
    }
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.setWindowTitle("Soak Qt editor");
    edit.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                     std::atoi(argv[4]));
    QObject::connect(&edit, &QPlainTextEdit::textChanged, [&] {
        const QByteArray hex = edit.toPlainText().toUtf8().toHex();
        std::printf("TEXT %lld %s\n", monotonicNs(), hex.constData());
        std::fflush(stdout);
    });
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, [&](QWindow* window) {
        std::printf("FOCUS %d\n", window != nullptr && window == edit.windowHandle() ? 1 : 0);
        std::fflush(stdout);
    });
    std::signal(SIGUSR1, onSignal);
    QSocketNotifier cleared(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&cleared, &QSocketNotifier::activated, [&] {
        char c = 0;
        if (::read(signalPipe[0], &c, 1) == 1) {
            edit.clear();
        }
    });
    edit.show();
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}
