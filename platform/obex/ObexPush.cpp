#include "platform/obex/ObexPush.h"

#include <algorithm>
#include <optional>

#include "platform/obex/ObexPacket.h"

namespace vnr::obex {
namespace {

class Exchange {
public:
    explicit Exchange(int fd) : m_link(fd) {}

    // Sends a request and reads its answer; null with the outcome on failure.
    std::optional<Packet> Ask(const Packet& request, Clock::time_point deadline, PushStatus onSilence,
                              PushOutcome* failure) {
        std::string bytes;
        if (!EncodePacket(request, &bytes)) {
            failure->status = PushStatus::Lost;
            return std::nullopt;
        }
        LinkResult result = m_link.Send(bytes, deadline);
        if (result == LinkResult::Ok) {
            result = m_link.Receive(&bytes, kMaxPacketLength, deadline);
        }
        if (result == LinkResult::TimedOut) {
            failure->status = onSilence;
            return std::nullopt;
        }
        if (result != LinkResult::Ok) {
            failure->status = onSilence == PushStatus::NoAnswer ? PushStatus::NoAnswer : PushStatus::Lost;
            return std::nullopt;
        }
        const PacketFields fields = request.code == kConnect ? PacketFields::Connect : PacketFields::None;
        std::optional<Packet> answer = ParsePacket(bytes, fields, nullptr);
        // A peer that refuses a connection may leave out the fields of a
        // connection it does not make.
        if (!answer && fields == PacketFields::Connect) {
            answer = ParsePacket(bytes, PacketFields::None, nullptr);
            if (answer && answer->code == kSuccess) {
                answer.reset();
            }
        }
        if (!answer) {
            failure->status = PushStatus::Lost;
        }
        return answer;
    }

private:
    PacketLink m_link;
};

PushOutcome Refusal(std::uint8_t code) {
    return PushOutcome{PushStatus::Refused, code};
}

}  // namespace

PushOutcome PushOverObex(int fd, const PushObject& object, Clock::time_point answerBy,
                         Clock::time_point doneBy) {
    Exchange exchange(fd);
    PushOutcome failure;

    Packet connect;
    connect.code = kConnect;
    connect.fields = PacketFields::Connect;
    connect.maxPacketLength = static_cast<std::uint16_t>(kMaxPacketLength);
    const std::optional<Packet> connected =
        exchange.Ask(connect, std::min(answerBy, doneBy), PushStatus::NoAnswer, &failure);
    if (!connected) {
        return failure;
    }
    if (connected->code != kSuccess) {
        return Refusal(connected->code);
    }
    // A peer that names less than the least every peer takes is held to it.
    const std::size_t packetLength =
        std::clamp<std::size_t>(connected->maxPacketLength, kMinPacketLength, kMaxPacketLength);
    const ObexHeader* connectionId = connected->Find(kConnectionId);

    Packet put;
    put.code = kPut;
    if (connectionId != nullptr) {
        put.headers.push_back(*connectionId);
    }
    put.headers.push_back(ObexHeader::Text(kName, object.name));
    put.headers.push_back(ObexHeader::Data(kType, object.type + '\0'));
    put.headers.push_back(ObexHeader::Number(kLength, static_cast<std::uint32_t>(object.body.size())));
    std::size_t sent = 0;
    for (;;) {
        std::size_t room = packetLength - kPacketPrefix;
        for (const ObexHeader& header : put.headers) {
            room -= std::min(room, EncodedSize(header));
        }
        // A body header of its own takes three bytes before its data.
        const std::size_t chunk = room > 3 ? std::min(room - 3, object.body.size() - sent) : 0;
        const bool last = sent + chunk == object.body.size();
        if (last) {
            put.code = kPut | kFinal;
            put.headers.push_back(ObexHeader::Data(kEndOfBody, object.body.substr(sent)));
        } else if (chunk > 0) {
            put.headers.push_back(ObexHeader::Data(kBody, object.body.substr(sent, chunk)));
        }
        sent += chunk;
        const std::optional<Packet> answer = exchange.Ask(put, doneBy, PushStatus::TimedOut, &failure);
        if (!answer) {
            return failure;
        }
        if (last) {
            if (answer->code != kSuccess && answer->code != (0x21 | kFinal)) {
                return Refusal(answer->code);
            }
            break;
        }
        if (answer->code != kContinue) {
            return Refusal(answer->code);
        }
        put.headers.clear();
        if (connectionId != nullptr) {
            put.headers.push_back(*connectionId);
        }
    }

    // The card is there: what the peer makes of the goodbye changes nothing.
    Packet disconnect;
    disconnect.code = kDisconnect;
    if (connectionId != nullptr) {
        disconnect.headers.push_back(*connectionId);
    }
    exchange.Ask(disconnect, doneBy, PushStatus::TimedOut, &failure);
    return PushOutcome{};
}

}  // namespace vnr::obex
