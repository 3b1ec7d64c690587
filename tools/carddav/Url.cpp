/*
 * Splits addresses into parts, resolves references against a base and reduces addresses to
 * comparable origins. ParseUrl does the validation and lower-casing that the other functions build
 * on: Resolve hands absolute references to it, and Origin expects a host without brackets beside
 * an authority that still has them. Resolve may lead to another server, so whoever uses its result
 * must compare origins, as HttpClient::Request does. Nothing here touches the network or keeps
 * state.
 */
#include "tools/carddav/Url.h"

#include <cctype>

namespace vnr::carddav {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// Empty text is not a number, which makes ParseUrl refuse "host:" and IsLoopbackHost refuse
// "127..0.1".
bool AllDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The folder part of a path: up to and with its last '/'.
std::string FolderOf(std::string_view path) {
    // The query is cut off first because it may hold slashes of its own: "/a/b?x=/c" gives "/a/".
    const std::size_t query = path.find('?');
    const std::string_view plain = path.substr(0, query);
    const std::size_t slash = plain.rfind('/');
    return slash == std::string_view::npos ? std::string("/") : std::string(plain.substr(0, slash + 1));
}

}  // namespace

std::optional<Url> ParseUrl(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    Url url;
    url.scheme = Lower(text.substr(0, colon));
    if (url.scheme != "http" && url.scheme != "https") {
        return std::nullopt;
    }
    std::string_view rest = text.substr(colon + 3);
    const std::size_t pathStart = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathStart);
    // substr throws when its start is past the end, so an address with nothing after the authority
    // is handled apart.
    std::string_view path = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    // A fragment is meant for the client and is not part of an HTTP request.
    if (const std::size_t fragment = path.find('#'); fragment != std::string_view::npos) {
        path = path.substr(0, fragment);
    }
    // Credentials in the address would reach logs and the profile.
    if (authority.find('@') != std::string_view::npos || authority.empty()) {
        return std::nullopt;
    }
    url.authority = Lower(authority);
    std::string_view host = authority;
    // Brackets are handled before the search for a port, as an IPv6 address has colons of its own.
    // For "[::1]:8080" the bracket closes at 4, ":8080" is checked as the port, and the host
    // becomes "::1".
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view after = host.substr(close + 1);
        if (!after.empty() && (after.front() != ':' || !AllDigits(after.substr(1)))) {
            return std::nullopt;
        }
        host = host.substr(1, close - 1);
    } else if (const std::size_t portColon = host.rfind(':'); portColon != std::string_view::npos) {
        if (!AllDigits(host.substr(portColon + 1))) {
            return std::nullopt;
        }
        host = host.substr(0, portColon);
    }
    // Catches what is left of ":80" or "[]", where the authority has text but names no host.
    if (host.empty()) {
        return std::nullopt;
    }
    url.host = Lower(host);
    // The path begins with a slash in every case: nothing becomes "/", and "?x=1" becomes "/?x=1".
    url.path = path.empty() || path.front() != '/' ? "/" + std::string(path) : std::string(path);
    return url;
}

// An absolute reference that ParseUrl refuses gives the base back, and so does an empty one. A
// relative one replaces what follows the last slash: "a.vcf" against "/dav/book/list?x=1" gives
// "/dav/book/a.vcf".
Url Resolve(const Url& base, std::string_view reference) {
    if (reference.find("://") != std::string_view::npos) {
        if (std::optional<Url> absolute = ParseUrl(reference)) {
            return *absolute;
        }
        return base;
    }
    Url resolved = base;
    if (reference.starts_with("//")) {
        // A reference starting with two slashes names a host but no scheme, so it takes the
        // base's.
        if (std::optional<Url> absolute = ParseUrl(base.scheme + ":" + std::string(reference))) {
            return *absolute;
        }
        return base;
    }
    if (reference.starts_with("/")) {
        resolved.path = std::string(reference);
    } else if (!reference.empty()) {
        resolved.path = FolderOf(base.path) + std::string(reference);
    }
    return resolved;
}

std::string Origin(const Url& url) {
    std::string_view port;
    const std::string_view authority = url.authority;
    const std::size_t close = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // Only a colon after the closing bracket starts a port. In "[::1]" the last colon is at 2 and
    // the bracket at 4, so the port is the implied one.
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        port = authority.substr(colon + 1);
    }
    // Puts back the brackets that ParseUrl removed, so the port's colon stays distinct from those
    // of the address.
    const std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    const std::string_view implied = url.scheme == "https" ? "443" : "80";
    return url.scheme + "://" + host + ":" + std::string(port.empty() ? implied : port);
}

bool IsLoopbackHost(std::string_view host) {
    const std::string lower = Lower(host);
    if (lower == "localhost" || lower == "::1") {
        return true;
    }
    if (!lower.starts_with("127.")) {
        return false;
    }
    // 127.a.b.c with numbers only, so that 127.0.0.1.example.com is not one.
    int parts = 0;
    std::size_t start = 0;
    // The bound includes the size, so a trailing dot yields one more, empty part, and "127.0.0.1."
    // is refused.
    while (start <= lower.size()) {
        const std::size_t dot = lower.find('.', start);
        const std::string part =
            lower.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The order matters: std::stoi throws on empty or overflowing text, and by then the part
        // is known to be one to three digits.
        if (!AllDigits(part) || part.size() > 3 || std::stoi(part) > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    // Short forms such as "127.1" have numeric parts but too few of them, and are refused.
    return parts == 4;
}

std::string WithTrailingSlash(std::string path) {
    // The empty test must come first, as back() on an empty string is undefined; an empty path
    // becomes "/".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace vnr::carddav
