/*
 * Parses and judges the version strings, URLs and checksums an update server sends, without I/O or
 * kept state. Versions become three numbers compared from left to right, and a malformed piece
 * turns into zero instead of an error. URLs are treated more strictly: parseUrl refuses text it
 * cannot split, and isAllowedUpdateURL decides on the parts it returns. The order inside parseUrl
 * matters, since each step cuts off text that the next one must not search.
 */
#include "update/UpdateValidator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace qz::update {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for a negative char value.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// from_chars takes no plus sign but does take a minus, so one '+' is dropped and the rest must be
// digits: "+7" gives 7, "-7" and "7x" give 0. A number too large for long long also gives 0.
long long parsePiece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
    }
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return 0;
    }
    long long value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    return ec == std::errc() && end == piece.data() + piece.size() ? value : 0;
}

} // namespace

VersionTriple parseVersionTriple(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) {
        text.remove_prefix(1);
    }
    // The text from the first dash on is dropped, so "1.3-beta" and "1.3" give equal triples and
    // neither is newer.
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        text = text.substr(0, dash);
    }
    VersionTriple triple{0, 0, 0};
    std::size_t filled = 0;
    while (filled < triple.size()) {
        auto dot = text.find('.');
        auto piece = text.substr(0, dot);
        if (!piece.empty()) {
            triple[filled++] = parsePiece(piece);
        }
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return triple;
}

bool isNewerVersion(std::string_view candidate, std::string_view current) {
    return parseVersionTriple(candidate) > parseVersionTriple(current);
}

std::optional<UrlParts> parseUrl(std::string_view url) {
    // Only printable ASCII gets past this test, which also lets isalpha below take url[0] as a
    // plain char.
    if (url.empty() || std::any_of(url.begin(), url.end(), [](unsigned char c) {
            return c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' ||
                   c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
        })) {
        return std::nullopt;
    }
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(url[0]) ||
        !std::all_of(url.begin(), url.begin() + colon, [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        })) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = lower(url.substr(0, colon));
    auto rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        parts.pathAndQuery = std::string(rest);
        return parts; // no authority: no host
    }
    rest.remove_prefix(2);
    auto authorityEnd = rest.find_first_of("/?#");
    auto authority = rest.substr(0, authorityEnd);
    parts.pathAndQuery = authorityEnd == std::string_view::npos
                             ? std::string()
                             : std::string(rest.substr(authorityEnd));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        parts.hasUserInfo = true;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 address has colons of its own, so its port is looked for only behind the bracket:
    // "[::1]:8443" gives "::1" and "8443".
    bool bracketed = !authority.empty() && authority.front() == '[';
    if (bracketed) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(1, close - 1);
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else if (auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    // An empty port passes, as in "host:". Splitting "a:b:80" at its last colon leaves "a:b",
    // which is refused here.
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        (!bracketed && host.find_first_of("[]@:") != std::string_view::npos)) {
        return std::nullopt;
    }
    parts.host = lower(host);
    parts.port = std::string(port);
    return parts;
}

bool isAllowedUpdateURL(std::string_view url, std::string_view serverHost) {
    auto parts = parseUrl(url);
    return parts && parts->scheme == "https" && !parts->hasUserInfo && !parts->host.empty() &&
           parts->host == lower(serverHost);
}

bool isHexSHA256(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

} // namespace qz::update
