#include "platform/x11/X11WorkspaceExclusions.h"

namespace qz::platform::x11 {

// An application is listed under every id it may report: the desktop-file id when it
// sets one (GTK application id, KDE desktop file), else its WM_CLASS class, which
// differs between versions for some of them.
const std::vector<std::string>& linuxDefaultExcludedAppIds() {
    static const std::vector<std::string> ids = {
        // terminals
        "XTerm",
        "UXTerm",
        "org.gnome.Terminal",
        "Gnome-terminal",
        "Gnome-terminal-server",
        "org.gnome.Console",
        "kgx",
        "org.kde.konsole",
        "konsole",
        "Alacritty",
        "kitty",
        "org.wezfurlong.wezterm",
        "com.gexperts.Tilix",
        "Tilix",
        "xfce4-terminal",
        "Xfce4-terminal",
        "Terminator",
        "URxvt",
        "Lxterminal",
        "Mate-terminal",
        // editors and IDEs
        "code",
        "Code",
        "VSCodium",
        "jetbrains-idea",
        "jetbrains-idea-ce",
        "jetbrains-pycharm",
        "jetbrains-pycharm-ce",
        "jetbrains-clion",
        "jetbrains-goland",
        "jetbrains-webstorm",
        "jetbrains-phpstorm",
        "jetbrains-rider",
        "jetbrains-rustrover",
        "jetbrains-studio",
        "Emacs",
        "Gvim",
        "Sublime_text",
        // password managers
        "org.keepassxc.KeePassXC",
        "KeePassXC",
        "Bitwarden",
        "1Password",
    };
    return ids;
}

} // namespace qz::platform::x11
