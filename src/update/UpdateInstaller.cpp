/*
 * Runs one update job: it makes a private work folder, downloads a zip there, checks and unpacks
 * it, and replaces the installed tree with the result. Control goes from run() through runIn() to
 * fetchAndProve(), then to copyDirect() if the target is writable or copyAsAdministrator() if not.
 * Each stage relies on what the one before has proved, and the installed tree is left alone until
 * fetchAndProve() returns a tree. releaseProblem() judges that tree twice, as unpacked and as
 * copied.
 */
#include "update/UpdateInstaller.h"

#include "log/Log.h"
#include "update/AppMetadata.h"
#include "update/InstallLocation.h"
#include "update/TreeSignature.h"
#include "update/UpdateValidator.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <system_error>

namespace qz::update {

namespace fs = std::filesystem;

namespace {

const std::string kNoArchive = "Сервер не отдал архив обновления.";
const std::string kChecksumMismatch = "Контрольная сумма SHA-256 архива не совпала.";
const std::string kUnpackFailed = "Ошибка распаковки архива.";
const std::string kAppMissing = std::string("В архиве отсутствует ") + kAppFolderName + ".";
const std::string kBadSignature = "Подпись приложения в архиве повреждена.";
const std::string kWrongIdentifier = "Неверный идентификатор приложения в архиве.";
const std::string kVerifyAfterCopyFailed = "Проверка подписи после копирования не пройдена.";
const std::string kWrongVersion = "Версия в подписи архива не та, что предложена, или не новее "
                                  "установленной.";
const std::string kCancelled = "Отменено";
// Libraries and tools speak English: the user reads these, the log gets their own words.
const std::string kNoWorkFolder = "Не удалось создать временную папку для обновления.";
const std::string kDownloadFailed = "Не удалось скачать архив обновления.";
const std::string kArchiveUnreadable = "Не удалось прочитать скачанный архив.";
const std::string kNoUnpackFolder = "Не удалось создать папку для распаковки архива.";
const std::string kUnzipNotStarted = "Не удалось запустить распаковщик unzip.";
const std::string kAdminNotStarted = "Не удалось запросить права администратора (pkexec).";
const std::string kNotAuthorized = "Права администратора не получены.";
// pkexec's own exit statuses: the dialog dismissed, or no authorisation obtained.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

std::string copyFailed(const fs::path& target) {
    return "Не удалось скопировать приложение в " + target.string() + ".";
}

std::string noPermission(const fs::path& target) {
    return "Нет прав на запись в " + target.string() + "; установите вручную из меню.";
}

std::string noHelper(const fs::path& target) {
    return "Нет прав на запись в " + target.string() +
           ", и программы установки с правами администратора там нет; установите вручную.";
}

InstallResult failure(std::string message, std::string detail = {}) {
    return {false, std::move(message), {}, std::move(detail)};
}

std::string newUuid() {
    std::random_device random;
    unsigned char bytes[16];
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(random() & 0xff);
    }
    // The high half of byte 6 holds the UUID version, 4, and the top two bits of byte 8 the
    // variant, binary 10: 0xAB becomes 0x4B in byte 6, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 0xD0 >> 5 is 6, so two bytes. A
        // stray continuation byte such as 0x80 fits no case and gets 0.
        std::size_t length = c < 0x80         ? 1
                             : (c >> 5) == 6  ? 2
                             : (c >> 4) == 14 ? 3
                             : (c >> 3) == 30 ? 4
                                              : 0;
        // The size test must precede the loop below, which reads length - 1 bytes ahead. Leads
        // 0xC0 and 0xC1 could only be overlong ASCII, and those above 0xF4 lie past U+10FFFF.
        if (length == 0 || i + length > text.size() || (length == 2 && c < 0xc2) ||
            (length == 4 && c > 0xf4)) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) {
                return false;
            }
        }
        auto next = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0);
        // The second byte settles what the lead cannot: too low after 0xE0 or 0xF0 is an overlong
        // form, too high after 0xED is a surrogate (ED A0 80 would be U+D800), and too high after
        // 0xF4 passes U+10FFFF.
        if ((length == 3 && c == 0xe0 && next < 0xa0) ||
            (length == 3 && c == 0xed && next > 0x9f) ||
            (length == 4 && c == 0xf0 && next < 0x90) ||
            (length == 4 && c == 0xf4 && next > 0x8f)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string trimmed(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// A rename, or a copy and delete when the two paths are on different file systems.
bool moveTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) {
        return true;
    }
    // Links are copied as links; following them would put file contents in their place and change
    // the tree. The source is deleted only after the whole copy has succeeded.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        fs::remove_all(to, ec);
        return false;
    }
    fs::remove_all(from, ec);
    return !ec;
}

} // namespace

UpdateInstaller::UpdateInstaller(InstallServices services, UpdateOptions options)
    : services_(services), options_(std::move(options)) {}

InstallResult UpdateInstaller::run(const AvailableUpdate& offer, const std::string& downloadUrl,
                                   bool silent, const std::function<void()>& onInstalling) {
    // The flag is never cleared, so an installer that was cancelled once refuses each later run
    // too.
    if (cancelled()) {
        return failure(kCancelled);
    }
    std::error_code ec;
    auto temp = services_.host.temporaryDirectory();
    fs::create_directories(temp, ec);
    auto work = temp / ("qz-sw-upd-" + newUuid());
    // mkdir fails when the name is taken, where create_directories would accept an existing
    // folder. Mode 0700 keeps other ordinary users out of the archive and the unpacked tree.
    if (::mkdir(work.c_str(), 0700) != 0) {
        return failure(kNoWorkFolder, std::strerror(errno));
    }
    auto result = runIn(work, offer, downloadUrl, silent, onInstalling);
    fs::remove_all(work, ec);
    return result;
}

// The signature comes first because appId and version are read from the release that verifyTree()
// returns. A key that does not decode is reported as a bad signature as well.
std::string UpdateInstaller::releaseProblem(const fs::path& tree, const std::string& version) {
    auto key = decodeEd25519PublicKey(options_.publicKey);
    auto release = key ? verifyTree(tree, *key, services_.crypto) : std::nullopt;
    if (!release) {
        return kBadSignature;
    }
    if (release->appId != kAppIdentifier) {
        return kWrongIdentifier;
    }
    // The signed version must equal the offered one and be newer than the running one. With 1.4.0
    // running, an offer of 1.5.0 whose tree is signed as 1.4.0 fails the first test, and an offer
    // of 1.3.0 with a matching tree fails the second.
    if (release->version != version || !isNewerVersion(release->version, options_.appVersion)) {
        return kWrongVersion;
    }
    return {};
}

std::optional<fs::path> UpdateInstaller::fetchAndProve(const fs::path& work,
                                                       const AvailableUpdate& offer,
                                                       const std::string& downloadUrl,
                                                       std::string& error, std::string& detail) {
    std::error_code ec;
    auto archive = work / "update.zip";
    auto unpacked = work / "unpacked";

    platform::HttpRequest request{downloadUrl,
                                  kDownloadIdleTimeout,
                                  "QZ-Reraduvu/" + options_.appVersion,
                                  kDownloadTotalTimeout,
                                  options_.limits.maxArchiveBytes,
                                  cancelled_};
    auto response = services_.http.download(request, archive, {});
    // Tested before the transport's error, so a stopped job reports kCancelled whatever the broken
    // download returned.
    if (cancelled()) {
        error = kCancelled;
        return std::nullopt;
    }
    if (!response.error.empty()) {
        error = kDownloadFailed;
        detail = response.error;
        return std::nullopt;
    }
    // On error file_size returns the largest possible value, not 0, so ec needs its own test. An
    // error page sent with status 404 has a size but is refused by its status.
    auto size = fs::file_size(archive, ec);
    if (response.status != 200 || ec || size == 0) {
        error = kNoArchive;
        return std::nullopt;
    }
    auto digest = services_.crypto.sha256File(archive, detail);
    if (digest.empty()) {
        error = kArchiveUnreadable;
        return std::nullopt;
    }
    std::string expected = offer.sha256;
    // The digests are compared as text, so AB12 from the manifest must become ab12. The cast is
    // needed because tolower is undefined for negative char values.
    for (auto& c : expected) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (digest != expected) {
        error = kChecksumMismatch;
        return std::nullopt;
    }
    // Bounded and confined before anything is written out of it.
    error = zipDirectoryProblem(archive, options_.limits);
    if (!error.empty()) {
        return std::nullopt;
    }
    // An existing folder makes create_directory return false without setting ec. That is a failure
    // too, so unzip starts in an empty folder and the checks see only this archive's files.
    if (!fs::create_directory(unpacked, ec) || ec) {
        error = kNoUnpackFolder;
        detail = ec ? ec.message() : "exists: " + unpacked.string();
        return std::nullopt;
    }
    // With -o unzip overwrites without asking; a repeated name could otherwise leave it waiting
    // for an answer. Even exit status 1, which unzip uses for warnings, counts as failure.
    auto unzip = services_.processes.run(
        {kUnzipTool, "-q", "-o", archive.string(), "-d", unpacked.string()});
    if (!unzip.started || unzip.exitStatus != 0) {
        error = unzip.started ? kUnpackFailed : kUnzipNotStarted;
        detail = unzip.error;
        return std::nullopt;
    }
    auto app = unpacked / kAppFolderName;
    // symlink_status does not follow a link in the last component, so a link in place of the
    // folder or the program is refused.
    if (!fs::is_directory(fs::symlink_status(app, ec)) ||
        !fs::is_regular_file(fs::symlink_status(app / kAppExecutable, ec))) {
        error = kAppMissing;
        return std::nullopt;
    }
    // The limits were first applied to the archive and now to what was unpacked. Each later check
    // runs only while error is empty, so the first problem is the one reported.
    error = treeSizeProblem(unpacked, options_.limits);
    if (error.empty()) {
        error = releaseProblem(app, offer.version);
    }
    if (error.empty()) {
        error = identifierProblem(app, kAppIdentifier, kWrongIdentifier);
    }
    if (!error.empty()) {
        return std::nullopt;
    }
    return app;
}

InstallResult UpdateInstaller::runIn(const fs::path& work, const AvailableUpdate& offer,
                                     const std::string& downloadUrl, bool silent,
                                     const std::function<void()>& onInstalling) {
    std::error_code ec;
    auto target =
        locateInstallation(services_.host.executablePath(), services_.host.homeDirectory()).target;
    auto parent = target.parent_path();
    fs::create_directories(parent, ec); // the default target's folder may not exist yet

    // Whether the tree can be written at all is known before anything is downloaded.
    bool targetExists = fs::exists(fs::symlink_status(target, ec));
    // The parent must be writable because the target's entry is removed and made again there, and
    // the target itself because moving it to the backup may mean deleting its contents. A missing
    // target needs only the parent.
    bool writable =
        services_.host.isWritable(parent) && (!targetExists || services_.host.isWritable(target));
    auto helper = target / kAdminHelper;
    // pkexec may ask for a password, so a silent job stops here even when the helper is present.
    if (!writable && silent) {
        return failure(noPermission(target));
    }
    if (!writable && !fs::is_regular_file(fs::symlink_status(helper, ec))) {
        return failure(noHelper(target));
    }

    std::string error;
    std::string detail;
    auto app = fetchAndProve(work, offer, downloadUrl, error, detail);
    if (!app) {
        return failure(error, detail);
    }
    if (onInstalling) {
        onInstalling();
    }
    // The last look at the flag: once a copy has begun, cancel() no longer affects the outcome.
    if (cancelled()) {
        return failure(kCancelled);
    }
    if (!writable) {
        return copyAsAdministrator(helper, *app, target, offer.version);
    }
    auto backups = services_.host.dataDirectory() / "QZ Reraduvu" / "backups";
    fs::create_directories(backups, ec);
    // Version 1.4.0 replaced at time 1700000000 is kept as qz-reraduvu-1.4.0-1700000000.
    // copyDirect() leaves it there after a success.
    auto backup = backups / ("qz-reraduvu-" + options_.appVersion + "-" +
                             std::to_string(services_.host.unixTime()));
    return copyDirect(*app, target, backup, offer.version);
}

InstallResult UpdateInstaller::copyDirect(const fs::path& app, const fs::path& target,
                                          const fs::path& backup, const std::string& version) {
    std::error_code ec;
    bool hadTarget = fs::exists(fs::symlink_status(target, ec));
    // Without a backup there is nothing to go back to: leave the running copy alone.
    if (hadTarget && !moveTree(target, backup)) {
        return failure(copyFailed(target));
    }
    // The partial target goes first, since a folder cannot be renamed onto one that has contents.
    // If there was no earlier tree, the place is left empty.
    auto restore = [&] {
        std::error_code ignored;
        fs::remove_all(target, ignored);
        if (hadTarget && moveTree(backup, target)) {
            qzLog("updater: восстановлена прежняя версия из " + backup.string());
        }
    };
    fs::copy(app, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        restore();
        return failure(copyFailed(target));
    }
    // Reads the copied files back from disk, so a copy that raised no error but does not verify is
    // still undone.
    if (!releaseProblem(target, version).empty()) {
        restore();
        return failure(kVerifyAfterCopyFailed);
    }
    return {true, {}, target, {}};
}

// The helper program of the installed tree, run as root through pkexec with its own polkit
// action, copies, checks against its own built-in key and restores on failure; the tree
// stays root's. Every path is an argument, never part of a command line.
InstallResult UpdateInstaller::copyAsAdministrator(const fs::path& helper, const fs::path& app,
                                                   const fs::path& target,
                                                   const std::string& version) {
    auto result = services_.processes.run(
        {kPkexecTool, helper.string(), "install", app.string(), target.string(), version});
    if (!result.started) {
        return failure(kAdminNotStarted, result.error);
    }
    if (result.exitStatus != 0) {
        auto text = trimmed(result.errorOutput);
        // This text may be shown to the user, so output that is not valid UTF-8 is dropped whole.
        if (!isValidUtf8(text)) {
            text.clear();
        }
        // pkexec's refusals are in English; the helper's own problems are ours, in Russian.
        switch (result.exitStatus) {
        case kPkexecDismissed:
            return failure(kCancelled, text);
        case kPkexecNotAuthorized:
            return failure(kNotAuthorized, text);
        default:
            return failure(text.empty() ? kCancelled : text);
        }
    }
    // Success claimed by the helper is checked again from this process. A failure is only
    // reported, because a restore would need the write access this process lacks.
    if (!releaseProblem(target, version).empty()) {
        return failure(kVerifyAfterCopyFailed);
    }
    return {true, {}, target, {}};
}

} // namespace qz::update
