/*
 * Builds the three settings paths from the environment, with a separate override for each
 * directory ahead of the XDG location.
 */
#include "log/UserDirectories.h"
#include "settings/AppSettings.h"

#include <cstdlib>

namespace qz::settings {

namespace {

std::filesystem::path overridden(const char* variable, std::filesystem::path standard) {
    // A variable that is set but empty counts as unset.
    if (const char* value = std::getenv(variable); value && *value) {
        return value;
    }
    return standard;
}

} // namespace

SettingsPaths SettingsPaths::fromEnvironment() {
    const auto configHome = files::xdgDirectory("XDG_CONFIG_HOME", ".config");
    const auto dataHome = files::xdgDirectory("XDG_DATA_HOME", ".local/share");

    SettingsPaths paths;
    // An override replaces the whole directory: with QZ_RERADUVU_CONFIG_DIR=/tmp/t the file is
    // /tmp/t/config.json, without the "QZ Reraduvu" level.
    paths.configFile =
        overridden("QZ_RERADUVU_CONFIG_DIR", configHome / "QZ Reraduvu") / "config.json";
    paths.secondCopyFile =
        overridden("QZ_RERADUVU_SECOND_COPY_DIR", dataHome / "QZ Reraduvu") / "qz_reraduvu_config";
    paths.autostartFile = overridden("QZ_RERADUVU_AUTOSTART_DIR", configHome / "autostart") /
                          "forge.qz.reraduvu.desktop";
    return paths;
}

} // namespace qz::settings
