/*
 * Turns the JSON text of a version manifest into optional fields, then picks from them what
 * applies to this build. parseManifest judges only JSON types, and offerFor takes its result and
 * fills gaps with empty strings, so neither tells whether a version, address or digest makes
 * sense. The architecture is fixed at compile time and decides which digest is looked up.
 */
#include "update/Manifest.h"

#include <algorithm>
#include <cctype>
#include <rapidjson/document.h>

namespace qz::update {

namespace {

using Value = rapidjson::Value;

// false when the key is present with another type (the whole manifest is then rejected).
bool readString(const Value& object, const char* key, std::optional<std::string>& out) {
    // An absent or null key counts as success and leaves out unset, which is how callers tell "not
    // given" from "given but empty".
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull()) {
        return true;
    }
    if (!it->value.IsString()) {
        return false;
    }
    // The length is passed along so that a string with an embedded zero character is not cut
    // short.
    out = std::string(it->value.GetString(), it->value.GetStringLength());
    return true;
}

bool readStringMap(const Value& object, const char* key,
                   std::optional<std::map<std::string, std::string>>& out) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull()) {
        return true;
    }
    if (!it->value.IsObject()) {
        return false;
    }
    // Filled locally and moved out only when complete, so a value of the wrong type leaves out
    // unset. When a name is repeated, the last value wins.
    std::map<std::string, std::string> map;
    for (const auto& member : it->value.GetObject()) {
        if (!member.value.IsString()) {
            return false;
        }
        map[std::string(member.name.GetString(), member.name.GetStringLength())] =
            std::string(member.value.GetString(), member.value.GetStringLength());
    }
    out = std::move(map);
    return true;
}

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#elif defined(__i386__)
constexpr const char* kArch = "i386";
#else
constexpr const char* kArch = "unknown";
#endif

} // namespace

std::string linuxArchiveName() {
    return std::string("qz-reraduvu-linux-") + kArch + ".zip";
}

std::optional<RemoteVersionMeta> parseManifest(std::string_view body) {
    rapidjson::Document document;
    // The length is needed because a string_view does not have to end in a zero byte.
    document.Parse(body.data(), body.size());
    if (document.HasParseError() || !document.IsObject()) {
        return std::nullopt;
    }
    RemoteVersionMeta meta;
    // Stops at the first key of the wrong type. An empty object passes, with every field unset.
    bool ok = readString(document, "version", meta.version) &&
              readString(document, "mac_version", meta.macVersion) &&
              readString(document, "mac_zip", meta.macZip) &&
              readString(document, "mac_dmg", meta.macDmg) &&
              readString(document, "release_notes", meta.releaseNotes) &&
              readStringMap(document, "mac_sha256", meta.macSha256) &&
              readString(document, "linux_version", meta.linuxVersion) &&
              readString(document, "linux_zip", meta.linuxZip) &&
              readStringMap(document, "linux_sha256", meta.linuxSha256);
    if (!ok) {
        return std::nullopt;
    }
    return meta;
}

ManifestOffer offerFor(const RemoteVersionMeta& meta) {
    ManifestOffer offer;
    // The fallback depends on presence, not content: an empty "linux_version" is kept and does not
    // fall back to "version".
    offer.version = meta.linuxVersion.value_or(meta.version.value_or(""));
    offer.url = meta.linuxZip.value_or("");
    if (meta.linuxSha256) {
        // A manifest without an entry for this architecture leaves sha256 empty instead of
        // borrowing another archive's digest.
        if (auto it = meta.linuxSha256->find(linuxArchiveName()); it != meta.linuxSha256->end()) {
            offer.sha256 = it->second;
        }
    }
    // Taking unsigned char matters because std::tolower is undefined for negative values other
    // than EOF, which bytes above 0x7f could become.
    std::transform(offer.sha256.begin(), offer.sha256.end(), offer.sha256.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    offer.notes = meta.releaseNotes.value_or("");
    return offer;
}

} // namespace qz::update
