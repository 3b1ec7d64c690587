// Sending one card's file from the outbox to the device a beam goes to, and
// the words the shell's notice says about it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/pim/BeamTarget.h"

namespace vnr::pim {

// "Beaming to HOST..."
std::u16string BeamingNotice(const BeamTarget& target);

struct BeamOutcome {
    bool sent = false;
    // "Sent", or what went wrong: "No device answered at HOST:PORT", the
    // peer's refusal, a connection lost.
    std::u16string notice;
};

// Pushes the file to an OBEX or Bluetooth target (a folder target is not
// sent to); connecting takes at most 5 seconds, the whole send 15.
BeamOutcome SendBeamFile(const BeamTarget& target, const std::filesystem::path& file);

}  // namespace vnr::pim
