// Where a machine's state lives: the device folder (everything the handheld
// keeps) and the desktop folder (the desktop's registry).
#pragma once

#include <filesystem>

namespace vnr {

// VELNORA_DEVICE, else $XDG_DATA_HOME/velnora/device (a relative
// XDG_DATA_HOME is ignored), else ~/.local/share/velnora/device.
std::filesystem::path DefaultDeviceFolder();
// The same with VELNORA_DESKTOP and .../velnora/desktop.
std::filesystem::path DefaultDesktopFolder();

}  // namespace vnr
