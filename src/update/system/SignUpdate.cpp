// qz-reraduvu-sign-update KEY DIR
//   Writes DIR/SIGNATURE: the Ed25519 signature, by the private key in the PEM file KEY, over
//   the listing of every other file of the application tree DIR. Prints the public key (the
//   value of the updatePublicKey setting) in base64.
// qz-reraduvu-sign-update --public-key KEY
//   Prints only the public key.

#include "update/Base64.h"
#include "update/TreeSignature.h"
#include "update/system/OpenSslCrypto.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: qz-reraduvu-sign-update KEY DIR\n"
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
    if (argc != 3) {
        return usage();
    }
    std::string first = argv[1];
    bool publicOnly = first == "--public-key";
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
        auto listing = formatListing(*entries);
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
            !verifyTree(root, signer->publicKey, crypto)) {
            return fail("the signed tree does not verify");
        }
    }
    std::cout << base64Encode(signer->publicKey) << "\n";
    return 0;
}
