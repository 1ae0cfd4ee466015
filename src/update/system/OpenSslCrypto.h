#pragma once

#include "platform/UpdateCrypto.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qz::update::system {

class OpenSslCrypto : public platform::UpdateCrypto {
  public:
    std::string sha256File(const std::filesystem::path& file, std::string& error) override;
    bool verifyEd25519(std::string_view publicKey, std::string_view message,
                       std::string_view signature) override;
};

// The release side: an Ed25519 private key in a PEM file ("openssl genpkey -algorithm ed25519").
struct Ed25519Signer {
    std::string publicKey; // 32 raw bytes
    std::string privateKeyPem;
};
// nullopt with error set when the file is not an Ed25519 private key.
std::optional<Ed25519Signer> loadSigner(const std::filesystem::path& pemFile, std::string& error);
// The 64-byte signature of message; empty with error set on failure.
std::string signEd25519(const Ed25519Signer& signer, std::string_view message, std::string& error);

} // namespace qz::update::system
