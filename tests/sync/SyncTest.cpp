// Two devices and one address book on a real Radicale: cards go up and come
// down whole, changes and deletions reach the other device, conflicts keep
// both versions, and a server killed mid-sync loses and doubles nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <thread>

#include "tests/sync/SyncFixture.h"

namespace synctest {
namespace {

// An empty part is found in any text, so a table row with an empty expectation checks nothing
// here.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class DeviceSync : public SyncFixture {};

// Two devices take turns, and the order of the syncs decides who learns what: a change reaches the
// server in its own device's sync and the other device only in that one's next sync.
TEST_F(DeviceSync, CardsGoUpComeDownWholeAndChangesAndDeletionsReachTheOtherDevice) {
    PutCards("a", 1, 5);
    RunResult a = Sync("a");
    ASSERT_EQ(a.code, 0) << a.err;
    // One card's line stands for the five; the summary after it gives the exact counts.
    EXPECT_TRUE(Contains(a.out, "up \"Card 3\"\n")) << a.out;
    EXPECT_TRUE(Contains(a.out, "5 up, 0 down, 0 deleted here, 0 deleted there, 0 conflicts\n")) << a.out;
    EXPECT_EQ(Server().StoredCards().size(), 5U);

    RunResult b = Sync("b");
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_TRUE(Contains(b.out, "0 up, 5 down, 0 deleted here")) << b.out;
    // Names first, and as an ASSERT: comparing values makes sense only when both devices hold the
    // same cards.
    ASSERT_EQ(NamesOn("b"), NamesOn("a"));
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const CardValues down = ValuesOf("b", CardName(i));
        EXPECT_EQ(down, NumberedCard(i));
        // No value is empty, so the equality above compared real text in every field and a dropped
        // field could not have gone unseen.
        EXPECT_EQ(std::count(down.values.begin(), down.values.end(), std::u16string()), 0);
    }

    // A change on B and a deletion on A.
    SetValue("b", CardName(2), u"Email", u"new@example.org");
    // Both edits are made before either device syncs. A's next sync therefore sends its deletion
    // but cannot see B's new Email yet.
    RemoveCard("a", CardName(4));
    a = Sync("a");
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_TRUE(Contains(a.out, "deleted there \"Card 4\"\n")) << a.out;
    b = Sync("b");
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_TRUE(Contains(b.out, "up \"Card 2\"\n")) << b.out;
    EXPECT_TRUE(Contains(b.out, "deleted here \"Card 4\"\n")) << b.out;
    // A needs this further sync because Card 2 went up only after its last one.
    a = Sync("a");
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_TRUE(Contains(a.out, "down \"Card 2\"\n")) << a.out;

    EXPECT_EQ(ValuesOf("a", CardName(2))[u"Email"], u"new@example.org");
    EXPECT_EQ(NamesOn("b"),
              (std::vector<std::u16string>{CardName(1), CardName(2), CardName(3), CardName(5)}));
    EXPECT_EQ(NamesOn("a"), NamesOn("b"));
    // Five cards less the deleted one. The changed Card 2 replaced its file on the server instead
    // of adding another.
    EXPECT_EQ(Server().StoredCards().size(), 4U);

    // Nothing changed: nothing moves.
    b = Sync("b");
    EXPECT_EQ(b.code, 0) << b.err;
    // The whole output is compared, so a line for a single card would fail this too.
    EXPECT_EQ(b.out, "0 up, 0 down, 0 deleted here, 0 deleted there, 0 conflicts\n");
}

// Each case edits A's state file between two syncs to force one way of listing, then lets B make a
// change and a deletion that A has to find that way.
TEST_F(DeviceSync, ATokenTheServerRefusesAndAListingByPropfindFindTheSameChanges) {
    // How A lists the book next: a token the server no longer knows (it
    // lists the book whole again), or ETags by PROPFIND, as for a server
    // without sync-collection.
    struct Case {
        const char* behaviour;
        const char* from;
        const char* to;
    };
    // Each from is the start of a line in the state file, and to replaces that whole line. The
    // second row also needs the first to have left the listing at sync-collection, or its text
    // would not be found.
    const Case cases[] = {
        {"a refused token", "token\thttp", "token\thttp://radicale.org/ns/sync/forgotten"},
        {"PROPFIND", "listing\tsync-collection", "listing\tpropfind"},
    };
    // Each case works on three cards of its own: 1 to 3, then 4 to 6. The first gets changed, the
    // second removed and the third left alone.
    int first = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        PutCards("a", first, first + 2);
        ASSERT_EQ(Sync("a").code, 0);
        ASSERT_EQ(Sync("b").code, 0);
        const fs::path state = Device("a") / "sync" / "state";
        std::string text = cardtest::ReadFile(state);
        const std::size_t at = text.find(c.from);
        // Without the line there is nothing to edit, and replace would throw at npos.
        ASSERT_NE(at, std::string::npos);
        // Up to the line break but not over it, so the next line of the state stays a line of its
        // own.
        const std::size_t end = text.find('\n', at);
        text.replace(at, end - at, c.to);
        cardtest::WriteFile(state, text);

        SetValue("b", CardName(first), u"Pager", u"0190 99");
        RemoveCard("b", CardName(first + 1));
        // B's edits reach the server after A's last sync, so A can learn of them only through the
        // listing set above.
        ASSERT_EQ(Sync("b").code, 0);
        const RunResult a = Sync("a");
        EXPECT_EQ(a.code, 0) << a.err;
        EXPECT_TRUE(Contains(a.out, "down \"" + vnr::Utf16ToUtf8(CardName(first)) + "\"\n")) << a.out;
        EXPECT_TRUE(Contains(a.out, "deleted here \"" + vnr::Utf16ToUtf8(CardName(first + 1)) + "\"\n"))
            << a.out;
        // Exact counts: the untouched third card, and those of an earlier case, must not count as
        // changed even when the whole book is listed.
        EXPECT_TRUE(Contains(a.out, "0 up, 1 down, 1 deleted here, 0 deleted there, 0 conflicts\n")) << a.out;
        EXPECT_EQ(ValuesOf("a", CardName(first))[u"Pager"], u"0190 99");
        EXPECT_EQ(NamesOn("a"), NamesOn("b"));
        // One more sync finds nothing, so the one before left a state that fits the server again.
        EXPECT_EQ(Sync("a").out, "0 up, 0 down, 0 deleted here, 0 deleted there, 0 conflicts\n");
        first += 3;
    }
    // The listing by PROPFIND is kept: two syncs have run since the edit and the state still names
    // it.
    EXPECT_TRUE(Contains(cardtest::ReadFile(Device("a") / "sync" / "state"), "listing\tpropfind\n"));
    // Two cases of three cards each, less one removed in each: 6 - 2 = 4.
    EXPECT_EQ(Server().StoredCards().size(), 4U);
}

// B has no state yet, so it cannot know which side changed a card; only names and contents can
// decide.
TEST_F(DeviceSync, TheFirstSyncOfTwoDevicesMergesByNameAndDeletesNothing) {
    PutCard("a", CardName(1), NumberedCard(1));
    PutCard("a", CardName(2), NumberedCard(2));
    ASSERT_EQ(Sync("a").code, 0);
    // B holds Card 1 as it is, Card 2 otherwise, and a card of its own.
    PutCard("b", CardName(1), NumberedCard(1));
    CardValues other = NumberedCard(2);
    // One differing value is enough to make Card 2 a conflict, while the other 23 stay alike.
    other[u"Mobile"] = u"+1 555 0199";
    PutCard("b", CardName(2), other);
    PutCard("b", CardName(3), NumberedCard(3));

    const RunResult b = Sync("b");
    // Code 3 reports a conflict that was settled by keeping both versions; compare the test with
    // --prefer, where a settled conflict ends with 0.
    EXPECT_EQ(b.code, 3) << b.out << b.err;
    EXPECT_FALSE(Contains(b.out, "\"Card 1\"")) << "a card alike on both sides is taken as synced\n" << b.out;
    EXPECT_TRUE(Contains(b.out, "conflict \"Card 2\"")) << b.out;
    EXPECT_TRUE(Contains(b.out, "up \"Card 3\"\n")) << b.out;
    EXPECT_TRUE(Contains(b.out, "1 conflict\n")) << b.out;
    // Sorted by code unit, so the copy stands right behind the name it starts with.
    EXPECT_EQ(NamesOn("b"),
              (std::vector<std::u16string>{CardName(1), CardName(2), u"Card 2 (from server)", CardName(3)}));
    EXPECT_EQ(ValuesOf("b", CardName(2)), other);
    EXPECT_EQ(ValuesOf("b", u"Card 2 (from server)"), NumberedCard(2));
    // Card 1, B's Card 2, the copy of A's Card 2 and Card 3: the copy is a card of the book like
    // the others.
    EXPECT_EQ(Server().StoredCards().size(), 4U);

    // A changed nothing since its first sync, so it takes B's Card 2 and the copy without a
    // conflict of its own.
    const RunResult a = Sync("a");
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(NamesOn("a"), NamesOn("b"));
    EXPECT_EQ(ValuesOf("a", CardName(2)), other);
}

// Both devices change the same value, and A syncs first. A's version is thus the server's by the
// time B meets the conflict, which is why "server" keeps from-a and "device" keeps from-b.
TEST_F(DeviceSync, APreferenceSettlesACardChangedOnBothDevices) {
    struct Case {
        const char* prefer;
        const char16_t* kept;  // the Email each device holds afterwards
    };
    const Case cases[] = {{"server", u"from-a@example.org"}, {"device", u"from-b@example.org"}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefer);
        // A fresh card for each case, so the outcome of one cannot colour the next: Card 1, then
        // Card 2.
        const std::u16string name = CardName(++number);
        PutCard("a", name, NumberedCard(number));
        ASSERT_EQ(Sync("a").code, 0);
        ASSERT_EQ(Sync("b").code, 0);
        SetValue("a", name, u"Email", u"from-a@example.org");
        SetValue("b", name, u"Email", u"from-b@example.org");
        ASSERT_EQ(Sync("a").code, 0);

        const RunResult b = Sync("b", {"--prefer", c.prefer});
        EXPECT_EQ(b.code, 0) << b.out << b.err;
        EXPECT_TRUE(Contains(b.out, "conflict \"" + vnr::Utf16ToUtf8(name) + "\": the " +
                                        (std::string(c.prefer) == "server" ? "server's" : "device's") +
                                        " version taken\n"))
            << b.out;
        // With "device" this brings B's version down to A; with "server" A already holds what was
        // kept.
        ASSERT_EQ(Sync("a").code, 0);
        EXPECT_EQ(ValuesOf("b", name)[u"Email"], c.kept);
        EXPECT_EQ(ValuesOf("a", name)[u"Email"], c.kept);
        EXPECT_EQ(NamesOn("a"), NamesOn("b"));
        // After the first case each device holds one card, after the second two. A copy named
        // "(from server)" would make it one more.
        EXPECT_EQ(NamesOn("b").size(), static_cast<std::size_t>(number)) << "no card beside it";
    }
}

// Covers both kinds of dry run: A's, which would be its first sync, and B's, which has a profile
// and a state to leave alone.
TEST_F(DeviceSync, ADryRunSaysWhatWouldBeDoneAndChangesNothing) {
    PutCard("a", CardName(1), NumberedCard(1));
    // The server is still empty here, so B records an empty book and Card 2 is new to it later.
    ASSERT_EQ(Sync("b").code, 0);  // B's profile and an empty state
    PutCard("b", CardName(2), NumberedCard(2));
    ASSERT_EQ(Sync("a", {"--dry-run"}).code, 0);
    EXPECT_FALSE(fs::exists(Device("a") / "sync")) << "a dry run keeps no profile";
    EXPECT_TRUE(Server().StoredCards().empty());

    const fs::path state = Device("b") / "sync" / "state";
    const std::string before = cardtest::ReadFile(state);
    const RunResult dry = Sync("b", {"--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    // Card 1 is not mentioned, because A's dry run never sent it to the server.
    EXPECT_EQ(dry.out,
              "up \"Card 2\"\n1 up, 0 down, 0 deleted here, 0 deleted there, 0 conflicts (dry run: "
              "nothing was changed)\n");
    EXPECT_TRUE(Server().StoredCards().empty());
    EXPECT_EQ(cardtest::ReadFile(state), before);
}

TEST_F(DeviceSync, TheProfileIsPrivateKeepsNoPasswordAndAPlainSyncRepeatsIt) {
    // The card goes up in the first sync, so the sync that repeats the profile has only Card 2
    // left to send.
    PutCard("a", CardName(1), NumberedCard(1));
    // From the server's base: the book is found through the principal.
    const RunResult first = cardtest::RunProgram(Folder(), FirstSync("a", Server().Base()));
    ASSERT_EQ(first.code, 0) << first.err;
    struct stat info {};
    ASSERT_EQ(::stat((Device("a") / "sync").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode holds beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    for (const char* file : {"profile", "state"}) {
        ASSERT_EQ(::stat((Device("a") / "sync" / file).c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600U) << file;
        EXPECT_FALSE(Contains(cardtest::ReadFile(Device("a") / "sync" / file), "s3cret")) << file;
    }
    // Only the server's base was given, yet the profile holds the address of the book that was
    // found.
    EXPECT_TRUE(Contains(cardtest::ReadFile(Device("a") / "sync" / "profile"), Server().BookUrl()));
    PutCard("a", CardName(2), NumberedCard(2));
    const RunResult again = Sync("a");
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "up \"Card 2\"\n1 up, 0 down, 0 deleted here, 0 deleted there, 0 conflicts\n");

    // A damaged state is refused, not taken for an empty one (which would
    // bring back every card deleted since).
    for (const char* file : {"state", "profile"}) {
        SCOPED_TRACE(file);
        const fs::path path = Device("a") / "sync" / file;
        const std::string kept = cardtest::ReadFile(path);
        // Half a file is a plain kind of damage: the start still reads as it should and the rest
        // is missing. The file still exists, so Sync below repeats the profile and gives no
        // server.
        cardtest::WriteFile(path, kept.substr(0, kept.size() / 2));
        // Gives the sync something to do: had it gone ahead with this deletion, one card would be
        // left on the server instead of two.
        RemoveCard("a", CardName(1));
        const RunResult damaged = Sync("a");
        EXPECT_EQ(damaged.code, 1);
        EXPECT_TRUE(Contains(damaged.err, std::string("the sync ") + file + " is damaged")) << damaged.err;
        EXPECT_EQ(Server().StoredCards().size(), 2U);
        // Put back, so that the second round fails over the profile alone and not over the state
        // as well.
        cardtest::WriteFile(path, kept);
    }
}

// The proxy in front of Radicale, for the length of a test.
class DavProxy {
public:
    // The options go into the shell command unquoted, so a caller quotes any path in them itself.
    // The script has to print its port and its pid first; reading them blocks until it has, so a
    // test can use the port as soon as the constructor returns.
    DavProxy(const std::string& upstream, const std::string& options) {
        const std::string command = std::string("exec /usr/bin/python3 '") + VNR_DAV_PROXY + "' '" +
                                    upstream + "' " + RadicaleServer::kUser + " '" +
                                    RadicaleServer::kPassword + "' " + options;
        m_pipe = ::popen(command.c_str(), "r");
        if (m_pipe == nullptr || std::fscanf(m_pipe, "%d %d", &m_port, &m_pid) != 2) {
            // Port 0 stands for a proxy that did not start; the tests assert on it before they go
            // on.
            m_port = 0;
        }
    }
    // The signal has to come first, since pclose waits for the process to end and a proxy that
    // still serves would not.
    ~DavProxy() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
        }
        if (m_pipe != nullptr) {
            ::pclose(m_pipe);
        }
    }
    int Port() const { return m_port; }
    // The same path as RadicaleServer::BookUrl with its default book, just on the proxy's port.
    std::string BookUrl() const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + RadicaleServer::kUser + "/cards/";
    }

private:
    FILE* m_pipe = nullptr;
    int m_port = 0;
    int m_pid = 0;
};

TEST_F(DeviceSync, AServerThatTakesOnlyDigestIsAnsweredWithDigest) {
    // The proxy passes requests that carry a right Digest answer on to
    // Radicale and refuses every other, Basic among them.
    DavProxy proxy(Server().Base(), "--digest");
    ASSERT_NE(proxy.Port(), 0);
    PutCards("a", 1, 2);
    // Run with FirstSync directly, as Sync would give a new device Radicale's own address and pass
    // the proxy by.
    const RunResult first = cardtest::RunProgram(Folder(), FirstSync("a", proxy.BookUrl()));
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(Contains(first.out, "2 up, ")) << first.out;
    EXPECT_TRUE(Contains(cardtest::ReadFile(Device("a") / "sync" / "profile"), "auth\tdigest\n"));
    // The scheme kept is asked for at once on the next sync.
    PutCard("a", CardName(3), NumberedCard(3));
    // This one repeats the profile, whose address is the proxy's, so it too has to answer with
    // Digest.
    const RunResult again = Sync("a");
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_TRUE(Contains(again.out, "1 up, ")) << again.out;
    EXPECT_EQ(Server().StoredCards().size(), 3U);
}

// The sync meets the other server's address in three places: a redirect, the principal's href and
// a card's href. In each it must stop with a message that names that address.
TEST_F(DeviceSync, ARedirectOrAnHrefToAnotherServerEndsTheSyncAndGetsNoPassword) {
    // Another port on this machine stands for another server: it records
    // the Authorization header of whatever reaches it.
    const fs::path record = Folder() / "foreign-record";
    // Lives through all the cases, so the record gathers whatever reaches it from any of them.
    DavProxy foreign(Server().Base(), "--record '" + record.string() + "'");
    ASSERT_NE(foreign.Port(), 0);
    const std::string foreignBase = "http://127.0.0.1:" + std::to_string(foreign.Port());
    // Puts one card into the book, for without one the last case would have no card's href to turn
    // elsewhere.
    PutCards("b", 1, 1);
    ASSERT_EQ(Sync("b").code, 0);
    struct Case {
        const char* behaviour;
        std::string options;
        // The redirect and the principal matter only while the book is being looked for, so those
        // cases start at the root. A card's href turns up once the book is listed.
        bool toBook;  // the book's address given, else the server's root
        std::string why;
    };
    const Case cases[] = {
        {"a redirect", "--redirect-to " + foreignBase, false,
         foreignBase + "/.well-known/carddav is not on http://127.0.0.1:"},
        {"a principal's href", "--foreign-hrefs " + foreignBase, false,
         foreignBase + "/" + RadicaleServer::kUser + "/ is not on http://127.0.0.1:"},
        {"a card's href", "--foreign-hrefs " + foreignBase, true,
         "the server lists a card at " + foreignBase + "/" + RadicaleServer::kUser + "/cards/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Makes each case a first sync again, with nothing kept from the one before.
        fs::remove_all(Device("a") / "sync");
        DavProxy proxy(Server().Base(), c.options);
        ASSERT_NE(proxy.Port(), 0);
        const std::string address =
            c.toBook ? proxy.BookUrl() : "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/";
        const RunResult run = cardtest::RunProgram(Folder(), FirstSync("a", address));
        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_TRUE(Contains(run.err, "sync failed: ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.why)) << run.err;
        EXPECT_TRUE(Contains(run.err, "the sync goes to no other server")) << run.err;
        // No record file counts as nothing recorded. A request without credentials would pass
        // here; a Basic or Digest header would not.
        const std::string reached = fs::exists(record) ? cardtest::ReadFile(record) : std::string();
        EXPECT_FALSE(Contains(reached, "Basic ") || Contains(reached, "Digest ")) << reached;
    }
    // B's card was on the server all along, yet none of the three syncs brought it to A.
    EXPECT_TRUE(NamesOn("a").empty());
}

// The fault comes in the middle of the uploads, when the server has already changed. The device
// must not have, and the next sync has to cope with a card that did arrive.
TEST_F(DeviceSync, AServerFaultEndsTheSyncWithALineAndTheDeviceUntouched) {
    PutCards("b", 1, 2);
    ASSERT_EQ(Sync("b").code, 0);
    PutCards("a", 3, 5);
    const fs::path before = Folder() / "before.reg";
    const fs::path after = Folder() / "after.reg";
    // The whole registry of the device is exported, so the comparison covers more than the cards.
    ASSERT_EQ(cardtest::RunProgram(
                  Folder(), {VNR_REG_BINARY, "--device", Device("a").string(), "export", before.string()})
                  .code,
              0);
    {
        DavProxy failing(Server().Base(), "--fail-puts-after 1");
        ASSERT_NE(failing.Port(), 0);
        const RunResult run = cardtest::RunProgram(Folder(), FirstSync("a", failing.BookUrl()));
        EXPECT_EQ(run.code, 1) << run.out;
        // Even the upload that succeeded is not reported, as the sync as a whole failed.
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Contains(run.err, "sync failed: PUT ")) << run.err;
        EXPECT_TRUE(Contains(run.err, "the server answered 503 (a fault of the server)")) << run.err;
        EXPECT_TRUE(Contains(run.err, "the cards on this device are unchanged")) << run.err;
    }
    ASSERT_EQ(cardtest::RunProgram(
                  Folder(), {VNR_REG_BINARY, "--device", Device("a").string(), "export", after.string()})
                  .code,
              0);
    EXPECT_EQ(cardtest::ReadFile(after), cardtest::ReadFile(before));
    // B's two cards and the single PUT that got through: 2 + 1 = 3.
    EXPECT_EQ(Server().StoredCards().size(), 3U);

    // Straight to the server, the next sync completes it, doubling nothing.
    const RunResult next = cardtest::RunProgram(Folder(), FirstSync("a", Server().BookUrl()));
    EXPECT_EQ(next.code, 0) << next.err;
    // Two up and not three: the card that arrived before the fault is alike on both sides and is
    // taken as synced. The two down are B's.
    EXPECT_TRUE(Contains(next.out, "2 up, 2 down, 0 deleted here, 0 deleted there, 0 conflicts\n"))
        << next.out;
    EXPECT_EQ(Server().StoredCards().size(), 5U);
    EXPECT_EQ(NamesOn("a").size(), 5U);
}

// B's change is on the server and A edits the same card while fetching it. Neither may be lost:
// this sync leaves the card alone, the next one treats it as a conflict.
TEST_F(DeviceSync, ACardChangedHereDuringASyncKeepsTheChangeAndTheNextSyncMeetsBoth) {
    const fs::path hook = Folder() / "hook";
    DavProxy proxy(Server().Base(), "--multiget-hook '" + hook.string() + "'");
    ASSERT_NE(proxy.Port(), 0);
    PutCards("a", 1, 1);
    // There is no hook file yet, so this sync runs undisturbed. It also leaves the proxy's address
    // in A's profile, which sends A's later syncs through the proxy, while B goes straight to the
    // server.
    ASSERT_EQ(cardtest::RunProgram(Folder(), FirstSync("a", proxy.BookUrl())).code, 0);
    ASSERT_EQ(Sync("b").code, 0);
    SetValue("b", CardName(1), u"Email", u"from-b@example.org");
    ASSERT_EQ(Sync("b").code, 0);

    // While A's sync fetches B's change, the card program on A changes the
    // same card.
    cardtest::WriteFile(hook,
                        std::string("'") + VNR_REG_BINARY + "' --device '" + Device("a").string() +
                            "' set 'HKEY_CURRENT_USER\\Software\\VNR\\Card 1' Mobile --sz '+1 555 0999'\n");
    // The hook sets Mobile where B set Email, so the two versions can be told apart afterwards and
    // neither contains the other's change.
    const RunResult during = Sync("a");
    EXPECT_EQ(during.code, 0) << during.err;
    // The hook file is gone once it was used, so its absence shows that the edit really fell
    // within the sync.
    EXPECT_FALSE(fs::exists(hook)) << "the sync fetched no card";
    // A skipped card is no failure and appears in none of the counts.
    EXPECT_EQ(during.out,
              "skipped \"Card 1\": changed on this device during the sync\n0 up, 0 down, 0 deleted "
              "here, 0 deleted there, 0 conflicts\n");
    CardValues mine = NumberedCard(1);
    mine[u"Mobile"] = u"+1 555 0999";
    EXPECT_EQ(ValuesOf("a", CardName(1)), mine);

    const RunResult next = Sync("a");
    // Now both sides differ from what was last synced: A in Mobile, the server in Email. Without
    // --prefer both versions are kept, hence code 3.
    EXPECT_EQ(next.code, 3) << next.out << next.err;
    EXPECT_EQ(ValuesOf("a", CardName(1)), mine);
    CardValues theirs = NumberedCard(1);
    theirs[u"Email"] = u"from-b@example.org";
    EXPECT_EQ(ValuesOf("a", u"Card 1 (from server)"), theirs);
}

TEST_F(DeviceSync, HttpsIsVerifiedAndAPrivateCaIsTakenFromCa) {
    const fs::path certificate = Folder() / "server.pem";
    const fs::path key = Folder() / "server.key";
    const std::string make =
        "/usr/bin/openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 2 -keyout '" +
        key.string() + "' -out '" + certificate.string() + "' 2>/dev/null";
    // The certificate is signed with its own key, so it can serve as the CA in --ca further down.
    // It names the IP in subjectAltName because the client connects by IP, and -nodes leaves the
    // key without a passphrase that radicale would have to ask for.
    ASSERT_EQ(std::system(make.c_str()), 0);
    // The config is written only at a start, so the server has to go down and come up again to
    // speak TLS. The port and the book made in SetUp stay.
    Server().Kill();
    Server().UseTls(certificate, key);
    ASSERT_TRUE(Server().Start());
    PutCard("a", CardName(1), NumberedCard(1));
    // Must come after UseTls, since the address takes its https from there.
    const std::vector<std::string> sync = FirstSync("a", Server().BookUrl());
    const RunResult unverified = cardtest::RunProgram(Folder(), sync);
    EXPECT_EQ(unverified.code, 1);
    EXPECT_TRUE(Contains(unverified.err, "certificate")) << unverified.err;
    EXPECT_TRUE(Server().StoredCards().empty());

    // The same command with just the CA added, so the CA alone makes the difference between the
    // two outcomes.
    std::vector<std::string> withCa = sync;
    withCa.insert(withCa.end(), {"--ca", certificate.string()});
    const RunResult verified = cardtest::RunProgram(Folder(), withCa);
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_EQ(Server().StoredCards().size(), 1U);
    // The CA is kept with the profile.
    PutCard("a", CardName(2), NumberedCard(2));
    // The plain sync passes no --ca; without the CA in the profile it would fail as the first one
    // did.
    EXPECT_EQ(Sync("a").code, 0);
    EXPECT_EQ(Server().StoredCards().size(), 2U);
}

// A private session bus with a Secret Service on it that holds one
// password, for the length of a test.
class SecretServiceOnBus {
public:
    // Two steps: start the bus and learn its address, then start the service on that bus. If
    // either fails the address ends up empty, which is what the test checks.
    SecretServiceOnBus(const fs::path& folder, const std::string& password,
                       const std::vector<std::string>& attributes) {
        // With --fork the daemon goes on in the background after printing, so the pclose below
        // returns while the bus keeps running. That is why its pid has to be read here.
        FILE* bus = ::popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        char address[512] = {};
        if (bus == nullptr || std::fscanf(bus, "%511s %d", address, &m_busPid) != 2) {
            return;
        }
        ::pclose(bus);
        m_address = address;
        // The bus address is set for this command alone; the test's own environment stays as it
        // is.
        std::string command = "DBUS_SESSION_BUS_ADDRESS='" + m_address + "' /usr/bin/python3 '" +
                              VNR_SECRET_SERVICE + "' '" + password + "'";
        for (const std::string& attribute : attributes) {
            command += " '" + attribute + "'";
        }
        // The shell prints the pid of the service it put in the background. The second word read
        // below can only come from the service itself, so the constructor waits until that has
        // spoken.
        command += " 2>'" + (folder / "secret-service.log").string() + "' & echo $!";
        m_service = ::popen(command.c_str(), "r");
        char ready[16] = {};
        if (m_service == nullptr || std::fscanf(m_service, "%d %15s", &m_servicePid, ready) != 2) {
            m_address.clear();
        }
    }
    // The service ends before the bus it is connected to.
    ~SecretServiceOnBus() {
        if (m_servicePid > 0) {
            ::kill(m_servicePid, SIGTERM);
        }
        if (m_service != nullptr) {
            ::pclose(m_service);
        }
        if (m_busPid > 0) {
            ::kill(m_busPid, SIGTERM);
        }
    }
    const std::string& Address() const { return m_address; }

private:
    std::string m_address;
    int m_busPid = 0;
    int m_servicePid = 0;
    FILE* m_service = nullptr;
};

TEST_F(DeviceSync, WithoutAPasswordCommandTheSecretServiceIsAskedThenTheTerminal) {
    struct Case {
        const char* behaviour;
        const char* user;  // whose password the service holds
        int code;
        const char* says;
    };
    // Both rows store the same password and differ only in the user attribute, so the second shows
    // that an entry for another user is not taken.
    const Case cases[] = {
        {"the service holds the password", RadicaleServer::kUser, 0, ""},
        // Then the terminal is asked, and there is none.
        {"the service holds another user's", "bob", 1, "no password for ann"},
    };
    PutCard("a", CardName(1), NumberedCard(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SecretServiceOnBus service(
            Folder(), RadicaleServer::kPassword,
            {"application=vnr-card", "server=" + Server().BookUrl(), std::string("user=") + c.user});
        ASSERT_FALSE(service.Address().empty());
        // SetUp removed this variable to keep a desktop's keyring out. It is set for this one run
        // and removed again right after.
        setenv("DBUS_SESSION_BUS_ADDRESS", service.Address().c_str(), 1);
        // setsid starts the program in a session without a controlling terminal, so it has none to
        // ask even when the tests are run from one. With -w it waits and passes the exit code on.
        const RunResult run = cardtest::RunProgram(
            Folder(), {"/usr/bin/setsid", "-w", VNR_CARD_BINARY, "--device", Device("a").string(), "sync",
                       "--server", Server().BookUrl(), "--user", RadicaleServer::kUser});
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
    // One card from the first case; the second ended before it could send anything.
    EXPECT_EQ(Server().StoredCards().size(), 1U);
    // Not even the word is there: the profile has no trace of a password command when none was
    // given.
    EXPECT_FALSE(Contains(cardtest::ReadFile(Device("a") / "sync" / "profile"), "password"));
}

TEST_F(DeviceSync, ASignalAtThePasswordPromptGivesTheTerminalItsEchoBack) {
    // tmux on a server of its own runs the sync; the pane then tells how
    // it ended and whether the terminal echoes again.
    // A server of its own for each case: one killed may still be going.
    std::string server;
    // The name is captured by reference, so each case below reaches its own tmux server. The empty
    // config keeps a user's own settings out.
    const auto tmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/tmux", "-L", server, "-f", "/dev/null"});
        return cardtest::RunProgram(Folder(), args);
    };
    // Looks up to 600 times, 50 ms apart, thus for at least 30 seconds. It returns the last screen
    // either way, and the caller's expectation then shows what was on it.
    const auto waitFor = [&](const std::string& text) {
        std::string screen;
        for (int tries = 0; tries < 600; ++tries) {
            screen = tmux({"capture-pane", "-p", "-t", "t"}).out;
            if (Contains(screen, text)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return screen;
    };
    struct Case {
        const char* behaviour;
        int signal;  // 0: Ctrl-C typed
        int code;
    };
    // The codes are 128 plus the signal's number, as a shell reports them: SIGINT 2 gives 130,
    // SIGTERM 15 gives 143, SIGHUP 1 gives 129.
    const Case cases[] = {{"Ctrl-C", 0, 130}, {"a termination", SIGTERM, 143}, {"a hangup", SIGHUP, 129}};
    const fs::path pidFile = Folder() / "prompt-pid";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        server = "vnr-sync-prompt-" + std::to_string(::getpid()) + "-" + std::to_string(c.code);
        // A pid left from the case before would otherwise be read and signalled.
        fs::remove(pidFile);
        // The pane's shell outlives a Ctrl-C (a handler, which the sync does
        // not inherit as an ignored signal would be).
        const std::string command = "trap : INT; sh -c 'echo $$ > " + pidFile.string() + "; exec " +
                                    VNR_CARD_BINARY + " --device " + Device("a").string() +
                                    " sync --server " + Server().BookUrl() + " --user " +
                                    RadicaleServer::kUser +
                                    "'; echo CODE=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e echo -e -echo; "
                                    "echo DONE; sleep 600";
        // The inner shell writes its pid and then becomes the sync through exec, so the file holds
        // the sync's pid. stty's output is split into one word a line, of which grep keeps only
        // echo or -echo. The sleep holds the pane open so that its screen can still be read.
        ASSERT_EQ(tmux({"new-session", "-d", "-s", "t", "-x", "100", "-y", "20", command}).code, 0);
        const std::string prompt = waitFor("Password for " + std::string(RadicaleServer::kUser));
        EXPECT_TRUE(Contains(prompt, "Password for")) << prompt;
        // A typed Ctrl-C goes through the terminal to the whole foreground group, the pane's shell
        // included. The other signals go to the sync alone, by its pid.
        if (c.signal == 0) {
            tmux({"send-keys", "-t", "t", "C-c"});
        } else {
            const int pid = std::stoi(cardtest::ReadFile(pidFile));
            ::kill(pid, c.signal);
        }
        const std::string screen = waitFor("DONE");
        // The screen is already copied, so the server can go before the checks; otherwise the
        // sleep would keep it alive.
        tmux({"kill-server"});
        EXPECT_TRUE(Contains(screen, "CODE=" + std::to_string(c.code) + "\n")) << screen;
        // With its line breaks this matches only the word alone on a line, which tells it from
        // -echo.
        EXPECT_TRUE(Contains(screen, "\necho\n")) << screen;
        EXPECT_FALSE(Contains(screen, "-echo")) << screen;
    }
}

TEST_F(DeviceSync, ABookIsFoundByNameFromTheServersBase) {
    ASSERT_TRUE(Server().MakeBook("work", "Work contacts"));
    PutCard("a", CardName(1), NumberedCard(1));
    // The same book by its display name and then by the last part of its address.
    for (const char* book : {"Work contacts", "work"}) {
        SCOPED_TRACE(book);
        std::error_code ignored;
        // Forgets the book chosen before, so --book has to find it again. The card is alike on
        // both sides by then, which is why the count below stays at 1.
        fs::remove_all(Device("a") / "sync", ignored);
        std::vector<std::string> argv = FirstSync("a", Server().Base());
        argv.insert(argv.end(), {"--book", book});
        const RunResult run = cardtest::RunProgram(Folder(), argv);
        ASSERT_EQ(run.code, 0) << run.err;
        // The book from SetUp stays empty, so the name given did decide between the two.
        EXPECT_TRUE(Server().StoredCards("cards").empty());
        EXPECT_EQ(Server().StoredCards("work").size(), 1U);
    }
    std::vector<std::string> argv = FirstSync("b", Server().Base());
    argv.insert(argv.end(), {"--book", "private"});
    const RunResult missing = cardtest::RunProgram(Folder(), argv);
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(Contains(missing.err, "no address book named \"private\"")) << missing.err;
}

// The cases share one device and one server. None may leave a trace, or the next would no longer
// start as a first sync.
TEST_F(DeviceSync, WhatCannotBeDoneFailsWithALineAndTouchesNothing) {
    PutCard("a", CardName(1), NumberedCard(1));
    struct Case {
        const char* behaviour;
        std::vector<std::string> options;
        int code;
        const char* says;
    };
    // The other machine's address is from a range reserved for documentation.
    const Case cases[] = {
        {"no server yet", {}, 2, "no server: give --server URL"},
        {"a preference that is not one",
         {"--server", Server().BookUrl(), "--prefer", "both"},
         2,
         "--prefer takes server or device"},
        {"plain HTTP to another machine", {"--server", "http://192.0.2.7/cards/"}, 1, "--allow-http"},
        {"an address with the password in it",
         {"--server", "http://ann:pw@127.0.0.1:1/"},
         2,
         "not an http or https address"},
        {"a wrong password",
         {"--server", Server().BookUrl(), "--user", RadicaleServer::kUser, "--password-command",
          "echo wrong"},
         1,
         "not accepted"},
        {"a password command that fails",
         {"--server", Server().BookUrl(), "--user", "ann", "--password-command", "exit 4"},
         1,
         "--password-command failed (exit status 4)"},
        {"no password and no terminal",
         {"--server", Server().BookUrl(), "--user", "ann"},
         1,
         "no password for ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Again without a controlling terminal: a password prompt fails at once instead of waiting
        // for someone to type.
        std::vector<std::string> argv = {"/usr/bin/setsid",    "-w",  VNR_CARD_BINARY, "--device",
                                         Device("a").string(), "sync"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const RunResult run = cardtest::RunProgram(Folder(), argv);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        EXPECT_TRUE(Server().StoredCards().empty());
        EXPECT_FALSE(fs::exists(Device("a") / "sync" / "state"));
    }
}

// B's 50 cards are on the server before A starts, so a count above 50 there means that A's uploads
// are arriving.
TEST_F(DeviceSync, AServerKilledMidSyncLeavesTheDeviceAsItWasAndTheNextSyncDoublesNothing) {
    // 50 cards come from another device, 150 go up from A.
    PutCards("b", 1, 50);
    ASSERT_EQ(Sync("b").code, 0);
    PutCards("a", 51, 200);
    const fs::path before = Folder() / "before.reg";
    const fs::path after = Folder() / "after.reg";
    const auto exportDevice = [this](const fs::path& file) {
        return cardtest::RunProgram(
                   Folder(), {VNR_REG_BINARY, "--device", Device("a").string(), "export", file.string()})
            .code;
    };
    ASSERT_EQ(exportDevice(before), 0);

    // The sync runs in a process of its own; the server dies once a few of
    // A's cards have reached it.
    const std::vector<std::string> argv = FirstSync("a", Server().BookUrl());
    RunResult killed;
    // RunProgram returns only when the sync has ended, so it runs on a thread while this one
    // watches the storage. killed and argv are shared by reference and may be touched here again
    // only after the join.
    std::thread sync([&] { killed = cardtest::RunProgram(Folder(), argv); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // 60 files are B's 50 and ten of A's. The deadline ends the wait should the sync fail early
    // and the count never get there.
    while (Server().StoredCards().size() < 60 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Server().Kill();
    // The join comes before any ASSERT, because leaving the test with the thread still joinable
    // would end the whole program.
    sync.join();
    ASSERT_EQ(killed.code, 1) << killed.out << killed.err;
    EXPECT_TRUE(Contains(killed.err, "sync failed")) << killed.err;
    EXPECT_TRUE(Contains(killed.err, "the cards on this device are unchanged")) << killed.err;
    ASSERT_EQ(exportDevice(after), 0);
    EXPECT_EQ(cardtest::ReadFile(after), cardtest::ReadFile(before));
    // Together with the next line this shows that the kill did fall within the uploads: some of
    // A's 150 cards arrived, but not all.
    EXPECT_GT(Server().StoredCards().size(), 50U);
    EXPECT_LT(Server().StoredCards().size(), 200U);

    // Same port and same storage, so the address is still right and the cards that arrived are
    // still there.
    ASSERT_TRUE(Server().Start());
    const RunResult next = Sync("a");
    ASSERT_EQ(next.code, 0) << next.out << next.err;
    // The number up is left out, as it depends on when the kill came. The leading space keeps "150
    // down" from matching.
    EXPECT_TRUE(Contains(next.out, " 50 down, 0 deleted here, 0 deleted there, 0 conflicts\n")) << next.out;
    // 50 from B and 150 from A. An upload repeated under a new name would give more than 200.
    EXPECT_EQ(Server().StoredCards().size(), 200U);
    const std::vector<std::u16string> names = NamesOn("a");
    EXPECT_EQ(names.size(), 200U);
    EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()).size(), 200U);
    // The edges of both ranges: 1 and 50 came down from the server, 51 and 200 were A's own.
    for (int i : {1, 50, 51, 200}) {
        EXPECT_EQ(ValuesOf("a", CardName(i)), NumberedCard(i)) << i;
    }
    const RunResult b = Sync("b");
    ASSERT_EQ(b.code, 0) << b.err;
    // B sends nothing and gets exactly A's 150, so its own cards came through the crash unchanged.
    EXPECT_TRUE(Contains(b.out, "0 up, 150 down")) << b.out;
    EXPECT_EQ(NamesOn("b"), names);
}

}  // namespace
}  // namespace synctest
