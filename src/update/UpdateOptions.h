#pragma once

#include "update/ArchiveLimits.h"

#include <string>

namespace qz::update {

// What the application tells the updater about its server and itself.
struct UpdateOptions {
    // The update server's base URL: https, ending in "/". The manifest is base + "version.json",
    // the download page is the base itself, and archives may come only from its host.
    std::string serverBaseUrl;
    // The release signing key: base64 of the 32-byte Ed25519 public key (or a PEM public
    // key). Without a usable key an update is announced, never downloaded.
    std::string publicKey;
    // The running build's version.
    std::string appVersion = QZ_APP_VERSION_DEFAULT;
    // What a downloaded update may bring at most.
    ArchiveLimits limits;
};

// QZ_RERADUVU_UPDATE_URL and QZ_RERADUVU_UPDATE_KEY, when set and not empty, replace the
// server and the key (tests, a staging server).
void applyEnvironmentOverrides(UpdateOptions& options);

// The release key this build was made with (the QZ_UPDATE_PUBLIC_KEY build option); empty
// when none was given.
std::string builtInPublicKey();

} // namespace qz::update
