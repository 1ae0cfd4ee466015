// A Qt window with one password field (QLineEdit in password mode): on
// Return it prints what the field holds and quits.

#include <QApplication>
#include <QLineEdit>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit field;
    field.setEchoMode(QLineEdit::Password);
    field.setWindowTitle("Password");
    QObject::connect(&field, &QLineEdit::returnPressed, [&] {
        std::printf("%s\n", field.text().toUtf8().constData());
        std::fflush(stdout);
        app.quit();
    });
    field.resize(300, 40);
    field.show();
    field.activateWindow();
    return app.exec();
}
