/*
 * Hashes files and makes and checks Ed25519 signatures through OpenSSL's EVP interface. loadSigner
 * keeps the PEM text together with the raw public key derived from it; signEd25519 parses that
 * text again on each call, and verifyEd25519 needs only the raw key. OpenSSL objects are held in
 * unique_ptr, so the early returns free them.
 */
#include "update/system/OpenSslCrypto.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace qz::update::system {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

// The BIO reads pem in place without a copy, so pem must stay alive until parsing ends. Returns
// null when the text holds no readable private key.
Key privateKeyFrom(std::string_view pem) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return nullptr;
    }
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

std::string OpenSslCrypto::sha256File(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    MdContext context(EVP_MD_CTX_new());
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        error = file.string() + ": cannot be read";
        return {};
    }
    char buffer[65536];
    // The last, shorter read fails but still leaves bytes in the buffer, so gcount decides: a file
    // of 70000 bytes is hashed as 65536 and then 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end of the file sets only eofbit and failbit; badbit means a real read error,
    // and the digest would cover just part of the file.
    if (in.bad()) {
        error = file.string() + ": cannot be read";
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xaf gives 'a', then 'f', so a SHA-256 digest becomes 64
        // lower-case digits.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool OpenSslCrypto::verifyEd25519(std::string_view publicKey, std::string_view message,
                                  std::string_view signature) {
    // Ed25519 keys and signatures have these fixed raw sizes; base64 or PEM text must be decoded
    // before the call.
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(publicKey.data()),
                                        publicKey.size()));
    MdContext context(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing and OpenSSL refuses a
    // separate digest for it.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // A wrong signature gives 0 and other failures may give a negative value, so only 1 counts as
    // valid.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::optional<Ed25519Signer> loadSigner(const std::filesystem::path& pemFile, std::string& error) {
    std::ifstream in(pemFile, std::ios::binary);
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto key = privateKeyFrom(pem);
    // An unreadable file ends here too: it yields empty text, which parses to no key.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        error = pemFile.string() + ": not an Ed25519 private key";
        return std::nullopt;
    }
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1 || length != 32) {
        error = pemFile.string() + ": no public key";
        return std::nullopt;
    }
    return Ed25519Signer{std::string(reinterpret_cast<char*>(raw), length), std::move(pem)};
}

std::string signEd25519(const Ed25519Signer& signer, std::string_view message, std::string& error) {
    auto key = privateKeyFrom(signer.privateKeyPem);
    MdContext context(EVP_MD_CTX_new());
    unsigned char signature[64];
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t length = sizeof signature;
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        error = "signing failed";
        return {};
    }
    return std::string(reinterpret_cast<char*>(signature), length);
}

} // namespace qz::update::system
