// Object Push through BlueZ's OBEX service on the session bus: a session
// with Target "opp" for the device, SendFile with the card's file, and the
// Transfer followed to "complete" or "error".
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace vnr::obex {

inline constexpr const char* kBluetoothNotAvailable = "Bluetooth is not available here";

struct BluetoothOutcome {
    bool sent = false;
    std::string problem;  // for the owner
};

// `address` as AA:BB:CC:DD:EE:FF. Where no BlueZ OBEX service answers on the
// bus, fails at once with kBluetoothNotAvailable.
BluetoothOutcome PushOverBluetooth(const std::string& address, const std::filesystem::path& file,
                                   std::chrono::steady_clock::time_point doneBy);

}  // namespace vnr::obex
