#include "platform/obex/SdBus.h"

#include <cstring>
#include <string>

namespace vnr::obex {

bool ServiceAnswers(sd_bus* bus, const char* name) {
    BusError error;
    BusMessage reply;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", &error.error, &reply.message, "s", name) < 0) {
        return false;
    }
    int has = 0;
    return sd_bus_message_read(reply.message, "b", &has) >= 0 && has != 0;
}

std::string TransferStatusIn(sd_bus_message* changed) {
    const char* interface = nullptr;
    if (sd_bus_message_read(changed, "s", &interface) < 0 ||
        std::strcmp(interface, kTransferInterface) != 0) {
        return {};
    }
    if (sd_bus_message_enter_container(changed, SD_BUS_TYPE_ARRAY, "{sv}") < 0) {
        return {};
    }
    std::string status;
    while (sd_bus_message_enter_container(changed, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(changed, "s", &key) < 0) {
            break;
        }
        const char* value = nullptr;
        if (std::strcmp(key, "Status") == 0 && sd_bus_message_read(changed, "v", "s", &value) >= 0) {
            status = value;
        } else if (sd_bus_message_skip(changed, "v") < 0) {
            break;
        }
        sd_bus_message_exit_container(changed);
    }
    return status;
}

}  // namespace vnr::obex
