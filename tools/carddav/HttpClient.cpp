/*
 * Sends one blocking HTTP request at a time through a single reused curl handle and collects the
 * answer. Request first checks the address against the plain HTTP rule and the configured server's
 * origin, then sets every option anew and runs the transfer. During it, OnHeader and OnBody fill
 * the caller's HttpResponse, and OnHeader empties it again whenever another answer begins. The
 * authentication scheme learned from one request is kept in the settings and used by the next
 * ones.
 */
#include "tools/carddav/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/base/AsciiCase.h"

namespace vnr::carddav {

namespace {

// curl_global_init must not run twice at once in older libcurl releases; call_once lets several
// clients be built from different threads.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The size test comes first so that the index of the colon is inside the line. The colon keeps a
// longer header name that merely begins with this one from matching.
bool HeaderIs(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCaseAscii(line, name);
}

// Where the body of an answer goes, and how much of it may come.
struct BodySink {
    HttpResponse* response;
    std::size_t limit;
    bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    // Compares with the room left, which avoids a sum that could overflow. With a limit of 10 and
    // 8 bytes held, 2 more fit and 3 set tooLarge; the min keeps the subtraction from going below
    // zero.
    if (bytes > sink->limit - std::min(sink->limit, sink->response->body.size())) {
        sink->tooLarge = true;
        return 0;  // less than was given: curl ends the request
    }
    sink->response->body.append(data, bytes);
    return bytes;
}

// Whole mebibytes are shortened, so 67108864 becomes "64 MiB"; other sizes, such as 1572864, are
// written in bytes.
std::string SizeText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    const std::string_view line(data, size * count);
    // A new status line starts the headers of another answer (a 401 before
    // the authenticated one, a 100 Continue).
    if (line.starts_with("HTTP/")) {
        response->etag.clear();
        response->location.clear();
        response->contentType.clear();
        response->body.clear();
    } else if (HeaderIs(line, "ETag")) {
        // The offsets here and below are the name's length plus its colon. Trimming also removes
        // the line's CR LF, and an ETag keeps its quotes, as a later If-Match needs them.
        response->etag = Trimmed(line.substr(5));
    } else if (HeaderIs(line, "Location")) {
        response->location = Trimmed(line.substr(9));
    } else if (HeaderIs(line, "Content-Type")) {
        response->contentType = Trimmed(line.substr(13));
    }
    return size * count;
}

long CurlAuth(AuthScheme scheme) {
    switch (scheme) {
        case AuthScheme::Basic:
            return static_cast<long>(CURLAUTH_BASIC);
        case AuthScheme::Digest:
            return static_cast<long>(CURLAUTH_DIGEST);
        case AuthScheme::Unknown:
            break;
    }
    // With both schemes offered, curl tries without credentials first and picks one from the
    // server's challenge.
    return static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST);
}

}  // namespace

// Plain HTTP to a loopback host needs no permission because it does not leave the machine. The
// check looks at the host's text and resolves no names.
std::string RefusedAddress(const Url& url, bool allowHttp) {
    if (url.scheme == "https") {
        return std::string();
    }
    if (url.scheme == "http" && (allowHttp || IsLoopbackHost(url.host))) {
        return std::string();
    }
    if (url.scheme == "http") {
        return url.Text() +
               ": plain HTTP goes only to this machine (127.0.0.1, ::1, localhost); use https, or "
               "--allow-http to send cards and the password unencrypted";
    }
    return url.Text() + ": only http and https addresses are used";
}

HttpClient::HttpClient(HttpSettings settings) : m_settings(std::move(settings)) {
    InitCurlOnce();
    // May give null; Request then reports the failure, as a constructor has no result to return.
    m_curl = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (m_curl != nullptr) {
        curl_easy_cleanup(m_curl);
    }
}

bool HttpClient::Request(const std::string& method, const Url& url,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         const std::string& body, HttpResponse& response, std::string& problem) {
    response = HttpResponse();
    if (m_curl == nullptr) {
        problem = "libcurl could not be started";
        return false;
    }
    // Both address checks come before curl is touched, so a refused address causes no connection
    // and no password is sent.
    if (const std::string refused = RefusedAddress(url, m_settings.allowHttp); !refused.empty()) {
        problem = refused;
        return false;
    }
    // Origins are compared with the port written out, so an https address with and without :443
    // passes as the same server. Settings without a server refuse every request.
    if (m_settings.server.scheme.empty() || Origin(url) != Origin(m_settings.server)) {
        problem = url.Text() + " is not on " + Origin(m_settings.server) +
                  ", the server given: the sync goes to no other server, and the password nowhere else";
        return false;
    }
    CURL* curl = m_curl;
    // Drops the method, body and headers of the previous request, which would otherwise carry
    // over, but keeps the open connection for reuse.
    curl_easy_reset(curl);
    const std::string text = url.Text();
    curl_easy_setopt(curl, CURLOPT_URL, text.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect followed inside curl would skip the origin check above. It comes back as an
    // ordinary answer instead, with its target in location.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops answering ends the sync instead of holding it.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Less than 1 byte per second for 60 seconds fails the request. There is no limit on the total
    // time, so a large but moving transfer can finish.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_settings.caFile.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vnr-card");
    if (!m_settings.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_settings.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_settings.password.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CurlAuth(m_settings.auth));
    }
    // Replaces only the method's name; the options below decide whether curl sends a body and
    // expects one back.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (!body.empty() || method == "PUT" || method == "REPORT" || method == "PROPFIND") {
        // curl does not copy this buffer, so body must live until the transfer ends. The explicit
        // size allows zero bytes in it, and an empty PUT still goes out as a request with a body
        // of length 0.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
        // The append copies the string, so the temporary may go. The list itself is not copied by
        // curl and is freed only after the transfer.
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    // A body is sent at once, not after a 100 Continue round trip.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    BodySink sink{&response, m_settings.maxAnswerBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(list);
    // Tested before the curl code, since the stopped transfer also shows up there as a write error
    // that says nothing of the size.
    if (sink.tooLarge) {
        problem = url.Text() + ": the server's answer is larger than " + SizeText(m_settings.maxAnswerBytes);
        return false;
    }
    if (code != CURLE_OK) {
        // The buffer was zeroed, so a first byte of zero means curl left no details and the
        // general text for the code is used.
        problem = url.authority + ": " + (error[0] != '\0' ? std::string(error) : curl_easy_strerror(code));
        return false;
    }
    // Counts completed calls; a 401 and its authenticated repeat inside one transfer count as one.
    ++m_requests;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Set only here, so a failed request leaves status at 0 even if part of a body had arrived.
    response.status = static_cast<int>(status);
    // A 401 shows that the credentials did not pass, so nothing is learned from it.
    if (!m_settings.user.empty() && m_settings.auth == AuthScheme::Unknown && status != 401) {
        // The scheme that passed is asked for directly from now on, which
        // spares each later request the unauthenticated try.
        long available = 0;
        curl_easy_getinfo(curl, CURLINFO_HTTPAUTH_AVAIL, &available);
        // Digest wins when the server offers both. With no challenge seen neither bit is set, the
        // scheme stays Unknown, and the next request tries again.
        if ((available & static_cast<long>(CURLAUTH_DIGEST)) != 0) {
            m_settings.auth = AuthScheme::Digest;
        } else if ((available & static_cast<long>(CURLAUTH_BASIC)) != 0) {
            m_settings.auth = AuthScheme::Basic;
        }
    }
    return true;
}

}  // namespace vnr::carddav
