#include "platform/obex/ObexSession.h"

#include <optional>

#include "platform/base/AsciiCase.h"
#include "platform/obex/ObexPacket.h"

namespace vnr::obex {
namespace {

// One PUT while its packets arrive.
struct PutInProgress {
    ReceivedObject object;
    bool typeSeen = false;
    std::optional<std::uint32_t> declaredLength;
    bool hasBody = false;
    // Once refused, the rest of the request's packets get the same answer.
    std::uint8_t refusal = 0;
};

class Session {
public:
    Session(int fd, const SessionLimits& limits, const TakeObject& take)
        : m_link(fd), m_limits(limits), m_take(take), m_deadline(Clock::now() + limits.connection) {}

    SessionEnd Run() {
        std::string bytes;
        for (;;) {
            switch (m_link.Receive(&bytes, kMaxPacketLength, m_deadline)) {
                case LinkResult::Ok:
                    break;
                case LinkResult::Closed:
                    return SessionEnd::Closed;
                case LinkResult::TimedOut:
                    return SessionEnd::TimedOut;
                default:
                    return SessionEnd::Dropped;
            }
            const std::uint8_t opcode = static_cast<std::uint8_t>(bytes[0]);
            const std::optional<Packet> request = ParsePacket(bytes, RequestFields(opcode), nullptr);
            if (!request) {
                return SessionEnd::Dropped;
            }
            std::optional<SessionEnd> end = Handle(*request);
            if (end) {
                return *end;
            }
        }
    }

private:
    bool Answer(std::uint8_t code) {
        Packet response;
        response.code = code;
        std::string bytes;
        EncodePacket(response, &bytes);
        return m_link.Send(bytes, m_deadline) == LinkResult::Ok;
    }

    std::optional<SessionEnd> Handle(const Packet& request) {
        switch (request.code) {
            case kConnect: {
                m_put.reset();
                Packet response;
                response.code = kSuccess;
                response.fields = PacketFields::Connect;
                response.maxPacketLength = static_cast<std::uint16_t>(kMaxPacketLength);
                std::string bytes;
                EncodePacket(response, &bytes);
                if (m_link.Send(bytes, m_deadline) != LinkResult::Ok) {
                    return SessionEnd::Closed;
                }
                return std::nullopt;
            }
            case kDisconnect:
                Answer(kSuccess);
                return SessionEnd::Disconnected;
            case kAbort:
                m_put.reset();
                break;
            case kPut:
            case kPut | kFinal:
                return Put(request);
            default:
                m_put.reset();
                // Object Push has no other operation; a request not understood
                // is answered as such and the session goes on.
                return Answer(kNotImplemented) ? std::nullopt : std::optional(SessionEnd::Closed);
        }
        return Answer(kSuccess) ? std::nullopt : std::optional(SessionEnd::Closed);
    }

    std::optional<SessionEnd> Put(const Packet& request) {
        const bool final = (request.code & kFinal) != 0;
        if (!m_put) {
            m_put.emplace();
        }
        PutInProgress& put = *m_put;
        for (const ObexHeader& header : request.headers) {
            if (put.refusal != 0) {
                break;
            }
            switch (header.id) {
                case kName:
                    put.object.name = header.text;
                    break;
                case kType:
                    put.object.type = header.bytes.substr(0, header.bytes.find('\0'));
                    put.typeSeen = true;
                    break;
                case kLength:
                    put.declaredLength = header.quantity;
                    if (header.quantity > m_limits.maxBody) {
                        put.refusal = kEntityTooLarge;
                    }
                    break;
                case kBody:
                case kEndOfBody:
                    put.hasBody = true;
                    if (put.object.body.size() + header.bytes.size() > m_limits.maxBody) {
                        put.refusal = kEntityTooLarge;
                        put.object.body.clear();
                        break;
                    }
                    put.object.body += header.bytes;
                    break;
                default:
                    break;
            }
        }
        // What is not a card is refused at the first packet that says so.
        if (put.refusal == 0 && (put.typeSeen || !put.object.name.empty()) &&
            !IsVCardObject(put.object.name, put.object.type)) {
            put.refusal = kUnsupportedMediaType;
        }
        std::uint8_t answer = kContinue;
        if (put.refusal != 0) {
            answer = put.refusal;
        } else if (final) {
            answer = Finish(put);
        }
        // A refused request's later packets get the same answer until its
        // final one, which ends it.
        if (final) {
            m_put.reset();
        }
        if (!Answer(answer)) {
            return SessionEnd::Closed;
        }
        return std::nullopt;
    }

    std::uint8_t Finish(PutInProgress& put) {
        if (!IsVCardObject(put.object.name, put.object.type)) {
            return kUnsupportedMediaType;
        }
        // A PUT without a body asks to delete, which Object Push does not do.
        if (!put.hasBody) {
            return kForbidden;
        }
        if (put.declaredLength && *put.declaredLength != put.object.body.size()) {
            return kBadRequest;
        }
        return m_take(put.object);
    }

    PacketLink m_link;
    const SessionLimits& m_limits;
    const TakeObject& m_take;
    Clock::time_point m_deadline;
    std::optional<PutInProgress> m_put;
};

}  // namespace

bool IsVCardObject(std::u16string_view name, std::string_view type) {
    if (!type.empty()) {
        return EqualsNoCaseAscii(type, "text/x-vcard") || EqualsNoCaseAscii(type, "text/vcard");
    }
    return EndsWithNoCaseAscii(name, u".vcf");
}

SessionEnd ServeObexSession(int fd, const SessionLimits& limits, const TakeObject& take) {
    return Session(fd, limits, take).Run();
}

}  // namespace vnr::obex
