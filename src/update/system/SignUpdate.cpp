// qz-reraduvu-sign-update KEY DIR VERSION
//   Writes DIR/SIGNATURE: the Ed25519 signature, by the private key in the PEM file KEY, over
//   the application identifier, VERSION and the listing of every other file of the
//   application tree DIR. Prints the public key (the value of the QZ_UPDATE_PUBLIC_KEY build
//   option) in base64.
// qz-reraduvu-sign-update --public-key KEY
//   Prints only the public key.

#include "update/Base64.h"
#include "update/InstallLocation.h"
#include "update/TreeSignature.h"
#include "update/system/OpenSslCrypto.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: qz-reraduvu-sign-update KEY DIR VERSION\n"
                 "       qz-reraduvu-sign-update --public-key KEY\n"
                 "KEY is an Ed25519 private key in PEM (openssl genpkey -algorithm ed25519).\n";
    return 2;
}

int fail(const std::string& message) {
    std::cerr << "qz-reraduvu-sign-update: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    using namespace qz::update;
    std::string first = argc > 1 ? argv[1] : "";
    bool publicOnly = first == "--public-key";
    if (argc != (publicOnly ? 3 : 4)) {
        return usage();
    }
    std::string error;
    auto signer = system::loadSigner(publicOnly ? argv[2] : argv[1], error);
    if (!signer) {
        return fail(error);
    }
    if (!publicOnly) {
        std::filesystem::path root = argv[2];
        system::OpenSslCrypto crypto;
        auto entries = listTree(root, crypto, error);
        if (!entries) {
            return fail(error);
        }
        SignedRelease release{kAppIdentifier, argv[3]};
        if (release.version.empty() ||
            release.version.find_first_of(" \t\r\n") != std::string::npos) {
            return fail("not a version: " + release.version);
        }
        auto listing = formatSignedText(release, *entries);
        auto signature = system::signEd25519(*signer, listing, error);
        if (signature.empty()) {
            return fail(error);
        }
        std::ofstream out(root / kSignatureFileName, std::ios::binary | std::ios::trunc);
        out << formatSignatureFile(signature, listing);
        out.close();
        if (!out) {
            return fail((root / kSignatureFileName).string() + ": cannot be written");
        }
        if (!crypto.verifyEd25519(signer->publicKey, listing, signature) ||
            verifyTree(root, signer->publicKey, crypto) != release) {
            return fail("the signed tree does not verify");
        }
    }
    std::cout << base64Encode(signer->publicKey) << "\n";
    return 0;
}
