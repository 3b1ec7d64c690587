// Both sides of Object Push over a socket pair: the sender against our
// receiver and against scripted peers that answer as other devices do, or
// refuse, or fall silent, or go away.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "platform/base/FileDescriptor.h"
#include "platform/obex/ObexPacket.h"
#include "platform/obex/ObexPush.h"
#include "platform/obex/ObexSession.h"

namespace {

using namespace vnr::obex;
using vnr::FileDescriptor;

// The two ends of a connected stream, each with its own owner, so that a test can close one end
// while a thread still serves the other.
struct SocketPair {
    FileDescriptor ours;
    FileDescriptor theirs;
    SocketPair() {
        int fds[2];
        // The check is an EXPECT because the fatal ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ours = FileDescriptor(fds[0]);
        theirs = FileDescriptor(fds[1]);
    }
};

// The same seed gives the same bytes on every run, so a failure can be repeated. Only the low
// eight bits of each number are kept, and zeros and bytes above 0x7F occur as in any binary body.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

PushOutcome Push(int fd, const PushObject& object,
                 std::chrono::milliseconds answer = std::chrono::seconds(5)) {
    // Both deadlines are points in time counted from a single reading of the clock: one after the
    // answer time, five seconds unless given, and one fifteen seconds on.
    const Clock::time_point now = Clock::now();
    return PushOverObex(fd, object, now + answer, now + std::chrono::seconds(15));
}

// Our receiver on the other end, keeping what it takes.
struct Receiver {
    // The serving thread writes taken and end without a lock, so a test reads them only after
    // joining it.
    std::vector<ReceivedObject> taken;
    std::optional<SessionEnd> end;
    SessionLimits limits;
    // What the callback returns for an object it was handed. Like the limits, it must be set
    // before Serve starts the thread.
    std::uint8_t answer = kSuccess;

    // The thread holds a pointer to this Receiver and a reference to the descriptor, so both must
    // outlive it. When the session ends it closes its end, and a sender still waiting sees the
    // connection go instead of running to its deadline.
    std::thread Serve(FileDescriptor& fd) {
        return std::thread([this, &fd] {
            end = ServeObexSession(fd.Get(), limits, [this](const ReceivedObject& object) {
                taken.push_back(object);
                return answer;
            });
            fd.Reset();
        });
    }
};

// The sizes cover an empty body, one that fits a packet, and 200000 bytes, which the two-byte
// length field of a packet cannot hold, so that body has to be split and joined again.
TEST(ObexExchange, ACardAndAnObjectLargerThanOnePacketArriveWhole) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{300}, std::size_t{200000}}) {
        SCOPED_TRACE(size);
        SocketPair pair;
        Receiver receiver;
        std::thread server = receiver.Serve(pair.theirs);
        const PushObject object{u"J\u00FCrgen.vcf", "text/x-vcard", RandomBytes(size, 1)};
        const PushOutcome outcome = Push(pair.ours.Get(), object);
        // The sender's end is still open during this join, so the session has to end through the
        // sender's disconnect request. That is what the Disconnected below shows.
        server.join();
        EXPECT_EQ(outcome.status, PushStatus::Sent);
        ASSERT_EQ(receiver.taken.size(), 1U);
        EXPECT_EQ(receiver.taken[0].name, object.name);
        EXPECT_EQ(receiver.taken[0].type, "text/x-vcard");
        // Comparing inside EXPECT_TRUE keeps a failure from printing up to 200000 random bytes.
        EXPECT_TRUE(receiver.taken[0].body == object.body);
        EXPECT_EQ(receiver.end, SessionEnd::Disconnected);
    }
}

// Each refusal must reach the sender as Refused with the receiver's own response code, whether the
// receiver's checks or its callback turned the object down.
TEST(ObexExchange, TheReceiverRefusesWhatItDoesNotTake) {
    struct Case {
        const char* behaviour;
        PushObject object;
        std::size_t maxBody;
        std::uint8_t answer;  // what the receiver's owner answers
        std::uint8_t refusal;
    };
    // The small oversized body is one byte over its limit, 1001 against 1000. The large one is
    // 300000 bytes against 100000, so the limit must hold over the sum of many packets.
    const Case cases[] = {
        {"another type", {u"photo.vcf", "image/png", "x"}, 1000, kSuccess, kUnsupportedMediaType},
        {"no type and a name not .vcf", {u"notes.txt", "", "x"}, 1000, kSuccess, kUnsupportedMediaType},
        {"a body over the limit",
         {u"big.vcf", "text/x-vcard", std::string(1001, 'x')},
         1000,
         kSuccess,
         kEntityTooLarge},
        {"a body over the limit in many packets",
         {u"big.vcf", "text/x-vcard", std::string(300000, 'x')},
         100000,
         kSuccess,
         kEntityTooLarge},
        {"the owner's refusal", {u"card.vcf", "text/x-vcard", "x"}, 1000, kForbidden, kForbidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SocketPair pair;
        Receiver receiver;
        receiver.limits.maxBody = c.maxBody;
        receiver.answer = c.answer;
        std::thread server = receiver.Serve(pair.theirs);
        const PushOutcome outcome = Push(pair.ours.Get(), c.object);
        // Closing the sender's end before the join lets a session that is still reading after its
        // refusal come to an end.
        pair.ours.Reset();
        server.join();
        EXPECT_EQ(outcome.status, PushStatus::Refused);
        EXPECT_EQ(outcome.response, c.refusal);
        // An object refused by the receiver's checks never reaches the callback, so nothing is
        // taken. In the one case where the callback refuses, it has already stored the object.
        EXPECT_EQ(receiver.taken.size(), c.answer == kSuccess ? 0U : 1U);
    }
}

// With no type given, the name decides, and its ending is matched without regard to case.
TEST(ObexExchange, ACardNamedVcfWithoutATypeIsTaken) {
    SocketPair pair;
    Receiver receiver;
    std::thread server = receiver.Serve(pair.theirs);
    EXPECT_EQ(Push(pair.ours.Get(), {u"a.VCF", "", "BEGIN:VCARD"}).status, PushStatus::Sent);
    server.join();
    EXPECT_EQ(receiver.taken.size(), 1U);
}

// A peer that reads requests and answers them as `answer` says; an answer
// of nullopt closes the connection instead.
struct ScriptedPeer {
    std::vector<std::string> requests;
    std::function<std::optional<Packet>(const Packet& request)> answer;

    // Each request is stored as raw bytes before it is parsed, so a test can check sizes and
    // contents afterwards. As with Receiver, this object and the descriptor must outlive the
    // thread, and requests is read only after the join.
    std::thread Run(FileDescriptor& fd) {
        return std::thread([this, &fd] {
            PacketLink link(fd.Get());
            std::string bytes;
            // Twenty seconds is longer than the fifteen Push allows for the whole send, so the
            // peer does not give up before the sender.
            while (link.Receive(&bytes, kMaxPacketLength, Clock::now() + std::chrono::seconds(20)) ==
                   LinkResult::Ok) {
                requests.push_back(bytes);
                const std::uint8_t opcode = static_cast<std::uint8_t>(bytes[0]);
                // Whether a packet has the extra connect fields cannot be told from its headers,
                // so the opcode in the first byte picks the layout.
                const std::optional<Packet> request = ParsePacket(bytes, RequestFields(opcode), nullptr);
                if (!request) {
                    break;
                }
                const std::optional<Packet> response = answer(*request);
                // The same string is reused for the reply. An answer of nullopt, a packet that
                // cannot be encoded and a failed send all end the loop, after which the connection
                // is closed.
                if (!response || !EncodePacket(*response, &bytes) ||
                    link.Send(bytes, Clock::now() + std::chrono::seconds(5)) != LinkResult::Ok) {
                    break;
                }
            }
            fd.Reset();
        });
    }
};

Packet Response(std::uint8_t code, PacketFields fields = PacketFields::None, std::uint16_t max = 0) {
    Packet packet;
    packet.code = code;
    packet.fields = fields;
    packet.maxPacketLength = max;
    return packet;
}

TEST(ObexExchange, TheBodyIsSplitToThePeersPacketLengthAndItsConnectionIdSent) {
    SocketPair pair;
    ScriptedPeer peer;
    peer.answer = [](const Packet& request) -> std::optional<Packet> {
        // The connect reply sets the two things the sender must obey from then on: no packet over
        // 255 bytes, and the connection id 0x1234 in its requests.
        if (request.code == kConnect) {
            Packet response = Response(kSuccess, PacketFields::Connect, 255);
            response.headers.push_back(ObexHeader::Number(kConnectionId, 0x1234));
            return response;
        }
        // The code is compared whole, so kPut with kFinal set does not match it. Puts in the
        // middle get Continue, while the final put and the disconnect get Success.
        return Response(request.code == kPut ? kContinue : kSuccess);
    };
    std::thread thread = peer.Run(pair.theirs);
    const PushObject object{u"card.vcf", "text/x-vcard", RandomBytes(5000, 2)};
    EXPECT_EQ(Push(pair.ours.Get(), object).status, PushStatus::Sent);
    pair.ours.Reset();
    thread.join();

    // The least is a connect, two puts and a disconnect, and a fatal check guards the indexing
    // below. In fact 5000 bytes in packets of at most 255 need 20 puts or more.
    ASSERT_GE(peer.requests.size(), 4U);
    EXPECT_EQ(static_cast<std::uint8_t>(peer.requests.front()[0]), kConnect);
    EXPECT_EQ(static_cast<std::uint8_t>(peer.requests.back()[0]), kDisconnect);
    std::string body;
    // The first and last requests are the connect and the disconnect, so the loop covers just the
    // puts between them.
    for (std::size_t i = 1; i + 1 < peer.requests.size(); ++i) {
        const std::string& bytes = peer.requests[i];
        EXPECT_LE(bytes.size(), 255U);
        const std::optional<Packet> put = ParsePacket(bytes, PacketFields::None, nullptr);
        ASSERT_TRUE(put);
        // The last put is at index size - 2, where i + 2 equals the size. Only that one may have
        // the final bit; on an earlier put it would end the object too soon.
        EXPECT_EQ(put->code, i + 2 == peer.requests.size() ? kPut | kFinal : kPut);
        ASSERT_NE(put->Find(kConnectionId), nullptr);
        EXPECT_EQ(put->Find(kConnectionId)->quantity, 0x1234U);
        if (i == 1) {
            EXPECT_EQ(put->Find(kName)->text, u"card.vcf");
            // The type goes out with its terminating zero: "text/x-vcard" has 12 characters and
            // the 13th byte is the literal's own zero.
            EXPECT_EQ(put->Find(kType)->bytes, std::string("text/x-vcard", 13));
            EXPECT_EQ(put->Find(kLength)->quantity, 5000U);
        }
        for (const ObexHeader& header : put->headers) {
            // The last piece may come in an end-of-body header, so both kinds are joined, in
            // order, to rebuild the object.
            if (header.id == kBody || header.id == kEndOfBody) {
                body += header.bytes;
            }
        }
    }
    EXPECT_TRUE(body == object.body);
}

// The status tells how far the send got: Refused with the peer's code when it answered with a
// refusal, NoAnswer when it left before any reply, Lost when it left after accepting the
// connection. Without a refusal the response stays 0.
TEST(ObexExchange, PeersThatRefuseFallSilentOrLeaveFailTheSend) {
    struct Case {
        const char* behaviour;
        std::function<std::optional<Packet>(const Packet&)> answer;
        PushStatus status;
        std::uint8_t response;
    };
    const Case cases[] = {
        {"refuses the connection", [](const Packet&) { return Response(kServiceUnavailable); },
         PushStatus::Refused, kServiceUnavailable},
        {"refuses the card",
         [](const Packet& r) {
             return r.code == kConnect ? Response(kSuccess, PacketFields::Connect, 0xFFFF)
                                       : Response(kForbidden);
         },
         PushStatus::Refused, kForbidden},
        {"closes before answering", [](const Packet&) { return std::optional<Packet>(); },
         PushStatus::NoAnswer, 0},
        {"closes in the middle of the card",
         [](const Packet& r) {
             // At 255 bytes a packet the 3000-byte card needs at least 12 puts, and this peer
             // leaves on receiving the first, so the card is surely unfinished.
             return r.code == kConnect ? std::optional(Response(kSuccess, PacketFields::Connect, 255))
                                       : std::optional<Packet>();
         },
         PushStatus::Lost, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SocketPair pair;
        ScriptedPeer peer;
        peer.answer = c.answer;
        std::thread thread = peer.Run(pair.theirs);
        const PushOutcome outcome =
            Push(pair.ours.Get(), {u"card.vcf", "text/x-vcard", RandomBytes(3000, 3)});
        pair.ours.Reset();
        thread.join();
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.response, c.response);
    }
}

// Nobody reads the other end, but it stays open. The sender therefore sees silence and not a
// closed connection, and must stop by its own 200 millisecond limit.
TEST(ObexExchange, APeerThatNeverAnswersIsNoAnswerByTheDeadline) {
    SocketPair pair;
    const PushOutcome outcome =
        Push(pair.ours.Get(), {u"card.vcf", "text/x-vcard", "x"}, std::chrono::milliseconds(200));
    EXPECT_EQ(outcome.status, PushStatus::NoAnswer);
}

TEST(ObexExchange, TheReceiverDropsWhatIsNotObexAndAPutWithoutAnEnd) {
    struct Case {
        const char* behaviour;
        std::string bytes;
        SessionEnd end;
    };
    // This put has neither the final bit nor an end-of-body header, so the receiver holds a
    // well-formed part of a card that it must not hand over.
    Packet put;
    put.code = kPut;
    put.headers = {ObexHeader::Text(kName, u"half.vcf"), ObexHeader::Data(kBody, "BEGIN:VCARD")};
    std::string unfinished;
    EncodePacket(put, &unfinished);
    // Dropped is for bytes that can never become a valid packet: a length of 1, or a header
    // claiming 9 bytes where 3 remain. Closed is for a stream that ends too early, such as 4 bytes
    // of a packet that announces 0x40 = 64.
    const Case cases[] = {
        {"a length under three", std::string("\x02\x00\x01", 3), SessionEnd::Dropped},
        {"headers that do not fit", std::string("\x02\x00\x06\x48\x00\x09", 6), SessionEnd::Dropped},
        {"a packet cut off", std::string("\x02\x00\x40\x48", 4), SessionEnd::Closed},
        {"a put with no end", unfinished, SessionEnd::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SocketPair pair;
        Receiver receiver;
        std::thread server = receiver.Serve(pair.theirs);
        // The sizes are explicit because the bytes contain zeros. Shutting down the sending side
        // afterwards gives the receiver an end of stream, so it need not wait for its time limit.
        ASSERT_EQ(::send(pair.ours.Get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.bytes.size()));
        ::shutdown(pair.ours.Get(), SHUT_WR);
        server.join();
        EXPECT_EQ(receiver.end, c.end);
        EXPECT_TRUE(receiver.taken.empty());
    }
}

TEST(ObexExchange, TheReceiverEndsAConnectionWhoseTimeRunsOut) {
    SocketPair pair;
    Receiver receiver;
    // The sender's end stays open and sends nothing, so only this limit can end the session.
    receiver.limits.connection = std::chrono::milliseconds(200);
    std::thread server = receiver.Serve(pair.theirs);
    server.join();
    EXPECT_EQ(receiver.end, SessionEnd::TimedOut);
}

}  // namespace
