// A Qt window for the Wayland bed: a normal and a password QLineEdit; the one
// named by the first argument ("normal" | "password") has the focus.
// Prints "FOCUS 1" / "FOCUS 0" as the window gains or loses the keyboard focus
// and "TEXT <CLOCK_MONOTONIC ns> <hex UTF-8>" on every change of the focused
// field's text; SIGUSR1 empties it.

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

void say(const QByteArray& line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool password = argc > 1 && QByteArray(argv[1]) == "password";
    QWidget window;
    window.setWindowTitle(password ? "qz-test-qt-password" : "qz-test-qt-normal");
    auto* layout = new QVBoxLayout(&window);
    auto* normal = new QLineEdit;
    auto* secret = new QLineEdit;
    secret->setEchoMode(QLineEdit::Password);
    layout->addWidget(normal);
    layout->addWidget(secret);
    QLineEdit* field = password ? secret : normal;
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        say("TEXT " + QByteArray::number(static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec) +
            " " + text.toUtf8().toHex());
    });
    QObject::connect(&app, &QApplication::focusWindowChanged,
                     [](QWindow* w) { say(w != nullptr ? "FOCUS 1" : "FOCUS 0"); });
    // SIGUSR1 empties the field: through a pipe into the event loop.
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe);
    std::signal(SIGUSR1, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
        field->clear();
    });
    window.resize(400, 120);
    window.show();
    field->setFocus();
    return app.exec();
}
