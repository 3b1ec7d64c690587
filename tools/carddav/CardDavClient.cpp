/*
 * Talks CardDAV to a server: finds a user's address book, lists its cards, fetches them in
 * batches, and writes or deletes single cards. Each operation sends its request through m_http
 * and, where the answer is a multistatus, has ParseMultistatus turn it into items. Listings give
 * hrefs, which Fetch takes as they are, and etags, which Put and Delete send back as conditions.
 * Outcomes that are not failures, such as a refused sync token or a card changed meanwhile, have
 * values of their own; for failures the problem text says what went wrong.
 */
#include "tools/carddav/CardDavClient.h"

#include <algorithm>

namespace vnr::carddav {

namespace {

constexpr const char* kXmlType = "application/xml; charset=utf-8";
// Cards asked for in one REPORT: 600 hrefs go out as 250, 250 and 100.
constexpr std::size_t kFetchBatch = 250;
// Redirects followed after the first request, so the loop in Discover sends six requests at most.
constexpr int kMaxRedirects = 5;

// Only 401 and the 5xx statuses get a hint; any other, such as 404, is reported by its number
// alone.
std::string StatusProblem(const std::string& what, const Url& url, const HttpResponse& response) {
    std::string problem =
        what + " " + url.Text() + ": the server answered " + std::to_string(response.status);
    if (response.status == 401) {
        problem += " (the user name or the password is not accepted)";
    } else if (response.status >= 500) {
        problem += " (a fault of the server)";
    }
    return problem;
}

// 207 is WebDAV's Multi-Status. A plain 200 does not count, since its body would not hold the
// items the callers read.
bool IsMultistatus(const HttpResponse& response) {
    return response.status == 207;
}

// The last segment of a collection's path, without its slashes.
std::string LastSegment(std::string path) {
    // Without this a path such as /dav/ann/work/ would give an empty name instead of "work". A
    // path of slashes alone still gives an empty one.
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A card listed on another origin than its book's is refused, not
// followed there.
bool IsForeignCard(const Url& book, const std::string& href, std::string& problem) {
    // Compared after resolving, so a relative href, which takes the book's origin, passes. The
    // problem is written only when the card is refused.
    if (Origin(Resolve(book, href)) == Origin(book)) {
        return false;
    }
    problem = book.Text() + ": the server lists a card at " + href + ", which is not on " + Origin(book) +
              ": the sync goes to no other server";
    return true;
}

}  // namespace

// The props are put into the body as raw XML, so they must be well formed and use only the
// prefixes D and C declared here. False covers three cases: no answer, a status other than 207,
// and a body that does not parse.
bool CardDavClient::Propfind(const Url& url, int depth, const std::string& props, Multistatus& answer,
                             std::string& problem) {
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop>" +
        props + "</D:prop></D:propfind>";
    HttpResponse response;
    if (!m_http.Request("PROPFIND", url, {{"Depth", std::to_string(depth)}, {"Content-Type", kXmlType}}, body,
                        response, problem)) {
        return false;
    }
    // Stored before the status is judged, so that Discover can tell a 401 from other refusals. A
    // request without an answer leaves the old value.
    m_lastStatus = response.status;
    if (!IsMultistatus(response)) {
        problem = StatusProblem("PROPFIND", url, response);
        return false;
    }
    if (!ParseMultistatus(response.body, answer, problem)) {
        problem = "PROPFIND " + url.Text() + ": " + problem;
        return false;
    }
    return true;
}

// Tries the given address as a book first, then goes from the principal to its home set and to the
// books in it. An address that is itself a book is taken whatever bookName says. The problem
// counts only when the result is false: a step that failed on the way to a success may have left
// its text there.
bool CardDavClient::Discover(const Url& url, const std::string& bookName, Url& book, std::string& problem) {
    Multistatus answer;
    // Zero stands for "no answer"; a value left from an earlier call would hide that.
    m_lastStatus = 0;
    const bool answered = Propfind(url, 0, "<D:resourcetype/><D:current-user-principal/>", answer, problem);
    // No answer, or a refused user, ends the search here: the other
    // addresses would only hide why.
    if (m_lastStatus == 0 || m_lastStatus == 401) {
        return false;
    }
    if (answered) {
        for (const DavResponse& response : answer.responses) {
            if (response.isAddressBook) {
                book = url;
                // Relative hrefs resolve against the last slash: from /dav/work the href a.vcf
                // would become /dav/a.vcf, from /dav/work/ it becomes /dav/work/a.vcf.
                book.path = WithTrailingSlash(book.path);
                return true;
            }
        }
    }
    std::string principal;
    for (const DavResponse& response : answer.responses) {
        if (!response.principal.empty()) {
            principal = response.principal;
        }
    }
    // The address the principal was read from, against which its href is resolved. It changes when
    // the principal is found after redirects.
    Url context = url;
    if (principal.empty()) {
        // The well-known address leads, through redirects that are each
        // checked like the first address, to where the server's DAV lives.
        Url next = Resolve(url, "/.well-known/carddav");
        for (int hop = 0; hop <= kMaxRedirects; ++hop) {
            HttpResponse response;
            std::string ignored;
            const std::string body =
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propfind "
                "xmlns:D=\"DAV:\"><D:prop><D:current-user-principal/></D:prop></D:propfind>";
            if (!m_http.Request("PROPFIND", next, {{"Depth", "0"}, {"Content-Type", kXmlType}}, body,
                                response, problem)) {
                return false;
            }
            if (response.status >= 300 && response.status < 400 && !response.location.empty()) {
                // The location may be relative, so it is resolved against the address that sent
                // it. When the hops run out, the principal is still empty and the search ends with
                // the problem below.
                next = Resolve(next, response.location);
                continue;
            }
            Multistatus found;
            if (IsMultistatus(response) && ParseMultistatus(response.body, found, ignored)) {
                for (const DavResponse& item : found.responses) {
                    if (!item.principal.empty()) {
                        principal = item.principal;
                        context = next;
                    }
                }
            }
            break;
        }
    }
    if (principal.empty()) {
        problem = url.Text() + ": no address book here, and the server names no current-user-principal";
        return false;
    }
    const Url principalUrl = Resolve(context, principal);
    Multistatus homes;
    if (!Propfind(principalUrl, 0, "<C:addressbook-home-set/>", homes, problem)) {
        return false;
    }
    std::string home;
    for (const DavResponse& response : homes.responses) {
        if (!response.home.empty()) {
            home = response.home;
        }
    }
    if (home.empty()) {
        problem = principalUrl.Text() + ": the server names no addressbook-home-set";
        return false;
    }
    const Url homeUrl = Resolve(principalUrl, home);
    Multistatus books;
    // Depth 1 asks for the home and what lies directly in it; the home itself drops out below
    // unless it is an address book.
    if (!Propfind(homeUrl, 1, "<D:resourcetype/><D:displayname/>", books, problem)) {
        return false;
    }
    for (const DavResponse& response : books.responses) {
        if (!response.isAddressBook) {
            continue;
        }
        // An empty name takes the first book the server lists. Otherwise the name must match
        // exactly, case included, either the displayed name or the last part of the path.
        if (bookName.empty() || response.displayName == bookName || LastSegment(response.href) == bookName) {
            book = Resolve(homeUrl, response.href);
            book.path = WithTrailingSlash(book.path);
            return true;
        }
    }
    problem = bookName.empty() ? homeUrl.Text() + ": the server holds no address book for this user"
                               : homeUrl.Text() + ": no address book named \"" + bookName + "\"";
    return false;
}

// An empty token asks for the whole book, any other for the changes since it was given. The
// listing is meant for use only on Done, as a failure midway can leave it partly filled.
ListOutcome CardDavClient::SyncCollection(const Url& book, const std::string& token, Listing& listing,
                                          std::string& problem) {
    listing = Listing();
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" +
        XmlEscaped(token) +
        "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop>"
        "</D:sync-collection>";
    HttpResponse response;
    if (!m_http.Request("REPORT", book, {{"Content-Type", kXmlType}}, body, response, problem)) {
        return ListOutcome::Failed;
    }
    // Must come before the next check, which would take the same 403 for a server without this
    // report. A 409 that came for a sent token but does not name this precondition matches neither
    // check and ends as Failed.
    if ((response.status == 403 || response.status == 409) && !token.empty() &&
        NamesPrecondition(response.body, "valid-sync-token")) {
        return ListOutcome::TokenRefused;
    }
    if (response.status == 400 || response.status == 403 || response.status == 405 ||
        response.status == 501 || (response.status == 409 && token.empty())) {
        return ListOutcome::NotOffered;
    }
    if (!IsMultistatus(response)) {
        problem = StatusProblem("REPORT", book, response);
        return ListOutcome::Failed;
    }
    Multistatus answer;
    if (!ParseMultistatus(response.body, answer, problem)) {
        problem = "REPORT " + book.Text() + ": " + problem;
        return ListOutcome::Failed;
    }
    // Without a new token there would be nothing to continue from next time, so this counts as not
    // offered, with the listing still empty.
    if (answer.syncToken.empty()) {
        return ListOutcome::NotOffered;
    }
    listing.complete = token.empty();
    listing.syncToken = answer.syncToken;
    const std::string bookPath = WithTrailingSlash(book.path);
    for (DavResponse& item : answer.responses) {
        // The answer may name the book itself. Both paths get a trailing slash first, so that
        // /dav/work and /dav/work/ count as the same.
        if (WithTrailingSlash(Resolve(book, item.href).path) == bookPath) {
            continue;
        }
        if (IsForeignCard(book, item.href, problem)) {
            return ListOutcome::Failed;
        }
        // In a sync answer a 404 on an item means that it has left the book since the token.
        if (item.status == 404) {
            listing.removed.push_back(std::move(item.href));
        } else if (!item.isCollection) {
            listing.members.push_back({std::move(item.href), std::move(item.etag)});
        }
    }
    return ListOutcome::Done;
}

// Needs no sync report, but always lists the whole book: no removed items and no token come back,
// so a caller learns of deletions only by comparing with what it had.
bool CardDavClient::ListByPropfind(const Url& book, Listing& listing, std::string& problem) {
    listing = Listing();
    Multistatus answer;
    if (!Propfind(book, 1, "<D:getetag/><D:resourcetype/>", answer, problem)) {
        return false;
    }
    listing.complete = true;
    const std::string bookPath = WithTrailingSlash(book.path);
    for (DavResponse& item : answer.responses) {
        if (item.isCollection || WithTrailingSlash(Resolve(book, item.href).path) == bookPath) {
            continue;
        }
        if (IsForeignCard(book, item.href, problem)) {
            return false;
        }
        listing.members.push_back({std::move(item.href), std::move(item.etag)});
    }
    return true;
}

// The cards come in the order of the server's answers, not of the hrefs, and an href the server
// passes over gets no entry. No hrefs means no request and success. After a failure the cards of
// earlier batches are still there.
bool CardDavClient::Fetch(const Url& book, const std::vector<std::string>& hrefs,
                          std::vector<FetchedCard>& cards, std::string& problem) {
    cards.clear();
    for (std::size_t start = 0; start < hrefs.size(); start += kFetchBatch) {
        std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<C:addressbook-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
            "<D:prop><D:getetag/><C:address-data/></D:prop>";
        const std::size_t end = std::min(hrefs.size(), start + kFetchBatch);
        for (std::size_t i = start; i < end; ++i) {
            body += "<D:href>" + XmlEscaped(hrefs[i]) + "</D:href>";
        }
        body += "</C:addressbook-multiget>";
        HttpResponse response;
        if (!m_http.Request("REPORT", book, {{"Depth", "1"}, {"Content-Type", kXmlType}}, body, response,
                            problem)) {
            return false;
        }
        Multistatus answer;
        if (!IsMultistatus(response)) {
            problem = StatusProblem("REPORT", book, response);
            return false;
        }
        if (!ParseMultistatus(response.body, answer, problem)) {
            problem = "REPORT " + book.Text() + ": " + problem;
            return false;
        }
        for (DavResponse& item : answer.responses) {
            if (IsForeignCard(book, item.href, problem)) {
                return false;
            }
            FetchedCard card;
            card.href = std::move(item.href);
            card.etag = std::move(item.etag);
            // A card that is gone, or came without its data, is still passed on, with found false,
            // so the caller can tell it from one never mentioned.
            card.found = item.hasAddressData && item.status != 404;
            card.vcard = std::move(item.addressData);
            cards.push_back(std::move(card));
        }
    }
    return true;
}

WriteOutcome CardDavClient::Put(const Url& card, const std::string& vcard, const std::string& etag,
                                std::string& newEtag, std::string& problem) {
    HttpResponse response;
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "text/vcard; charset=utf-8"}};
    // With no etag the card must not exist yet ("If-None-Match: *"); with one, the server must
    // still hold that very version. Either way a 412 means someone else wrote first, and nothing
    // is overwritten.
    headers.emplace_back(etag.empty() ? "If-None-Match" : "If-Match", etag.empty() ? "*" : etag);
    if (!m_http.Request("PUT", card, headers, vcard, response, problem)) {
        return WriteOutcome::Failed;
    }
    if (response.status == 412) {
        return WriteOutcome::Changed;
    }
    if (response.status < 200 || response.status >= 300) {
        problem = StatusProblem("PUT", card, response);
        return WriteOutcome::Failed;
    }
    // Only Done sets newEtag; the other outcomes leave the caller's value as it was.
    newEtag = response.etag;
    return WriteOutcome::Done;
}

WriteOutcome CardDavClient::Delete(const Url& card, const std::string& etag, std::string& problem) {
    HttpResponse response;
    std::vector<std::pair<std::string, std::string>> headers;
    // Without an etag the delete is unconditional and takes whatever version the server holds.
    if (!etag.empty()) {
        headers.emplace_back("If-Match", etag);
    }
    if (!m_http.Request("DELETE", card, headers, std::string(), response, problem)) {
        return WriteOutcome::Failed;
    }
    if (response.status == 412) {
        return WriteOutcome::Changed;
    }
    // Told apart from Failed because the card is already away, which is what the delete was to
    // achieve.
    if (response.status == 404 || response.status == 410) {
        return WriteOutcome::Gone;
    }
    if (response.status < 200 || response.status >= 300) {
        problem = StatusProblem("DELETE", card, response);
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Done;
}

}  // namespace vnr::carddav
