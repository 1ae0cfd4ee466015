// qz-reraduvu-update-helper install SOURCE TARGET VERSION
//   Run as root by pkexec (polkit action forge.qz.reraduvu.update) when the user installs an
//   update into a tree only root may write. Replaces TARGET, the installation this program
//   belongs to, by the verified release in SOURCE; the tree stays root's.

#include "update/AdminInstall.h"
#include "update/TreeSignature.h"
#include "update/UpdateOptions.h"
#include "update/system/OpenSslCrypto.h"

#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

int main(int argc, char** argv) {
    using namespace qz::update;
    ::umask(022);
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // <root>/libexec/qz-reraduvu-update-helper
    auto ownRoot = ec ? std::filesystem::path() : self.parent_path().parent_path();
    std::string error;
    auto request =
        parseAdminArguments(std::vector<std::string>(argv + 1, argv + argc), ownRoot, error);
    if (!request) {
        std::cerr << "qz-reraduvu-update-helper: " << error << "\n";
        return 2;
    }
    std::string keyText = builtInPublicKey();
#ifdef QZ_UPDATE_TEST_HOOKS
    // Test builds only: the tests' own release key.
    if (const char* key = std::getenv("QZ_RERADUVU_UPDATE_KEY"); key && *key) {
        keyText = key;
    }
#endif
    auto key = decodeEd25519PublicKey(keyText);
    if (!key) {
        std::cerr << "В этой сборке нет ключа проверки обновлений.\n";
        return 1;
    }
    system::OpenSslCrypto crypto;
    auto problem = adminInstall(*request, *key, crypto);
    if (!problem.empty()) {
        std::cerr << problem << "\n";
        return 1;
    }
    return 0;
}
