// A Qt window holding one focused line edit; in password mode with --password. Started by
// the accessibility tests as a Qt application under test.

#include <QApplication>
#include <QLineEdit>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit edit;
    if (argc > 1 && std::strcmp(argv[1], "--password") == 0) {
        edit.setEchoMode(QLineEdit::Password);
    }
    edit.setWindowTitle("qz line edit");
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    return QApplication::exec();
}
