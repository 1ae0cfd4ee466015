/*
 * Turns a settings file into a ConfigRead and describes what was wrong with it. The state starts
 * as missing, becomes unreadable as soon as the reader reports anything other than an absent file,
 * and ends as decoded only once the bytes have parsed. Early returns therefore carry the default
 * values together with a matching state. Keeping a bad file aside and logging the decode report
 * are separate steps for the caller.
 */
#include "settings/ConfigFiles.h"

#include "log/Files.h"
#include "log/Log.h"

#include <system_error>
#include <vector>

namespace qz::settings {

namespace {

std::string joined(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& key : keys) {
        out += (out.empty() ? "" : ", ") + key;
    }
    return out;
}

std::string readProblem(files::ReadProblem problem) {
    switch (problem) {
    case files::ReadProblem::notAFile:
        return "это не файл";
    case files::ReadProblem::tooLarge:
        // The shift turns bytes into whole megabytes: 8 << 20 gives 8, so the text reads "больше 8
        // МБ".
        return "больше " + std::to_string(ConfigLimits::maxFileBytes >> 20) + " МБ";
    default:
        return "файл не читается";
    }
}

} // namespace

ConfigRead readConfigFile(const std::filesystem::path& file) {
    ConfigRead read;
    read.config = PersistedConfig::defaults();
    auto bytes = files::readFileUpTo(file, ConfigLimits::maxFileBytes);
    if (bytes.problem == files::ReadProblem::missing) {
        return read;
    }
    // Set ahead of the checks so that both failure returns below carry it.
    read.state = ConfigRead::State::unreadable;
    if (bytes.problem != files::ReadProblem::none) {
        read.problem = readProblem(bytes.problem);
        return read;
    }
    auto decoded = decodeConfig(bytes.bytes, &read.report);
    if (!decoded) {
        read.problem = "не разобран как объект JSON";
        return read;
    }
    read.state = ConfigRead::State::decoded;
    read.config = std::move(*decoded);
    return read;
}

std::filesystem::path keepBadFile(const std::filesystem::path& file, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.filename().string() + ".bad-" + stamp;
    std::error_code error;
    // Copies made within the same second share a stamp, so later ones get "-2", "-3" and so on up
    // to "-99".
    for (int n = 1; n < 100; ++n) {
        const auto copy = file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (std::filesystem::exists(std::filesystem::symlink_status(copy, error))) {
            continue;
        }
        if (std::filesystem::copy_file(file, copy, error)) {
            return copy;
        }
        // A failed copy ends the search; other suffixes are tried only for names already in use.
        return {};
    }
    return {};
}

void logDecodeReport(const std::filesystem::path& file, const DecodeReport& report) {
    const std::string where = "настройки: в " + file.string();
    if (!report.invalid.empty()) {
        qzLog(where + " неверные значения " + joined(report.invalid) +
              " — взяты значения по умолчанию");
    }
    if (!report.missing.empty()) {
        qzLog(where + " нет ключей " + joined(report.missing) + " — взяты значения по умолчанию");
    }
    if (!report.cut.empty()) {
        qzLog(where + " слишком длинные списки " + joined(report.cut) + " — загружены первые " +
              std::to_string(ConfigLimits::maxUserExceptions) + " исключений и " +
              std::to_string(ConfigLimits::maxExcludedApps) + " приложений");
    }
}

} // namespace qz::settings
