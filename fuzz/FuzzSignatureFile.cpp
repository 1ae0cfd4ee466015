// What is read from an unpacked archive before it is trusted: the signature file with the
// base64 inside it, and the AppStream metadata that names the application. Whatever parses
// as a signature file must print back to the same bytes: one text, one meaning.

#include "update/AppMetadata.h"
#include "update/Base64.h"
#include "update/TreeSignature.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto file = qz::update::parseSignatureFile(text)) {
        auto listing = qz::update::formatSignedText(file->release, file->entries);
        if (listing != file->listing ||
            qz::update::formatSignatureFile(file->signature, listing) != text) {
            std::abort();
        }
    }
    if (auto bytes = qz::update::base64Decode(text)) {
        if (qz::update::base64Encode(*bytes) != text) {
            std::abort();
        }
    }
    qz::update::appStreamComponentId(text);
    return 0;
}
