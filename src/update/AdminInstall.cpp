/*
 * Replaces an installed tree with a signed release and puts the old one back on failure. The
 * arguments are parsed into a request first, then the source is copied to a staging folder beside
 * the target. The copy is verified there, swapped in by two renames and verified again in place.
 * Problems come back as text, and an empty string means success.
 */
#include "update/AdminInstall.h"

#include "update/InstallLocation.h"
#include "update/TreeSignature.h"
#include "update/UpdateValidator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qz::update {

namespace fs = std::filesystem;

namespace {

// Shared by every mismatch of signature, application or version, so the user sees one message for
// all of them.
const std::string kBadRelease = "Проверка подписи после копирования не пройдена.";

// Absolute, already normal, and the same path once every link is resolved.
bool isPlainAbsolute(const fs::path& path) {
    // The trailing slash needs its own test, because "/opt/app/" is already in normal form. The
    // path must also exist, or canonical fails below.
    if (!path.is_absolute() || path.lexically_normal() != path || path.string().ends_with('/')) {
        return false;
    }
    std::error_code ec;
    auto real = fs::canonical(path, ec);
    return !ec && real == path;
}

bool isVersionText(std::string_view text) {
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '+';
           });
}

// A regular file copied by its contents, never through a link, as root's own file.
bool copyFile(const fs::path& from, const fs::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat info {};
    // The type is read from the open descriptor, so it describes the very file that is copied.
    bool ok = ::fstat(in, &info) == 0 && S_ISREG(info.st_mode);
    // Only the owner's execute bit survives; the other permission bits of the source are dropped.
    mode_t mode = (info.st_mode & S_IXUSR) ? 0755 : 0644;
    // O_EXCL makes an existing destination an error instead of overwriting it.
    int out =
        ok ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode) : -1;
    ok = out >= 0;
    char buffer[65536];
    while (ok) {
        auto n = ::read(in, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        // A short write counts as a failure and is not resumed.
        ok = n > 0 && ::write(out, buffer, static_cast<std::size_t>(n)) == n;
    }
    // The mode given to open is reduced by the umask; this sets it exactly.
    ok = ok && ::fchmod(out, mode) == 0;
    if (out >= 0) {
        // Closing can report a late write error, so its result counts. It comes first in the
        // expression so that the file is closed after a failure as well.
        ok = ::close(out) == 0 && ok;
    }
    ::close(in);
    return ok;
}

// The destination must not exist yet, since mkdir fails on an existing one. Links, devices and
// sockets make the whole copy fail rather than being skipped. A partial copy is left for the
// caller to remove.
bool copyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (::mkdir(to.c_str(), 0755) != 0) {
        return false;
    }
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        auto status = it->symlink_status(ec);
        auto destination = to / it->path().lexically_relative(from);
        if (ec) {
            return false;
        }
        if (fs::is_directory(status)) {
            if (::mkdir(destination.c_str(), 0755) != 0) {
                return false;
            }
        } else if (!fs::is_regular_file(status) || !copyFile(it->path(), destination)) {
            return false;
        }
    }
    // An iteration error also ends the loop, so it has to be told apart from a finished walk.
    return !ec;
}

// Only parses the signature file to learn the installed version; the signature is not verified
// here.
std::optional<SignedRelease> installedRelease(const fs::path& tree) {
    std::ifstream in(tree / kSignatureFileName, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = parseSignatureFile(text);
    return file ? std::optional(file->release) : std::nullopt;
}

// Empty when the tree is proven, belongs to this application, has the requested version and is
// newer than the installed one. The last test is skipped when no installed version is known.
std::string releaseProblem(const fs::path& tree, const AdminInstallRequest& request,
                           std::string_view publicKey, platform::UpdateCrypto& crypto,
                           const std::optional<SignedRelease>& installed) {
    auto release = verifyTree(tree, publicKey, crypto);
    if (!release || release->appId != kAppIdentifier || release->version != request.version) {
        return kBadRelease;
    }
    if (installed && !installed->version.empty() &&
        !isNewerVersion(release->version, installed->version)) {
        return "Версия " + release->version + " не новее установленной " + installed->version + ".";
    }
    return {};
}

} // namespace

std::optional<AdminInstallRequest> parseAdminArguments(const std::vector<std::string>& args,
                                                       const fs::path& ownRoot,
                                                       std::string& error) {
    if (args.size() != 4 || args[0] != "install") {
        error = "usage: install SOURCE TARGET VERSION";
        return std::nullopt;
    }
    AdminInstallRequest request{args[1], args[2], args[3]};
    std::error_code ec;
    if (!isPlainAbsolute(request.target) || request.target != ownRoot.lexically_normal()) {
        error = "not this installation: " + args[2];
    } else if (!isPlainAbsolute(request.source) || request.source.filename() != kAppFolderName ||
               !fs::is_directory(fs::symlink_status(request.source, ec))) {
        error = "not an unpacked update: " + args[1];
    } else if (!isVersionText(request.version)) {
        error = "not a version: " + args[3];
    } else {
        return request;
    }
    return std::nullopt;
}

std::string adminInstall(const AdminInstallRequest& request, std::string_view publicKey,
                         platform::UpdateCrypto& crypto) {
    const fs::path& target = request.target;
    // Both names are siblings of the target, "/opt/app.new" and "/opt/app.previous" for
    // "/opt/app", so that plain renames can do the swap; rename does not cross file systems.
    auto staging = fs::path(target.string() + ".new");
    auto previous = fs::path(target.string() + ".previous");
    auto copyFailed = "Не удалось скопировать приложение в " + target.string() + ".";
    std::error_code ec;
    // Read before the swap: afterwards the target holds the new release, and the second check
    // would compare it with itself.
    auto installed = installedRelease(target);
    fs::remove_all(staging, ec); // a link there is removed, never followed
    if (!copyTree(request.source, staging)) {
        fs::remove_all(staging, ec);
        return copyFailed;
    }
    // Checked in root's own copy: the user's folder may change after this point.
    if (auto problem = releaseProblem(staging, request, publicKey, crypto, installed);
        !problem.empty()) {
        fs::remove_all(staging, ec);
        return problem;
    }
    // A rename cannot replace a folder that has contents, so the tree kept by an earlier update
    // goes first, but only once the new copy has passed.
    fs::remove_all(previous, ec);
    if (::rename(target.c_str(), previous.c_str()) != 0 ||
        ::rename(staging.c_str(), target.c_str()) != 0) {
        // Saved at once, because the calls below may change errno.
        std::string reason = std::strerror(errno);
        // The target is missing only when the first rename worked and the second did not; then the
        // old tree is moved back.
        if (!fs::exists(fs::symlink_status(target, ec))) {
            ::rename(previous.c_str(), target.c_str());
        }
        fs::remove_all(staging, ec);
        return copyFailed + " " + reason;
    }
    if (auto problem = releaseProblem(target, request, publicKey, crypto, installed);
        !problem.empty()) {
        // The rejected tree has to leave the name free before the previous one can take it again.
        fs::remove_all(target, ec);
        ::rename(previous.c_str(), target.c_str());
        return problem;
    }
    return {};
}

} // namespace qz::update
