// Addresses of a CardDAV server: split into their parts, resolved against
// the address a reply came from, and judged for plain HTTP.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnr::carddav {

struct Url {
    std::string scheme;     // "http" or "https", lower case
    std::string authority;  // host and port as written, without user
    std::string host;       // without brackets for IPv6
    std::string path;       // from the first '/', query included; "/" when empty

    std::string Text() const { return scheme + "://" + authority + path; }
};

// An absolute http or https address; nothing for anything else.
std::optional<Url> ParseUrl(std::string_view text);

// A reference (absolute, path-absolute or relative, as WebDAV hrefs are)
// taken against the address it came from.
Url Resolve(const Url& base, std::string_view reference);

// Scheme, host and port, the port written out where the scheme implies it:
// "https://dav.example.com:443". Two addresses of one origin share it.
std::string Origin(const Url& url);

// Whether the host is this machine: localhost, 127.0.0.0/8 or ::1.
bool IsLoopbackHost(std::string_view host);

// The path with a '/' at its end, as a collection's address is compared.
std::string WithTrailingSlash(std::string path);

}  // namespace vnr::carddav
