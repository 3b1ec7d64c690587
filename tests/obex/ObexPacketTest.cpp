// The packet codec: the bytes of known packets, round trips of every header
// encoding, and packets that are not whole refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/obex/ObexPacket.h"

namespace {

using namespace vnr::obex;

// Taking int values allows bytes above 0x7F to be listed without narrowing errors, and appending
// one at a time keeps the zeros.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// After the code come the length, 7 in two bytes with the high byte first, then the version, the
// flags and the longest packet accepted, 0x2000.
TEST(ObexPacket, AConnectRequestIsTheSevenBytesOfOneZero) {
    Packet connect;
    connect.code = kConnect;
    connect.fields = PacketFields::Connect;
    connect.maxPacketLength = 0x2000;
    std::string bytes;
    ASSERT_TRUE(EncodePacket(connect, &bytes));
    EXPECT_EQ(bytes, Bytes({0x80, 0x00, 0x07, 0x10, 0x00, 0x20, 0x00}));
}

// The top two bits of a header's id choose its encoding: 00 text, 01 bytes, 10 one byte, 11 four
// bytes. Thus 0x97 holds a single byte and 0xC3 a four-byte number.
TEST(ObexPacket, HeadersAreWrittenInTheirFourEncodings) {
    Packet put;
    put.code = kPut | kFinal;
    put.headers = {ObexHeader::Text(kName, u"a\u00E9"), ObexHeader::Data(kType, std::string("t\0", 2)),
                   ObexHeader::Number(kLength, 0x01020304), ObexHeader::Number(0x97, 0x7F),
                   ObexHeader::Text(kName, u"")};
    std::string bytes;
    ASSERT_TRUE(EncodePacket(put, &bytes));
    // The sizes add up as 3 + 9 + 5 + 5 + 2 + 3 = 27. The first Name takes 9: id, two length
    // bytes, two characters and a terminator of two bytes each. An empty Name has no terminator,
    // just its three leading bytes.
    EXPECT_EQ(bytes,
              Bytes({0x82, 0x00, 0x1B,                                      // code, length 27
                     0x01, 0x00, 0x09, 0x00, 'a',  0x00, 0xE9, 0x00, 0x00,  // Name, UTF-16BE, terminated
                     0x42, 0x00, 0x05, 't',  0x00,                          // Type as bytes
                     0xC3, 0x01, 0x02, 0x03, 0x04,                          // Length, four bytes
                     0x97, 0x7F,                                            // a one-byte header
                     0x01, 0x00, 0x03}));                                   // an empty Name
    const std::optional<Packet> back = ParsePacket(bytes, PacketFields::None, nullptr);
    ASSERT_TRUE(back);
    // The terminator is an encoding detail and must not show up in the text read back, or the
    // packets would differ.
    EXPECT_EQ(*back, put);
}

TEST(ObexPacket, AConnectResponseKeepsItsFieldsAndHeaders) {
    Packet response;
    response.code = kSuccess;
    response.fields = PacketFields::Connect;
    response.flags = 1;
    response.maxPacketLength = 255;
    response.headers = {ObexHeader::Number(kConnectionId, 7), ObexHeader::Data(0x4A, "who")};
    std::string bytes;
    ASSERT_TRUE(EncodePacket(response, &bytes));
    // The caller has to say that connect fields follow, since a success code looks the same in the
    // reply to any request. Read with None, the version and flags would be taken for headers.
    const std::optional<Packet> back = ParsePacket(bytes, PacketFields::Connect, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, response);
    EXPECT_EQ(back->Find(kConnectionId)->quantity, 7U);
    EXPECT_EQ(back->Find(kName), nullptr);
}

// The header's length of 5 leaves two bytes after its id and length, which is exactly one
// character with no terminator. The last character must not be cut off on the assumption that one
// is there.
TEST(ObexPacket, ATextHeaderWithoutItsTerminatorIsReadAllTheSame) {
    const std::string bytes = Bytes({0x02, 0x00, 0x08, 0x01, 0x00, 0x05, 0x00, 'x'});
    const std::optional<Packet> packet = ParsePacket(bytes, PacketFields::None, nullptr);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->Find(kName)->text, u"x");
}

TEST(ObexPacket, WhatIsNotOneWholePacketIsRefused) {
    struct Case {
        const char* behaviour;
        std::string bytes;
        PacketFields fields;
    };
    // The length field must equal the number of bytes given, neither more nor less, and each
    // header must fit in what remains. In the odd text, a header length of 4 leaves one byte,
    // which is half a UTF-16 unit.
    const Case cases[] = {
        {"shorter than a code and a length", Bytes({0x02, 0x00}), PacketFields::None},
        {"a length field that says more", Bytes({0x02, 0x00, 0x05, 0xC3}), PacketFields::None},
        {"a length field that says less", Bytes({0x02, 0x00, 0x03, 0x97, 0x01}), PacketFields::None},
        {"a connect without its fields", Bytes({0x80, 0x00, 0x05, 0x10, 0x00}), PacketFields::Connect},
        {"a four-byte header cut off", Bytes({0x02, 0x00, 0x06, 0xC3, 0x00, 0x01}), PacketFields::None},
        {"a one-byte header cut off", Bytes({0x02, 0x00, 0x04, 0x97}), PacketFields::None},
        {"a header longer than the packet", Bytes({0x02, 0x00, 0x07, 0x48, 0x00, 0x09, 'a'}),
         PacketFields::None},
        {"a header length under three", Bytes({0x02, 0x00, 0x06, 0x48, 0x00, 0x02}), PacketFields::None},
        {"a header's length cut off", Bytes({0x02, 0x00, 0x05, 0x48, 0x00}), PacketFields::None},
        {"a text of an odd number of bytes", Bytes({0x02, 0x00, 0x07, 0x01, 0x00, 0x04, 'a'}),
         PacketFields::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::string problem;
        EXPECT_FALSE(ParsePacket(c.bytes, c.fields, &problem));
        // A refusal must also give its reason when the caller passes a string for it.
        EXPECT_FALSE(problem.empty());
    }
}

TEST(ObexPacket, APacketOverSixtyFourKilobytesIsNotWritten) {
    Packet put;
    put.code = kPut;
    // The 6 bytes are the packet's code and length and the body header's id and length, 3 each.
    // The body thus fills the packet to the last byte, and the one added below makes it too long
    // for the length field.
    put.headers = {ObexHeader::Data(kBody, std::string(kMaxPacketLength - 6, 'x'))};
    std::string bytes;
    EXPECT_TRUE(EncodePacket(put, &bytes));
    EXPECT_EQ(bytes.size(), kMaxPacketLength);
    put.headers[0].bytes += 'x';
    EXPECT_FALSE(EncodePacket(put, &bytes));
}

TEST(ObexPacket, RefusalsAreNamedForPeople) {
    EXPECT_EQ(ResponseName(kForbidden), "Forbidden");
    EXPECT_EQ(ResponseName(kUnsupportedMediaType), "Unsupported Media Type");
    EXPECT_EQ(ResponseName(kEntityTooLarge), "Request Entity Too Large");
    // A code without a name is shown in hexadecimal, so the user still gets something to report.
    EXPECT_EQ(ResponseName(0xEE), "response 0xEE");
}

}  // namespace
