#include "platform/pim/DeviceFolder.h"

#include "platform/registry/Registry.h"

namespace vnr::pim {

// Contacts live beside the registry of the device the program was started on.
std::filesystem::path DeviceFolder() {
    return vnr::registry::CurrentFolder();
}

}  // namespace vnr::pim
