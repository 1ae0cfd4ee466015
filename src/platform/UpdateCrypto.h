#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qz::platform {

// The two checks an update archive must pass: its digest and its signature.
class UpdateCrypto {
  public:
    virtual ~UpdateCrypto() = default;
    // The file's SHA-256 as 64 lower-case hex digits; empty with error set when unreadable.
    virtual std::string sha256File(const std::filesystem::path& file, std::string& error) = 0;
    // True when signature (64 bytes) is a valid Ed25519 signature of message by publicKey
    // (32 raw bytes); false for anything malformed.
    virtual bool verifyEd25519(std::string_view publicKey, std::string_view message,
                               std::string_view signature) = 0;
};

} // namespace qz::platform
