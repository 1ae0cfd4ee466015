#include "settings/DesktopEntry.h"

namespace qz::settings {

std::string desktopExecArgument(std::string_view argument) {
    // Quoting of the Exec value: inside double quotes ", `, $ and \ take a backslash.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';

    // The value is also a string of the key file format: its backslashes and control
    // characters are escaped once more, and % would start a field code.
    std::string value;
    value.reserve(quoted.size() + 8);
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case '%':
            value += "%%";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string autostartDesktopEntry(std::string_view executable, std::string_view label) {
    std::string entry = "[Desktop Entry]\nType=Application\nName=QZ Reraduvu\nExec=";
    entry += desktopExecArgument(executable);
    entry += "\nX-GNOME-Autostart-enabled=true\nTerminal=false\nNoDisplay=true\n# ";
    entry += label;
    entry += '\n';
    return entry;
}

} // namespace qz::settings
