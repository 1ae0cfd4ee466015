// The manifest parser and the checks every field of an offer goes through.

#include "update/Manifest.h"
#include "update/UpdateValidator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto meta = qz::update::parseManifest(body);
    if (!meta) {
        // The same bytes as a URL and a version, which come from the manifest's strings.
        qz::update::parseUrl(body);
        qz::update::parseVersionTriple(body);
        return 0;
    }
    auto offer = qz::update::offerFor(*meta);
    qz::update::isNewerVersion(offer.version, "1.2.0");
    qz::update::isAllowedUpdateURL(offer.url, "updates.example.org");
    qz::update::isHexSHA256(offer.sha256);
    return 0;
}
