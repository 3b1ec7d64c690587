// Requests to one server through libcurl, one connection kept between them.
// HTTPS is verified (against the system's CAs or one file of them); plain
// HTTP goes only to this machine unless allowed; Basic and Digest
// authentication, the scheme chosen from the server's first challenge.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/carddav/Url.h"

namespace vnr::carddav {

enum class AuthScheme { Unknown, Basic, Digest };

struct HttpSettings {
    std::string caFile;  // empty: the system's
    bool allowHttp = false;
    std::string user;  // empty: no authentication
    std::string password;
    AuthScheme auth = AuthScheme::Unknown;
    // The server given: no request, and so no password, leaves its origin,
    // whatever a redirect or an href names.
    Url server;
    // A longer answer fails its request instead of filling the memory.
    std::size_t maxAnswerBytes = std::size_t{64} << 20;
};

struct HttpResponse {
    int status = 0;  // 0 when no answer came
    std::string etag;
    std::string location;
    std::string contentType;
    std::string body;
};

class HttpClient {
public:
    explicit HttpClient(HttpSettings settings);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // False with the reason in problem when the request could not be made or
    // no answer came (refused address, lost connection, bad certificate); an
    // answer of any status is true.
    bool Request(const std::string& method, const Url& url,
                 const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
                 HttpResponse& response, std::string& problem);

    // The scheme that the server accepted, once a request has passed.
    AuthScheme Auth() const { return m_settings.auth; }
    // How many requests reached the server.
    int RequestCount() const { return m_requests; }

private:
    HttpSettings m_settings;
    CURL* m_curl = nullptr;
    int m_requests = 0;
};

// Why an address may not be asked, or empty when it may.
std::string RefusedAddress(const Url& url, bool allowHttp);

}  // namespace vnr::carddav
