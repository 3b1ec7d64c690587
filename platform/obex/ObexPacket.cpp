#include "platform/obex/ObexPacket.h"

namespace vnr::obex {
namespace {

void PutU16(std::string& out, std::size_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value) {
    PutU16(out, value >> 16);
    PutU16(out, value & 0xFFFF);
}

std::uint8_t ByteAt(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

std::uint16_t U16At(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((ByteAt(bytes, at) << 8) | ByteAt(bytes, at + 1));
}

std::uint32_t U32At(std::string_view bytes, std::size_t at) {
    return (static_cast<std::uint32_t>(U16At(bytes, at)) << 16) | U16At(bytes, at + 2);
}

std::size_t FieldsSize(PacketFields fields) {
    switch (fields) {
        case PacketFields::Connect:
            return 4;
        case PacketFields::SetPath:
            return 2;
        case PacketFields::None:
            break;
    }
    return 0;
}

bool Refuse(std::string* problem, const char* why) {
    if (problem != nullptr) {
        *problem = why;
    }
    return false;
}

// One header from the front of `rest`; `rest` moves past it.
bool ParseHeader(std::string_view& rest, ObexHeader& header, std::string* problem) {
    header.id = ByteAt(rest, 0);
    switch (EncodingOf(header.id)) {
        case HeaderEncoding::Byte:
            if (rest.size() < 2) {
                return Refuse(problem, "a one-byte header is cut off");
            }
            header.quantity = ByteAt(rest, 1);
            rest.remove_prefix(2);
            return true;
        case HeaderEncoding::Quantity:
            if (rest.size() < 5) {
                return Refuse(problem, "a four-byte header is cut off");
            }
            header.quantity = U32At(rest, 1);
            rest.remove_prefix(5);
            return true;
        case HeaderEncoding::Unicode:
        case HeaderEncoding::Bytes:
            break;
    }
    if (rest.size() < 3) {
        return Refuse(problem, "a header's length is cut off");
    }
    const std::size_t length = U16At(rest, 1);
    if (length < 3 || length > rest.size()) {
        return Refuse(problem, "a header's length does not fit the packet");
    }
    const std::string_view payload = rest.substr(3, length - 3);
    rest.remove_prefix(length);
    if (EncodingOf(header.id) == HeaderEncoding::Bytes) {
        header.bytes = std::string(payload);
        return true;
    }
    if (payload.size() % 2 != 0) {
        return Refuse(problem, "a text header has an odd number of bytes");
    }
    for (std::size_t i = 0; i < payload.size(); i += 2) {
        header.text += static_cast<char16_t>(U16At(payload, i));
    }
    // The terminator is not part of the text; a peer that leaves it out is
    // understood all the same.
    if (!header.text.empty() && header.text.back() == u'\0') {
        header.text.pop_back();
    }
    return true;
}

}  // namespace

ObexHeader ObexHeader::Text(std::uint8_t id, std::u16string text) {
    ObexHeader header;
    header.id = id;
    header.text = std::move(text);
    return header;
}

ObexHeader ObexHeader::Data(std::uint8_t id, std::string bytes) {
    ObexHeader header;
    header.id = id;
    header.bytes = std::move(bytes);
    return header;
}

ObexHeader ObexHeader::Number(std::uint8_t id, std::uint32_t value) {
    ObexHeader header;
    header.id = id;
    header.quantity = value;
    return header;
}

const ObexHeader* Packet::Find(std::uint8_t id) const {
    for (const ObexHeader& header : headers) {
        if (header.id == id) {
            return &header;
        }
    }
    return nullptr;
}

std::size_t EncodedSize(const ObexHeader& header) {
    switch (EncodingOf(header.id)) {
        case HeaderEncoding::Unicode:
            // An empty text is sent as the bare header, as peers send it.
            return 3 + (header.text.empty() ? 0 : 2 * (header.text.size() + 1));
        case HeaderEncoding::Bytes:
            return 3 + header.bytes.size();
        case HeaderEncoding::Byte:
            return 2;
        case HeaderEncoding::Quantity:
            return 5;
    }
    return 0;
}

bool EncodePacket(const Packet& packet, std::string* out) {
    std::size_t length = kPacketPrefix + FieldsSize(packet.fields);
    for (const ObexHeader& header : packet.headers) {
        length += EncodedSize(header);
    }
    if (length > kMaxPacketLength) {
        return false;
    }
    out->clear();
    out->reserve(length);
    *out += static_cast<char>(packet.code);
    PutU16(*out, length);
    if (packet.fields == PacketFields::Connect) {
        *out += static_cast<char>(packet.version);
        *out += static_cast<char>(packet.flags);
        PutU16(*out, packet.maxPacketLength);
    } else if (packet.fields == PacketFields::SetPath) {
        *out += static_cast<char>(packet.flags);
        *out += static_cast<char>(packet.constants);
    }
    for (const ObexHeader& header : packet.headers) {
        *out += static_cast<char>(header.id);
        switch (EncodingOf(header.id)) {
            case HeaderEncoding::Unicode:
                PutU16(*out, EncodedSize(header));
                if (!header.text.empty()) {
                    for (char16_t unit : header.text) {
                        PutU16(*out, unit);
                    }
                    PutU16(*out, 0);
                }
                break;
            case HeaderEncoding::Bytes:
                PutU16(*out, EncodedSize(header));
                *out += header.bytes;
                break;
            case HeaderEncoding::Byte:
                *out += static_cast<char>(header.quantity & 0xFF);
                break;
            case HeaderEncoding::Quantity:
                PutU32(*out, header.quantity);
                break;
        }
    }
    return true;
}

std::uint16_t PacketLengthOf(std::string_view prefix) {
    return prefix.size() < kPacketPrefix ? 0 : U16At(prefix, 1);
}

PacketFields RequestFields(std::uint8_t opcode) {
    if (opcode == kConnect) {
        return PacketFields::Connect;
    }
    if (opcode == kSetPath) {
        return PacketFields::SetPath;
    }
    return PacketFields::None;
}

std::optional<Packet> ParsePacket(std::string_view bytes, PacketFields fields, std::string* problem) {
    const std::size_t fixed = kPacketPrefix + FieldsSize(fields);
    if (bytes.size() < fixed) {
        Refuse(problem, "the packet is shorter than its fixed fields");
        return std::nullopt;
    }
    if (PacketLengthOf(bytes) != bytes.size()) {
        Refuse(problem, "the packet's length field does not match its bytes");
        return std::nullopt;
    }
    Packet packet;
    packet.code = ByteAt(bytes, 0);
    packet.fields = fields;
    if (fields == PacketFields::Connect) {
        packet.version = ByteAt(bytes, 3);
        packet.flags = ByteAt(bytes, 4);
        packet.maxPacketLength = U16At(bytes, 5);
    } else if (fields == PacketFields::SetPath) {
        packet.flags = ByteAt(bytes, 3);
        packet.constants = ByteAt(bytes, 4);
    }
    std::string_view rest = bytes.substr(fixed);
    while (!rest.empty()) {
        ObexHeader header;
        if (!ParseHeader(rest, header, problem)) {
            return std::nullopt;
        }
        packet.headers.push_back(std::move(header));
    }
    return packet;
}

std::string ResponseName(std::uint8_t code) {
    struct Named {
        std::uint8_t code;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {kContinue, "Continue"},
        {kSuccess, "OK"},
        {0xA1, "Created"},
        {kBadRequest, "Bad Request"},
        {0xC1, "Unauthorized"},
        {kForbidden, "Forbidden"},
        {0xC4, "Not Found"},
        {0xC5, "Method Not Allowed"},
        {kNotAcceptable, "Not Acceptable"},
        {0xC8, "Request Time Out"},
        {0xC9, "Conflict"},
        {kLengthRequired, "Length Required"},
        {kEntityTooLarge, "Request Entity Too Large"},
        {kUnsupportedMediaType, "Unsupported Media Type"},
        {kInternalError, "Internal Server Error"},
        {kNotImplemented, "Not Implemented"},
        {kServiceUnavailable, "Service Unavailable"},
        {0xE0, "Database Full"},
        {0xE1, "Database Locked"},
    };
    for (const Named& named : kNames) {
        if (named.code == code) {
            return named.name;
        }
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("response 0x") + kHex[code >> 4] + kHex[code & 0xF];
}

}  // namespace vnr::obex
