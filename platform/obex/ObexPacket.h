// OBEX packets: the codec of the requests and responses that Object Push
// exchanges (CONNECT, PUT, DISCONNECT, ABORT) and their headers.
//
//   Packet        one request or response: its code, the fields a CONNECT
//                 or SETPATH carries before its headers, and the headers
//   ObexHeader    one header; its id's top two bits give its encoding
//   EncodePacket  the bytes of a packet, its length field filled in
//   ParsePacket   a packet from exactly its bytes, every length checked
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnr::obex {

// Request opcodes; the top bit (kFinal) marks the last packet of a request.
inline constexpr std::uint8_t kFinal = 0x80;
inline constexpr std::uint8_t kConnect = 0x80;
inline constexpr std::uint8_t kDisconnect = 0x81;
inline constexpr std::uint8_t kPut = 0x02;
inline constexpr std::uint8_t kGet = 0x03;
inline constexpr std::uint8_t kSetPath = 0x85;
inline constexpr std::uint8_t kAbort = 0xFF;

// Response codes, the final bit set.
inline constexpr std::uint8_t kContinue = 0x90;
inline constexpr std::uint8_t kSuccess = 0xA0;
inline constexpr std::uint8_t kBadRequest = 0xC0;
inline constexpr std::uint8_t kForbidden = 0xC3;
inline constexpr std::uint8_t kNotAcceptable = 0xC6;
inline constexpr std::uint8_t kLengthRequired = 0xCB;
inline constexpr std::uint8_t kEntityTooLarge = 0xCD;
inline constexpr std::uint8_t kUnsupportedMediaType = 0xCF;
inline constexpr std::uint8_t kInternalError = 0xD0;
inline constexpr std::uint8_t kNotImplemented = 0xD1;
inline constexpr std::uint8_t kServiceUnavailable = 0xD3;
inline constexpr std::uint8_t kDatabaseFull = 0xE0;

// Header ids.
inline constexpr std::uint8_t kName = 0x01;
inline constexpr std::uint8_t kType = 0x42;
inline constexpr std::uint8_t kLength = 0xC3;
inline constexpr std::uint8_t kBody = 0x48;
inline constexpr std::uint8_t kEndOfBody = 0x49;
inline constexpr std::uint8_t kConnectionId = 0xCB;
inline constexpr std::uint8_t kTarget = 0x46;

inline constexpr std::uint8_t kVersion = 0x10;  // OBEX 1.0
// A packet is never longer than its 16-bit length field can say, and every
// peer takes at least 255 bytes.
inline constexpr std::size_t kMaxPacketLength = 0xFFFF;
inline constexpr std::size_t kMinPacketLength = 255;
inline constexpr std::size_t kPacketPrefix = 3;  // code and length

enum class HeaderEncoding { Unicode, Bytes, Byte, Quantity };
constexpr HeaderEncoding EncodingOf(std::uint8_t id) {
    return static_cast<HeaderEncoding>(id >> 6);
}

struct ObexHeader {
    std::uint8_t id = 0;
    // Unicode: UTF-16 text without its terminator; Bytes: the bytes as sent.
    std::u16string text;
    std::string bytes;
    // Byte and Quantity headers.
    std::uint32_t quantity = 0;

    static ObexHeader Text(std::uint8_t id, std::u16string text);
    static ObexHeader Data(std::uint8_t id, std::string bytes);
    static ObexHeader Number(std::uint8_t id, std::uint32_t value);
    bool operator==(const ObexHeader&) const = default;
};

// What comes between the length field and the headers.
enum class PacketFields {
    None,
    Connect,  // version, flags, maximum packet length
    SetPath,  // flags, constants
};

struct Packet {
    std::uint8_t code = 0;
    PacketFields fields = PacketFields::None;
    std::uint8_t version = kVersion;
    std::uint8_t flags = 0;
    std::uint16_t maxPacketLength = 0;  // Connect
    std::uint8_t constants = 0;         // SetPath
    std::vector<ObexHeader> headers;

    const ObexHeader* Find(std::uint8_t id) const;
    bool operator==(const Packet&) const = default;
};

// The bytes a header takes in a packet.
std::size_t EncodedSize(const ObexHeader& header);
// False when the packet would be longer than kMaxPacketLength or a header
// cannot be written (a Bytes header over 65532 bytes).
bool EncodePacket(const Packet& packet, std::string* out);

// The packet's length, from its first three bytes.
std::uint16_t PacketLengthOf(std::string_view prefix);

// A request's fields follow from its opcode; a response's from the request
// it answers. Null with a reason when the bytes are not one whole packet.
std::optional<Packet> ParsePacket(std::string_view bytes, PacketFields fields, std::string* problem);
PacketFields RequestFields(std::uint8_t opcode);

// "Forbidden", "Unsupported Media Type", ... for a person reading a refusal.
std::string ResponseName(std::uint8_t code);

}  // namespace vnr::obex
