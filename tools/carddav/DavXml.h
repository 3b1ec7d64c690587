// WebDAV answers (207 Multi-Status) read through libxml2, and the request
// bodies that ask for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnr::carddav {

// One <response>: its href, the status of the response itself (a removed
// member in a sync report, a missing card in a multiget), and the
// properties that came with a 2xx propstat.
struct DavResponse {
    std::string href;
    int status = 0;  // 0 when the response carries none of its own
    std::string etag;
    bool hasAddressData = false;
    std::string addressData;
    std::string principal;  // current-user-principal's href
    std::string home;       // addressbook-home-set's first href
    bool isCollection = false;
    bool isAddressBook = false;
    std::string displayName;
};

struct Multistatus {
    std::vector<DavResponse> responses;
    std::string syncToken;
};

// False, with the reason, when the body is not a DAV:multistatus.
bool ParseMultistatus(std::string_view body, Multistatus& result, std::string& problem);

// Whether an error body (403, 409) names a DAV precondition, such as
// valid-sync-token.
bool NamesPrecondition(std::string_view body, std::string_view element);

// The number of an HTTP status line ("HTTP/1.1 404 Not Found"), 0 if none.
int StatusOfLine(std::string_view line);

// Text for an XML element's content.
std::string XmlEscaped(std::string_view text);

}  // namespace vnr::carddav
