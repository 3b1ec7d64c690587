// The receiving side of Object Push: serves one connection's requests
// (CONNECT, PUT, ABORT, DISCONNECT) and hands each object that arrives whole
// to the caller, which says how it is answered.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/obex/PacketLink.h"

namespace vnr::obex {

struct ReceivedObject {
    std::u16string name;
    std::string type;  // without its terminator
    std::string body;
};

struct SessionLimits {
    std::size_t maxBody = 1024 * 1024;
    // The whole connection, from its first byte to its end.
    Clock::duration connection = std::chrono::seconds(30);
};

enum class SessionEnd {
    Disconnected,  // the peer said goodbye
    Closed,        // the peer closed the connection
    TimedOut,      // the connection's time ran out
    Dropped,       // the peer sent what is not OBEX
};

// True when an object of this name and type is one this side takes: a
// vCard's type, or a name ending in ".vcf" when no type says otherwise.
bool IsVCardObject(std::u16string_view name, std::string_view type);

// Answers each whole object with what `take` returns (kSuccess, or a
// refusal's response code). Objects that are not vCards are answered
// "Unsupported Media Type" and those over the limit "Request Entity Too
// Large" without reaching `take`.
using TakeObject = std::function<std::uint8_t(const ReceivedObject&)>;
SessionEnd ServeObexSession(int fd, const SessionLimits& limits, const TakeObject& take);

}  // namespace vnr::obex
