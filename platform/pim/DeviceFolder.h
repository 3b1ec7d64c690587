// The device folder whose contacts.db this process's contact store uses.
#pragma once

#include <filesystem>

namespace vnr::pim {

// The folder the process's registry uses, chosen by the entry point.
std::filesystem::path DeviceFolder();

}  // namespace vnr::pim
