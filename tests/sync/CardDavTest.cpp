// The CardDAV library's parts on their own: addresses, WebDAV answers, the
// sync folder's records, and both ways of listing a book on a real server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/sync/RadicaleServer.h"
#include "tools/carddav/CardDavClient.h"
#include "tools/carddav/DavXml.h"
#include "tools/carddav/Url.h"
#include "tools/vnr-card/SyncRecords.h"

namespace synctest {
namespace {

namespace fs = std::filesystem;
using namespace vnr::carddav;

// Scheme and host are put in lower case, which is what lets later comparisons of addresses work on
// plain text. The authority keeps a port that was written out.
TEST(CardDavUrl, AddressesAreSplitAndReferencesResolved) {
    const Url base = *ParseUrl("HTTPS://Dav.Example.com:8443/ann/cards/");
    EXPECT_EQ(base.scheme, "https");
    EXPECT_EQ(base.host, "dav.example.com");
    EXPECT_EQ(base.authority, "dav.example.com:8443");
    struct Case {
        const char* reference;
        const char* resolved;
    };
    // Four forms of reference: a path from the root, a name beside the base path, a whole address,
    // and one that borrows only the scheme. "y.vcf" lands inside /ann/cards/ because the base path
    // ends in a slash.
    const Case cases[] = {
        {"/ann/cards/x.vcf", "https://dav.example.com:8443/ann/cards/x.vcf"},
        {"y.vcf", "https://dav.example.com:8443/ann/cards/y.vcf"},
        {"https://other.example/z/", "https://other.example/z/"},
        {"//mirror.example/a", "https://mirror.example/a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Resolve(base, c.reference).Text(), c.resolved) << c.reference;
    }
    // The host loses the brackets of an IPv6 address, and a missing path becomes "/".
    EXPECT_EQ(ParseUrl("http://[::1]:5232")->host, "::1");
    EXPECT_EQ(ParseUrl("http://[::1]:5232")->path, "/");
    // In turn: another scheme, no scheme, a user name and password in the address, no host, a port
    // that is not a number, and a bracket left open.
    for (const char* refused : {"ftp://example.com/", "example.com/cards", "http://ann:pw@example.com/",
                                "http://:80/", "http://host:port/", "http://[::1/"}) {
        EXPECT_FALSE(ParseUrl(refused)) << refused;
    }
}

TEST(CardDavUrl, AnOriginIsSchemeHostAndPortWithThePortTheSchemeImplies) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The first pair differs in case, path and a written 443, and is still one origin. In the last
    // but one, the second host merely begins with the first, so comparing beginnings would not do.
    const Case cases[] = {
        {"https://Dav.Example.com/ann/", "https://dav.example.com:443/bob/x.vcf", true},
        {"http://127.0.0.1/", "http://127.0.0.1:80/", true},
        {"http://[::1]:5232/a/", "http://[::1]:5232/b/", true},
        {"http://127.0.0.1:5232/", "http://127.0.0.1:5233/", false},
        {"http://dav.example.com/", "https://dav.example.com/", false},
        {"https://dav.example.com/", "https://dav.example.com.evil.example/", false},
        {"http://[::1]:80/", "http://[::2]:80/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Origin(*ParseUrl(c.a)) == Origin(*ParseUrl(c.b)), c.same) << c.a << " " << c.b;
    }
    // The path is dropped and the brackets are back, since without them the colons of the host
    // would run into the port.
    EXPECT_EQ(Origin(*ParseUrl("http://[::1]:5232/a/")), "http://[::1]:5232");
}

TEST(CardDavUrl, PlainHttpGoesOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool allowHttp;
        bool refused;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5232/", false, false},
        {"http://127.8.9.10/", false, false},
        {"http://localhost/", false, false},
        {"http://[::1]/", false, false},
        {"http://127.0.0.1.example.com/", false, true},
        {"http://10.0.0.2/", false, true},
        {"http://1270.0.0.1/", false, true},
        {"http://10.0.0.2/", true, false},
        {"https://10.0.0.2/", false, false},
    };
    for (const Case& c : cases) {
        // RefusedAddress answers with the reason as text; an empty one means the address may be
        // used.
        EXPECT_EQ(!RefusedAddress(*ParseUrl(c.url), c.allowHttp).empty(), c.refused) << c.url;
    }
}

TEST(CardDavXml, AMultistatusGivesHrefsStatusesAndOnlyTheFoundProperties) {
    // The carriage returns are written as &#13; because an XML parser turns a literal CR LF into a
    // bare LF, and the card's own line ends would be lost.
    const std::string body = R"(<?xml version="1.0"?>
<d:multistatus xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">
  <d:sync-token> http://example/sync/7 </d:sync-token>
  <d:response><d:href>/ann/cards/a.vcf</d:href>
    <d:propstat><d:prop><d:getetag>"e1"</d:getetag><card:address-data>BEGIN:VCARD&#13;
END:VCARD&#13;
</card:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
    <d:propstat><d:prop><d:displayname/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>
  </d:response>
  <d:response><d:href>/ann/cards/gone.vcf</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>
  <d:response><d:href>/ann/cards/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/><card:addressbook/>
    </d:resourcetype><d:displayname>Cards</d:displayname></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
  </d:response>
  <other:response xmlns:other="urn:other"><other:href>/not/dav</other:href></other:response>
</d:multistatus>)";
    Multistatus answer;
    std::string problem;
    ASSERT_TRUE(ParseMultistatus(body, answer, problem)) << problem;
    EXPECT_EQ(answer.syncToken, "http://example/sync/7");
    // Three, not four: the element in the "urn:other" namespace is also called response but is not
    // a DAV one.
    ASSERT_EQ(answer.responses.size(), 3U);
    EXPECT_EQ(answer.responses[0].href, "/ann/cards/a.vcf");
    EXPECT_EQ(answer.responses[0].etag, "\"e1\"");
    EXPECT_TRUE(answer.responses[0].hasAddressData);
    EXPECT_EQ(answer.responses[0].addressData, "BEGIN:VCARD\r\nEND:VCARD\r\n");
    // Zero means that the response has no status of its own. The 200 and 404 inside its propstat
    // parts speak for the properties, not for the card.
    EXPECT_EQ(answer.responses[0].status, 0);
    EXPECT_EQ(answer.responses[1].status, 404);
    EXPECT_FALSE(answer.responses[1].hasAddressData);
    EXPECT_TRUE(answer.responses[2].isAddressBook);
    EXPECT_TRUE(answer.responses[2].isCollection);
    EXPECT_EQ(answer.responses[2].displayName, "Cards");

    // An empty body, a web page, another DAV element, and a multistatus outside the DAV namespace:
    // each must be reported as no answer rather than as an empty listing.
    for (const char* notOne : {"", "<html>502</html>", "<d:error xmlns:d=\"DAV:\"/>", "<multistatus/>"}) {
        EXPECT_FALSE(ParseMultistatus(notOne, answer, problem)) << notOne;
    }
}

TEST(CardDavXml, AServersXmlReachesNoFileThroughAnEntity) {
    const fs::path secret = fs::temp_directory_path() / ("vnr-carddav-secret-" + std::to_string(::getpid()));
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the parser could open it.
    std::ofstream(secret) << "the file's own words";
    const std::string body =
        "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file://" + secret.string() +
        "\">]><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/a</d:href><d:propstat>"
        "<d:prop><d:getetag>&x;</d:getetag></d:prop></d:propstat></d:response></d:multistatus>";
    Multistatus answer;
    std::string problem;
    // The parser may refuse the document or read it without filling in the entity; both are fine.
    // What must not happen is that the file's text turns up in the ETag.
    if (ParseMultistatus(body, answer, problem) && !answer.responses.empty()) {
        EXPECT_EQ(answer.responses[0].etag.find("own words"), std::string::npos);
    }
    fs::remove(secret);
}

TEST(SyncRecords, FieldsWithTabsLineBreaksAndPercentsComeBackAsWritten) {
    // The empty fields check that the number of fields survives, and the literal "%0A" in the last
    // record checks that a percent sign is itself escaped; otherwise it would come back as a line
    // break.
    const std::vector<vnr::cardtool::SyncRecord> records = {
        {"card", "Tab\there", "line\r\nbreak", "100%", ""}, {"one"}, {"", ""}, {"\xC3\xBC\n%0A"}};
    const std::string text = vnr::cardtool::ComposeSyncRecords(records);
    // One line break for each of the four records, so those inside fields must have been escaped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    std::vector<vnr::cardtool::SyncRecord> read;
    ASSERT_TRUE(vnr::cardtool::ParseSyncRecords(text, read));
    EXPECT_EQ(read, records);
    // A last line without its line break counts as cut short. The others have a percent sign with
    // one digit, with two characters that are not hex digits, and with nothing after it.
    for (const char* damaged : {"card\tcut short", "bad%4\n", "bad%ZZ\n", "%\n"}) {
        EXPECT_FALSE(vnr::cardtool::ParseSyncRecords(damaged, read)) << damaged;
    }
}

TEST(CardDavListing, PropfindAndSyncCollectionNameTheSameCardsAndEtags) {
    const fs::path folder = fs::temp_directory_path() / ("vnr-carddav-list-" + std::to_string(::getpid()));
    {
        // The server lives in the inner block so that it is destroyed before its folder is removed
        // below.
        RadicaleServer server(folder);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(server.MakeBook());
        const Url book = *ParseUrl(server.BookUrl());
        // The client starts without knowing how the server wants the password; the check of Auth()
        // after the first writes shows that it has found out.
        HttpClient http({std::string(), false, RadicaleServer::kUser, RadicaleServer::kPassword,
                         AuthScheme::Unknown, book});
        CardDavClient client(http);
        std::string problem;
        std::vector<std::string> etags;
        for (const char* uid : {"one", "two", "three"}) {
            std::string etag;
            const std::string vcard = std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:") + uid +
                                      "\r\nN:" + uid + ";;;;\r\nFN:" + uid + "\r\nEND:VCARD\r\n";
            // An empty ETag means the card must not exist yet. On success the new card's ETag
            // comes back in etag.
            ASSERT_EQ(client.Put(Resolve(book, std::string(uid) + ".vcf"), vcard, "", etag, problem),
                      WriteOutcome::Done)
                << problem;
            // Kept before the second Put, which is given the same variable. From here etags[0],
            // [1] and [2] belong to one, two and three.
            etags.push_back(etag);
            // A second new card at the same href is refused, not written over.
            EXPECT_EQ(client.Put(Resolve(book, std::string(uid) + ".vcf"), vcard, "", etag, problem),
                      WriteOutcome::Changed);
        }
        EXPECT_EQ(http.Auth(), AuthScheme::Basic);
        Listing bySync;
        Listing byPropfind;
        // An empty token asks for the whole book, which is why complete is expected to be true
        // below.
        ASSERT_EQ(client.SyncCollection(book, "", bySync, problem), ListOutcome::Done) << problem;
        ASSERT_TRUE(client.ListByPropfind(book, byPropfind, problem)) << problem;
        // The two listings may name the cards in different orders, so both are sorted before they
        // are compared. Joining href and ETag makes a difference in either one show.
        const auto sorted = [](std::vector<Member> members) {
            std::vector<std::string> lines;
            for (const Member& member : members) {
                lines.push_back(member.href + " " + member.etag);
            }
            std::sort(lines.begin(), lines.end());
            return lines;
        };
        EXPECT_EQ(sorted(bySync.members).size(), 3U);
        EXPECT_EQ(sorted(bySync.members), sorted(byPropfind.members));
        EXPECT_TRUE(bySync.complete);
        EXPECT_TRUE(byPropfind.complete);
        ASSERT_FALSE(bySync.syncToken.empty());

        // From the token on, only what changed: a card changed with its
        // ETag, one deleted, one stale ETag refused.
        std::string etag;
        ASSERT_EQ(client.Put(Resolve(book, "one.vcf"),
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:one\r\nN:1;;;;\r\nFN:1\r\nEND:VCARD\r\n",
                             etags[0], etag, problem),
                  WriteOutcome::Done);
        // etags[0] is a tag of card one, so for card two it is out of date and the write has to be
        // refused.
        EXPECT_EQ(client.Put(Resolve(book, "two.vcf"),
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:two\r\nN:2;;;;\r\nFN:2\r\nEND:VCARD\r\n",
                             etags[0], etag, problem),
                  WriteOutcome::Changed);
        // A wrong ETag leaves the card alone, the right one deletes it, and a second try says
        // Gone. Changed and Gone are kept apart: in one case the card is still there, in the other
        // it is not.
        EXPECT_EQ(client.Delete(Resolve(book, "three.vcf"), "\"stale\"", problem), WriteOutcome::Changed);
        EXPECT_EQ(client.Delete(Resolve(book, "three.vcf"), etags[2], problem), WriteOutcome::Done);
        EXPECT_EQ(client.Delete(Resolve(book, "three.vcf"), etags[2], problem), WriteOutcome::Gone);
        Listing changes;
        ASSERT_EQ(client.SyncCollection(book, bySync.syncToken, changes, problem), ListOutcome::Done)
            << problem;
        // Not complete means that a card missing here is merely unchanged; just those in removed
        // are gone. Card two is missing because its write was refused.
        EXPECT_FALSE(changes.complete);
        ASSERT_EQ(changes.members.size(), 1U);
        EXPECT_EQ(changes.members[0].href, "/ann/cards/one.vcf");
        EXPECT_EQ(changes.removed, std::vector<std::string>{"/ann/cards/three.vcf"});
        Listing refused;
        // A token the server does not know has an outcome of its own, so a caller can tell it from
        // other failures.
        EXPECT_EQ(client.SyncCollection(book, "http://radicale.org/ns/sync/unknown", refused, problem),
                  ListOutcome::TokenRefused);

        std::vector<FetchedCard> cards;
        ASSERT_TRUE(client.Fetch(book, {"/ann/cards/one.vcf", "/ann/cards/three.vcf"}, cards, problem))
            << problem;
        // The deleted card still gets an entry, with found false, so there is one for each href
        // asked for.
        ASSERT_EQ(cards.size(), 2U);
        // Sorted by href so that the indexes below hold: "one.vcf" comes before "three.vcf".
        std::sort(cards.begin(), cards.end(), [](const auto& x, const auto& y) { return x.href < y.href; });
        EXPECT_TRUE(cards[0].found);
        EXPECT_NE(cards[0].vcard.find("FN:1"), std::string::npos);
        // The same ETag as in the listing shows that the fetched text is the version the listing
        // told of.
        EXPECT_EQ(cards[0].etag, changes.members[0].etag);
        EXPECT_FALSE(cards[1].found);

        // An answer longer than the client takes fails its request; the
        // same answer within the limit comes whole.
        HttpResponse whole;
        ASSERT_TRUE(http.Request("GET", Resolve(book, "one.vcf"), {}, "", whole, problem)) << problem;
        ASSERT_EQ(whole.status, 200);
        // One byte too few and exactly enough: the limit itself is still allowed. The size is
        // taken from the real answer because the server decides how long it is.
        for (const std::size_t limit : {whole.body.size() - 1, whole.body.size()}) {
            SCOPED_TRACE(limit);
            HttpClient capped({std::string(), false, RadicaleServer::kUser, RadicaleServer::kPassword,
                               AuthScheme::Basic, book, limit});
            HttpResponse response;
            // Cleared so that a message left by an earlier request cannot be taken for this one's.
            problem.clear();
            const bool answered = capped.Request("GET", Resolve(book, "one.vcf"), {}, "", response, problem);
            EXPECT_EQ(answered, limit == whole.body.size()) << problem;
            if (answered) {
                EXPECT_EQ(response.body, whole.body);
            } else {
                // The whole message is compared, so it has to name both the address and the limit.
                EXPECT_EQ(problem, Resolve(book, "one.vcf").Text() + ": the server's answer is larger than " +
                                       std::to_string(limit) + " bytes");
            }
        }
    }
    std::error_code ignored;
    // The error code keeps a failed removal from throwing, so leftovers in the temporary folder do
    // not fail the test.
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace synctest
