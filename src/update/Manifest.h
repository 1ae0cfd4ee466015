#pragma once

// The version manifest an update server publishes.
//
// What an update server serves, under its base URL B (https, ending in "/"):
//   B + "version.json"   this manifest, for GET with any query ("?t=<unix seconds>"):
//       {"linux_version": "1.3.0",
//        "linux_zip": "https://<host of B>/<any path>/qz-reraduvu-linux-x86_64.zip",
//        "linux_sha256": {"qz-reraduvu-linux-x86_64.zip": "<64 hex digits>"},
//        "release_notes": "...",  "version": "..." (used when "linux_version" is absent)}
//   the archive at "linux_zip" (any query is kept, "v=<version>" is appended): a zip whose
//       top folder "qz-reraduvu" is the install tree (see InstallLocation.h), holding
//       share/metainfo/forge.qz.reraduvu.metainfo.xml (the AppStream component id is the
//       application identifier) and the SIGNATURE written by qz-reraduvu-sign-update with
//       the release key (TreeSignature.h).
// The archive's name in "linux_sha256" is linuxArchiveName() of the build's architecture.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qz::update {

// Every key is optional; other keys are ignored. The "mac_*" keys are those of the macOS
// build and are read only so that a manifest shared by both builds still decodes.
struct RemoteVersionMeta {
    std::optional<std::string> version;
    std::optional<std::string> macVersion;
    std::optional<std::string> macZip;
    std::optional<std::string> macDmg;
    std::optional<std::string> releaseNotes;
    std::optional<std::map<std::string, std::string>> macSha256;
    std::optional<std::string> linuxVersion;
    std::optional<std::string> linuxZip;
    std::optional<std::map<std::string, std::string>> linuxSha256;
};

// The name of this build's archive in "linux_sha256", e.g. "qz-reraduvu-linux-x86_64.zip".
std::string linuxArchiveName();

// nullopt unless the body is a JSON object whose known keys (when present and not null)
// have the types above.
std::optional<RemoteVersionMeta> parseManifest(std::string_view body);

// What a manifest offers this build, before any validation.
struct ManifestOffer {
    std::string version; // "linux_version", else "version", else empty
    std::string url;     // "linux_zip", else empty
    std::string sha256;  // the "linux_sha256" entry of this build's archive, lower case
    std::string notes;   // "release_notes"
};
ManifestOffer offerFor(const RemoteVersionMeta& meta);

} // namespace qz::update
