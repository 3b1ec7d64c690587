// vnr-card receive as other devices meet it: Debian's obexftp pushes a file
// that lands byte for byte; connections of random bytes, a body over the
// limit and a PUT that never ends are each dropped, the inbox keeps only
// whole cards, and the next card is served.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fstream>
#include <random>

#include "DeviceRun.h"
#include "platform/base/FileDescriptor.h"
#include "platform/obex/ObexPacket.h"
#include "platform/obex/ObexPush.h"
#include "platform/obex/TcpEndpoint.h"
#include "tests/pim/TestFolder.h"

namespace beamtest {
namespace {

using namespace vnr::obex;
using vnr::FileDescriptor;

// A card of many packets' length, each byte value in it.
std::string LongCard() {
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long Card\r\nN:Card;Long;;;\r\nNOTE:";
    for (int i = 0; i < 40000; ++i) {
        // The letters repeat every 26 places (i = 25 gives 'z', i = 26 gives 'a' again), so a lost
        // or doubled stretch shifts the pattern unless its length is a multiple of 26.
        card += static_cast<char>('a' + i % 26);
    }
    return card + "\r\nEND:VCARD\r\n";
}

// EXPECT is used because ASSERT cannot return from a function that has a result. After a failed
// connection the caller goes on with whatever descriptor it gets.
FileDescriptor Connect(std::uint16_t port) {
    FileDescriptor socket;
    EXPECT_EQ(ConnectTcp({"127.0.0.1", port}, Clock::now() + std::chrono::seconds(5), &socket),
              ConnectResult::Connected);
    return socket;
}

// Each object gets a connection of its own. The clock is read after connecting, so a slow
// connection does not eat into the 5 and 15 seconds given to the push.
PushOutcome PushTo(std::uint16_t port, const PushObject& object) {
    const FileDescriptor socket = Connect(port);
    const Clock::time_point now = Clock::now();
    return PushOverObex(socket.Get(), object, now + std::chrono::seconds(5), now + std::chrono::seconds(15));
}

// The receiver runs in the background of the script and ends after one card because of --once.
// "wait" is the last command, so the exit code checked below is the receiver's, not obexftp's.
TEST(Receiver, DebiansObexftpPushesAFileThatLandsByteForByte) {
    vnr::test::TestFolder folder;
    const fs::path device = folder.Path() / "device";
    const fs::path file = folder.Path() / "long-card.vcf";
    std::ofstream(file, std::ios::binary) << LongCard();
    // The paths stand in single quotes for the shell, so they must hold no apostrophe. The polling
    // loop gives the port 200 * 0.05 = 10 seconds to open; a grep that fails on the left of &&
    // does not trigger "set -e".
    const std::optional<vnrtest::Ran> ran = RunInOwnNetwork(
        "'" VNR_CARD_PROGRAM "' --device '" + device.string() +
            "' receive --listen 127.0.0.1:650 --once > '" + (folder.Path() / "receive.out").string() +
            "' &\n"
            "receiver=$!\n"
            // Port 650 (028A) listening (0A).
            "for i in $(seq 200); do grep -q ':028A 0\\+:0000 0A' /proc/net/tcp && break; sleep 0.05; done\n"
            // obexftp 0.24 ends with 255 after a push that went through, as
            // against Debian's own obex_tcp: the inbox is what tells.
            "obexftp -n 127.0.0.1 -U none -H -S -p '" +
            file.string() +
            "' || true\n"
            "wait $receiver\n",
        folder.Path());
    if (!ran) {
        GTEST_SKIP() << "this machine does not let the test have a network of its own (unshare -n)";
    }
    EXPECT_EQ(ran->exitCode, 0) << ran->out << ran->err;
    const std::vector<fs::path> inbox = FilesIn(device / "inbox");
    // ASSERT, because inbox[0] is read next.
    ASSERT_EQ(inbox.size(), 1U) << ran->err;
    EXPECT_EQ(inbox[0].filename(), "long-card.vcf");
    // Comparing inside EXPECT_TRUE keeps a failure from printing two cards of 40000 letters.
    EXPECT_TRUE(ReadBytes(inbox[0]) == LongCard());
    EXPECT_EQ(ReadBytes(folder.Path() / "receive.out"),
              "received long-card.vcf from 127.0.0.1 (" + std::to_string(LongCard().size()) + " bytes)\n");
}

// One receiver takes all the bad input first and the good cards last, so the two cards at the end
// show that nothing before them stopped or blocked it.
TEST(Receiver, RandomBytesABodyOverTheLimitAndAPutWithoutAnEndAreDroppedAndTheNextCardServed) {
    vnr::test::TestFolder folder;
    const fs::path device = folder.Path() / "device";
    // Declared after the folder, the receiver is destroyed before the folder it writes in.
    Receiver receiver(device, {}, folder.Path() / "receiver");
    ASSERT_NE(receiver.Port(), 0) << receiver.Process().Err();

    // A fixed seed makes mt19937 give the same numbers in every run, so a failure can be repeated.
    std::mt19937 random(21);
    for (int i = 0; i < 50; ++i) {
        // Lengths run from 1 to 3000, never 0.
        std::string bytes(1 + random() % 3000, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        // The socket closes at the end of each turn. The result of send is not checked, since the
        // receiver may hang up early; MSG_NOSIGNAL then prevents a SIGPIPE from ending the test.
        const FileDescriptor socket = Connect(receiver.Port());
        ::send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // The body is 1048577 bytes, one more than 1 MiB.
    const PushOutcome tooLarge =
        PushTo(receiver.Port(), {u"big.vcf", "text/x-vcard", std::string(1024 * 1024 + 1, 'x')});
    EXPECT_EQ(tooLarge.status, PushStatus::Refused);
    EXPECT_EQ(tooLarge.response, kEntityTooLarge);
    const PushOutcome notACard = PushTo(receiver.Port(), {u"song.mp3", "audio/mpeg", "x"});
    EXPECT_EQ(notACard.status, PushStatus::Refused);
    EXPECT_EQ(notACard.response, kUnsupportedMediaType);

    {
        // CONNECT, then a PUT whose final packet never comes.
        const FileDescriptor socket = Connect(receiver.Port());
        PacketLink link(socket.Get());
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        Packet connect;
        connect.code = kConnect;
        connect.fields = PacketFields::Connect;
        connect.maxPacketLength = 0xFFFF;
        // One buffer serves both directions: EncodePacket fills it for sending, then Receive puts
        // the answer in it.
        std::string bytes;
        EncodePacket(connect, &bytes);
        ASSERT_EQ(link.Send(bytes, deadline), LinkResult::Ok);
        // OBEX is request and answer, so the reply to CONNECT has to be read before the PUT goes
        // out.
        ASSERT_EQ(link.Receive(&bytes, kMaxPacketLength, deadline), LinkResult::Ok);
        Packet put;
        put.code = kPut;
        put.headers = {ObexHeader::Text(kName, u"half.vcf"), ObexHeader::Data(kBody, "BEGIN:VCARD\r\n")};
        EncodePacket(put, &bytes);
        ASSERT_EQ(link.Send(bytes, deadline), LinkResult::Ok);
        ASSERT_EQ(link.Receive(&bytes, kMaxPacketLength, deadline), LinkResult::Ok);
        // The receiver accepted the first piece and asks for more; the block then ends and closes
        // the socket, so half.vcf must not show up in the inbox. The cast matters because char may
        // be signed and OBEX response codes have the top bit set.
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), kContinue);
    }

    const std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann\r\nFN:Ann Lee\r\nEND:VCARD\r\n";
    // Without its folder part the first name equals the second, so the second card has to be given
    // another name.
    EXPECT_EQ(PushTo(receiver.Port(), {u"../Ann Lee.vcf", "text/x-vcard", card}).status, PushStatus::Sent);
    EXPECT_EQ(PushTo(receiver.Port(), {u"Ann Lee.vcf", "text/x-vcard", card}).status, PushStatus::Sent);

    const std::vector<fs::path> inbox = FilesIn(device / "inbox");
    ASSERT_EQ(inbox.size(), 2U) << "only the whole cards, each under a name of its own";
    // '-' sorts before '.', which puts the renamed second card first.
    EXPECT_EQ(inbox[0].filename(), "Ann Lee-2.vcf");
    EXPECT_EQ(inbox[1].filename(), "Ann Lee.vcf");
    for (const fs::path& file : inbox) {
        EXPECT_EQ(ReadBytes(file), card);
    }
    EXPECT_FALSE(fs::exists(folder.Path() / "Ann Lee.vcf")) << "a name's folder parts are not followed";
    // The receiver prints one line for a stored card, so two newlines mean that none of the
    // dropped input was reported as received.
    const std::string out = receiver.Process().Out();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

TEST(Receiver, AFullInboxRefusesTheNextCardAsDatabaseFull) {
    // This card is 60 bytes long, so the byte limit below is 3 * 60 - 1 = 179: two cards take 120,
    // and a third would need 180.
    const std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann\r\nFN:Ann Lee\r\nEND:VCARD\r\n";
    struct LimitCase {
        const char* what;
        std::string limit;  // FILES:BYTES
    };
    // Both let two cards in and not a third: one by the number of files,
    // one by their bytes.
    const LimitCase cases[] = {
        {"files", "2:1000000"},
        {"bytes", "1000:" + std::to_string(card.size() * 3 - 1)},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and receiver for each case, so both limits are counted from an empty inbox.
        vnr::test::TestFolder folder;
        const fs::path device = folder.Path() / "device";
        Receiver receiver(device, {}, folder.Path() / "receiver", {"VNR_CARD_INBOX_LIMIT=" + c.limit});
        ASSERT_NE(receiver.Port(), 0) << receiver.Process().Err();
        EXPECT_EQ(PushTo(receiver.Port(), {u"Ann Lee.vcf", "text/x-vcard", card}).status, PushStatus::Sent);
        EXPECT_EQ(PushTo(receiver.Port(), {u"Ann Lee.vcf", "text/x-vcard", card}).status, PushStatus::Sent);
        const PushOutcome full = PushTo(receiver.Port(), {u"Ann Lee.vcf", "text/x-vcard", card});
        EXPECT_EQ(full.status, PushStatus::Refused);
        EXPECT_EQ(full.response, kDatabaseFull);
        // The refused card must leave no file behind, not even a partial one.
        EXPECT_EQ(FilesIn(device / "inbox").size(), 2U);
        const std::string err = receiver.Process().Err();
        EXPECT_NE(err.find((device / "inbox").string() + " is full: a card from 127.0.0.1 is refused\n"),
                  std::string::npos)
            << err;
    }
}

}  // namespace
}  // namespace beamtest
