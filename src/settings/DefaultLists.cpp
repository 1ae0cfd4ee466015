// The seeded contents of the two lists; the one place to extend them.

#include "settings/AppSettings.h"

namespace qz::settings {

const std::vector<std::string>& AppSettings::defaultExcludedBundleIDs() {
    static const std::vector<std::string> ids = {
        "com.apple.Terminal",      "com.googlecode.iterm2",         "dev.warp.Warp-Stable",
        "com.microsoft.VSCode",    "com.todesktop.230313mzl4w4u92", "com.apple.dt.Xcode",
        "com.1password.1password", "com.bitwarden.desktop",         "com.apple.keychainaccess",
        "org.keepassxc.keepassxc",
    };
    return ids;
}

const std::vector<std::string>& AppSettings::defaultSeededExceptions() {
    static const std::vector<std::string> words = {"вк", "тг", "vk", "tg"};
    return words;
}

} // namespace qz::settings
