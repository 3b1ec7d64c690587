#include "platform/obex/BluetoothPush.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/obex/SdBus.h"

namespace vnr::obex {
namespace {

using Clock = std::chrono::steady_clock;

// The last Status each transfer reported, from the moment the match is in
// place: a quick transfer may finish before SendFile's answer is read.
struct Statuses {
    std::map<std::string, std::string> byPath;
};

int OnPropertiesChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    const char* path = sd_bus_message_get_path(message);
    const std::string status = TransferStatusIn(message);
    if (path != nullptr && !status.empty()) {
        static_cast<Statuses*>(userdata)->byPath[path] = status;
    }
    return 0;
}

// The Status of the transfer object as it is now, or empty when it is gone.
std::string CurrentStatus(sd_bus* bus, const std::string& transfer) {
    BusError error;
    char* status = nullptr;
    if (sd_bus_get_property_string(bus, kObexService, transfer.c_str(), kTransferInterface, "Status",
                                   &error.error, &status) < 0) {
        return {};
    }
    std::string text = status;
    free(status);
    return text;
}

BluetoothOutcome Failure(std::string problem) {
    return BluetoothOutcome{false, std::move(problem)};
}

BluetoothOutcome Follow(sd_bus* bus, const std::string& address, const std::string& transfer,
                        std::string initial, const Statuses& statuses, Clock::time_point doneBy) {
    std::string status = std::move(initial);
    for (;;) {
        if (const auto seen = statuses.byPath.find(transfer); seen != statuses.byPath.end()) {
            status = seen->second;
        }
        if (status == "complete") {
            return BluetoothOutcome{true, {}};
        }
        if (status == "error") {
            return Failure(address + " did not take the card");
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(doneBy - Clock::now());
        if (left.count() <= 0) {
            return Failure(address + " stopped answering");
        }
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) {
            return Failure("The connection to BlueZ was lost");
        }
        if (processed > 0) {
            continue;
        }
        // A quarter of a second at most between looks at the object itself,
        // in case a change went by unsignalled.
        const int ready =
            sd_bus_wait(bus, std::min<std::uint64_t>(static_cast<std::uint64_t>(left.count()), 250000));
        if (ready != 0 || statuses.byPath.count(transfer) != 0) {
            continue;
        }
        const std::string now = CurrentStatus(bus, transfer);
        if (!now.empty()) {
            status = now;
            continue;
        }
        // Gone: its last word may still wait in the queue.
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        if (statuses.byPath.count(transfer) == 0) {
            return Failure("The transfer to " + address + " ended without saying how");
        }
    }
}

}  // namespace

BluetoothOutcome PushOverBluetooth(const std::string& address, const std::filesystem::path& file,
                                   Clock::time_point doneBy) {
    Bus bus;
    if (sd_bus_open_user(&bus.bus) < 0 || !ServiceAnswers(bus.bus, kObexService)) {
        return Failure(kBluetoothNotAvailable);
    }
    Statuses statuses;
    BusSlot match;
    sd_bus_match_signal(bus.bus, &match.slot, kObexService, nullptr, "org.freedesktop.DBus.Properties",
                        "PropertiesChanged", OnPropertiesChanged, &statuses);

    BusError error;
    BusMessage reply;
    if (sd_bus_call_method(bus.bus, kObexService, kObexPath, "org.bluez.obex.Client1", "CreateSession",
                           &error.error, &reply.message, "sa{sv}", address.c_str(), 1, "Target", "s",
                           "opp") < 0) {
        return Failure("Bluetooth could not reach " + address + ": " + error.Message());
    }
    const char* sessionPath = nullptr;
    if (sd_bus_message_read(reply.message, "o", &sessionPath) < 0) {
        return Failure("BlueZ gave no session for " + address);
    }
    const std::string session = sessionPath;

    BluetoothOutcome outcome;
    {
        BusError sendError;
        BusMessage sent;
        const std::string path = file.string();
        if (sd_bus_call_method(bus.bus, kObexService, session.c_str(), "org.bluez.obex.ObjectPush1",
                               "SendFile", &sendError.error, &sent.message, "s", path.c_str()) < 0) {
            outcome = Failure(address + " refused the card: " + sendError.Message());
        } else {
            const char* transferPath = nullptr;
            std::string initial;
            if (sd_bus_message_read(sent.message, "o", &transferPath) < 0) {
                outcome = Failure("BlueZ gave no transfer for " + address);
            } else {
                // The properties that came with the answer hold the first Status.
                if (sd_bus_message_enter_container(sent.message, SD_BUS_TYPE_ARRAY, "{sv}") > 0) {
                    while (sd_bus_message_enter_container(sent.message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
                        const char* key = nullptr;
                        const char* value = nullptr;
                        if (sd_bus_message_read(sent.message, "s", &key) >= 0 &&
                            std::string(key) == "Status" &&
                            sd_bus_message_read(sent.message, "v", "s", &value) >= 0) {
                            initial = value;
                        } else {
                            sd_bus_message_skip(sent.message, "v");
                        }
                        sd_bus_message_exit_container(sent.message);
                    }
                }
                outcome = Follow(bus.bus, address, transferPath, initial, statuses, doneBy);
            }
        }
    }
    BusError ignored;
    sd_bus_call_method(bus.bus, kObexService, kObexPath, "org.bluez.obex.Client1", "RemoveSession",
                       &ignored.error, nullptr, "o", session.c_str());
    return outcome;
}

}  // namespace vnr::obex
