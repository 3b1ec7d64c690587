// Small owners of sd-bus objects, so that every path out of a call frees
// what it took.
#pragma once

#include <systemd/sd-bus.h>

#include <string>

namespace vnr::obex {

struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
    const char* Message() const { return error.message != nullptr ? error.message : "no reason given"; }
};

struct BusMessage {
    sd_bus_message* message = nullptr;
    ~BusMessage() { sd_bus_message_unref(message); }
};

struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() { sd_bus_flush_close_unref(bus); }
};

struct BusSlot {
    sd_bus_slot* slot = nullptr;
    ~BusSlot() { sd_bus_slot_unref(slot); }
};

// The BlueZ OBEX service.
inline constexpr const char* kObexService = "org.bluez.obex";
inline constexpr const char* kObexPath = "/org/bluez/obex";
inline constexpr const char* kTransferInterface = "org.bluez.obex.Transfer1";

// True when the service has an owner on the bus now (nothing is started).
bool ServiceAnswers(sd_bus* bus, const char* name);

// The Status in a PropertiesChanged of a Transfer1, or empty.
std::string TransferStatusIn(sd_bus_message* changed);

}  // namespace vnr::obex
