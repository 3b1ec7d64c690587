// vnr-card receive --bluetooth: cards pushed to this machine over Bluetooth,
// taken through BlueZ's OBEX service. An agent registered with
// org.bluez.obex.AgentManager1 answers each incoming push: a vCard (by type,
// or a .vcf name) of at most 1 MiB is let in and written by BlueZ to a
// staging file, and handed on whole once its transfer is complete; anything
// else is rejected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/obex/ObexSession.h"

namespace vnr::cardtool {

// The answer to a whole card, as for a card over TCP (kSuccess to keep it).
using TakeReceived = std::function<std::uint8_t(const obex::ReceivedObject& object, const std::string& from)>;

// Serves until the first card taken when `once`, else until the service
// goes away; false with a line on standard error when BlueZ cannot be used.
bool ReceiveOverBluetooth(bool once, const std::filesystem::path& staging, const TakeReceived& take);

}  // namespace vnr::cardtool
