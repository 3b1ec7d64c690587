// The requests of a CardDAV client: find the address book, list what it
// holds (sync-collection, else a depth-1 PROPFIND of ETags), fetch cards
// (addressbook-multiget), and write and delete them on condition.
#pragma once

#include <string>
#include <vector>

#include "tools/carddav/DavXml.h"
#include "tools/carddav/HttpClient.h"
#include "tools/carddav/Url.h"

namespace vnr::carddav {

struct Member {
    std::string href;  // as the server writes it
    std::string etag;
};

struct Listing {
    // True when members names every card of the book (a first sync report or
    // a PROPFIND); false when it names only what changed since the token.
    bool complete = false;
    std::vector<Member> members;
    std::vector<std::string> removed;  // hrefs gone since the token
    std::string syncToken;             // empty after a PROPFIND
};

enum class ListOutcome { Done, NotOffered, TokenRefused, Failed };

struct FetchedCard {
    std::string href;
    std::string etag;
    bool found = false;  // false: the server says it is gone
    std::string vcard;
};

enum class WriteOutcome { Done, Changed, Gone, Failed };

class CardDavClient {
public:
    explicit CardDavClient(HttpClient& http) : m_http(http) {}

    // The address book at url, or found from a server's base: the
    // address itself when it is one, else /.well-known/carddav, the
    // current-user-principal, its addressbook-home-set and the book named
    // bookName (display name or last path segment), or the first one.
    bool Discover(const Url& url, const std::string& bookName, Url& book, std::string& problem);

    // sync-collection from the token (empty: from the start).
    ListOutcome SyncCollection(const Url& book, const std::string& token, Listing& listing,
                               std::string& problem);
    // Every member with its ETag through PROPFIND, depth 1.
    bool ListByPropfind(const Url& book, Listing& listing, std::string& problem);

    // The cards at the hrefs, in batches.
    bool Fetch(const Url& book, const std::vector<std::string>& hrefs, std::vector<FetchedCard>& cards,
               std::string& problem);

    // PUT with If-Match: etag, or If-None-Match: * when etag is empty (a new
    // card). Changed for a 412: the server's copy is not the one expected.
    WriteOutcome Put(const Url& card, const std::string& vcard, const std::string& etag, std::string& newEtag,
                     std::string& problem);
    // DELETE with If-Match: etag. Gone for a 404.
    WriteOutcome Delete(const Url& card, const std::string& etag, std::string& problem);

private:
    bool Propfind(const Url& url, int depth, const std::string& props, Multistatus& answer,
                  std::string& problem);

    HttpClient& m_http;
    int m_lastStatus = 0;  // of the last PROPFIND, 0 when none came
};

}  // namespace vnr::carddav
