// Where a beam goes, settled once per send: the command line (--beam-to, or
// --ir for a folder), else VELNORA_BEAM_TO, else the device's own setting
// (the value "Target" of HKEY_LOCAL_MACHINE\Software\Velnora\Beam), else
// the outbox folder (VELNORA_IR, else <device>/infrared).
//
//   obex://HOST[:PORT]          OBEX Object Push over TCP (port 650 unless given)
//   bluetooth://AA:BB:CC:DD:EE:FF  Object Push through BlueZ
//   anything else               a folder the card's file is written into
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/obex/TcpEndpoint.h"

namespace vnr::pim {

inline constexpr const char16_t* kBeamSettingKey = u"Software\\Velnora\\Beam";
inline constexpr const char16_t* kBeamSettingValue = u"Target";

struct BeamTarget {
    enum class Kind { Folder, Obex, Bluetooth };
    Kind kind = Kind::Folder;
    std::filesystem::path folder;
    obex::TcpEndpoint endpoint;
    std::string address;  // a Bluetooth device's, upper case

    // How the notices name it: the host, or the device's address.
    std::string Where() const;
};

// Null with a reason when the text names no target.
std::optional<BeamTarget> ParseBeamTarget(std::string_view text, std::string* problem);

// --beam-to TARGET from the program's command line (checked already); an
// empty text goes back to the settled order.
void SetBeamTarget(std::string text);

struct SettledBeamTarget {
    std::optional<BeamTarget> target;
    std::string problem;  // why there is none: a setting that names nothing
};
SettledBeamTarget SettleBeamTarget(const std::filesystem::path& deviceFolder);

// Where a card waits whose send failed: <device>/infrared/unsent.
std::filesystem::path UnsentFolder(const std::filesystem::path& deviceFolder);

}  // namespace vnr::pim
