// Starting with a long personal exception list: the time to load the settings, to build the
// lower-cased set the engine looks words up in (first and again), and to add one word, with
// the peak resident memory. The word count is the first argument (100000 by default).

#include "settings/AppSettings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    const long words = argc > 1 ? std::atol(argv[1]) : 100'000;
    const auto dir =
        std::filesystem::temp_directory_path() / ("qz-bench-config-" + std::to_string(getpid()));
    qz::settings::SettingsPaths paths;
    paths.configFile = dir / "config/config.json";
    paths.secondCopyFile = dir / "data/qz_reraduvu_config";
    paths.autostartFile = dir / "autostart/qz.desktop";
    std::filesystem::create_directories(paths.configFile.parent_path());
    {
        // Written by hand so that the bench's own encoding costs nothing; with the earlier
        // names of two keys as well, so that earlier builds read the same file.
        std::ofstream out(paths.configFile, std::ios::binary);
        out << R"({"autoSwitchEnabled":true,"showSwitchHUD":true,"playSound":false,)"
               R"("showTaskbarEntry":false,"showInDock":false,)"
               R"("excludedApps":["kitty"],"excludedBundleIDs":["kitty"],)"
               R"("launchAtLogin":false,"doubleShiftEnabled":true,"escUndoEnabled":true,)"
               R"("autoCheckUpdates":false,"autoInstallUpdates":false,)"
               R"("secondaryHotkey":"disabled","userExceptions":[)";
        for (long i = 0; i < words; ++i) {
            out << (i ? "," : "") << "\"Слово" << i << "\"";
        }
        out << R"(],"lastLayoutCyr":"","lastLayoutLat":"","totalConversions":7})";
    }
    const auto fileBytes = std::filesystem::file_size(paths.configFile);

    auto start = Clock::now();
    qz::settings::AppSettings settings(paths, "/usr/bin/qz-reraduvu");
    const double loadMs = msSince(start);
    start = Clock::now();
    const std::size_t setSize = settings.userExceptionSet().size();
    const double firstSetMs = msSince(start);
    start = Clock::now();
    (void)settings.userExceptionSet().size();
    const double againSetMs = msSince(start);
    // At the limit a word has to go before another can come.
    start = Clock::now();
    settings.removeUserException("слово1");
    settings.addUserException("новоеслово");
    const double addMs = msSince(start);

    std::printf("file %.1f MB, %ld words: loaded %zu in %.0f ms; lower-cased set %zu in %.0f ms, "
                "again %.1f ms; one word removed and one added (each with its save) in %.0f ms; "
                "peak RSS %.1f MB\n",
                static_cast<double>(fileBytes) / (1024.0 * 1024.0), words,
                settings.userExceptions().size(), loadMs, setSize, firstSetMs, againSetMs, addMs,
                peakMegabytes());
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    return 0;
}
