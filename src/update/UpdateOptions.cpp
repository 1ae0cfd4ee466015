/*
 * Copies the two environment overrides into the options and returns the compiled-in key; an unset
 * or empty variable leaves its field as it was.
 */
#include "update/UpdateOptions.h"

#include <cstdlib>

namespace qz::update {

void applyEnvironmentOverrides(UpdateOptions& options) {
    if (const char* url = std::getenv("QZ_RERADUVU_UPDATE_URL"); url && *url) {
        options.serverBaseUrl = url;
    }
    if (const char* key = std::getenv("QZ_RERADUVU_UPDATE_KEY"); key && *key) {
        options.publicKey = key;
    }
}

std::string builtInPublicKey() {
    return QZ_UPDATE_PUBLIC_KEY_DEFAULT;
}

} // namespace qz::update
