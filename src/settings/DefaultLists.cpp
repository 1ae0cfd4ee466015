// The seeded contents of the two lists; the one place to extend them.

#include "settings/AppSettings.h"

namespace qz::settings {

const std::vector<std::string>& AppSettings::defaultExcludedApps() {
    static const std::vector<std::string> ids = {
        // Under every id the X11 backend may report for them: _GTK_APPLICATION_ID or the
        // desktop-file id when the window carries one, else the WM_CLASS class.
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

const std::vector<std::string>& AppSettings::defaultSeededExceptions() {
    static const std::vector<std::string> words = {"вк", "тг", "vk", "tg"};
    return words;
}

} // namespace qz::settings
