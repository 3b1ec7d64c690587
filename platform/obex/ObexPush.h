// The sending side of Object Push over a connected socket: CONNECT (OBEX 1.0,
// the packet length negotiated), one PUT of the object split to the peer's
// packet length, DISCONNECT; every response checked.
#pragma once

#include <cstdint>
#include <string>

#include "platform/obex/PacketLink.h"

namespace vnr::obex {

struct PushObject {
    std::u16string name;  // the file name the peer is offered
    std::string type;     // "text/x-vcard"
    std::string body;
};

enum class PushStatus {
    Sent,
    NoAnswer,  // nothing came back to CONNECT in time, or the peer left first
    Refused,   // the peer answered with a refusal (response holds its code)
    Lost,      // the connection ended while the object was on its way
    TimedOut,  // the peer stopped answering while the object was on its way
};

struct PushOutcome {
    PushStatus status = PushStatus::Sent;
    std::uint8_t response = 0;
};

// answerBy bounds the wait for CONNECT's answer; doneBy the whole exchange.
PushOutcome PushOverObex(int fd, const PushObject& object, Clock::time_point answerBy,
                         Clock::time_point doneBy);

}  // namespace vnr::obex
