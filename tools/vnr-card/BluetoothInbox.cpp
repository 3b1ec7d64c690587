/*
 * Receives vCards pushed over Bluetooth by acting as an agent for BlueZ's OBEX service on the user
 * bus. ReceiveOverBluetooth exports the agent object, registers it and then runs the bus loop,
 * from which the callbacks are called. OnAuthorizePush lets a push in and records it as an
 * Incoming; OnTransferChanged later finds that record by its transfer path, hands the card to take
 * and deletes the staged file. The callbacks share one Agent, passed as userdata, and its taken
 * and released flags tell the loop when to stop.
 */
#include "tools/vnr-card/BluetoothInbox.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <vector>

#include "platform/base/PrivateFolder.h"
#include "platform/base/TerminalText.h"
#include "platform/base/Utf.h"
#include "platform/base/WholeFile.h"
#include "platform/obex/BluetoothPush.h"
#include "platform/obex/ObexPacket.h"
#include "platform/obex/SdBus.h"

namespace vnr::cardtool {
namespace {

using obex::Bus;
using obex::BusError;
using obex::BusMessage;
using obex::BusSlot;

constexpr const char* kAgentPath = "/org/velnora/obex/agent";
constexpr const char* kAgentInterface = "org.bluez.obex.Agent1";
constexpr const char* kAgentManager = "org.bluez.obex.AgentManager1";
// 1048576 bytes, applied twice: to the size announced in OnAuthorizePush and to what is really
// read in OnTransferChanged.
constexpr std::uint64_t kMaxCardBytes = 1024 * 1024;

// A push let in, until its transfer ends.
struct Incoming {
    // The transfer's object path on the bus, compared with the path of later PropertiesChanged
    // signals.
    std::string transfer;
    std::filesystem::path file;
    std::u16string name;
    std::string type;
    std::string from;
};

// State shared by the callbacks. It lives on the stack of ReceiveOverBluetooth; bus and take are
// borrowed and must outlast the loop.
struct Agent {
    sd_bus* bus = nullptr;
    std::filesystem::path staging;
    const TakeReceived* take = nullptr;
    std::vector<Incoming> incoming;
    // Counts the pushes let in and goes into the staging file names, so that two pushes in one run
    // get different files.
    unsigned files = 0;
    // Set once take has accepted a card, and not cleared again; with once it ends the loop.
    bool taken = false;
    bool released = false;
};

// Reads the string (s or o) or number (t) properties asked for from an a{sv}.
void ReadProperties(sd_bus_message* message, std::string* name, std::string* type, std::uint64_t* size,
                    std::string* session, std::string* destination) {
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) {
        return;
    }
    // Each entry entered here must be read to its end and left again before the next can be
    // entered. The pointers that sd-bus gives for strings belong to the message, so the values are
    // copied out at once.
    while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* key = nullptr;
        const char* text = nullptr;
        std::uint64_t number = 0;
        sd_bus_message_read(message, "s", &key);
        const std::string k = key != nullptr ? key : "";
        if (k == "Name" && name != nullptr && sd_bus_message_read(message, "v", "s", &text) >= 0) {
            *name = text;
        } else if (k == "Type" && type != nullptr && sd_bus_message_read(message, "v", "s", &text) >= 0) {
            *type = text;
        } else if (k == "Size" && size != nullptr && sd_bus_message_read(message, "v", "t", &number) >= 0) {
            *size = number;
        } else if (k == "Session" && session != nullptr &&
                   sd_bus_message_read(message, "v", "o", &text) >= 0) {
            *session = text;
        } else if (k == "Destination" && destination != nullptr &&
                   sd_bus_message_read(message, "v", "s", &text) >= 0) {
            *destination = text;
        } else {
            // Also reached by a wanted key whose variant holds another type than expected. Without
            // the skip, leaving the entry would fail on unread data and the walk would lose its
            // place.
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
}

// The reply belongs to the caller's BusMessage, which must live as long as ReadProperties works on
// it. The error text is dropped: callers just learn that the properties are not to be had.
bool GetAll(sd_bus* bus, const std::string& path, const char* interface, BusMessage* reply) {
    BusError error;
    return sd_bus_call_method(bus, obex::kObexService, path.c_str(), "org.freedesktop.DBus.Properties",
                              "GetAll", &error.error, &reply->message, "s", interface) >= 0;
}

// The device a transfer comes from, as its session names it.
std::string PeerOf(sd_bus* bus, const std::string& session) {
    BusMessage reply;
    std::string destination;
    if (!session.empty() && GetAll(bus, session, "org.bluez.obex.Session1", &reply)) {
        ReadProperties(reply.message, nullptr, nullptr, nullptr, nullptr, &destination);
    }
    // "Bluetooth" stands in when there is no session, when the call fails or when the session has
    // no Destination.
    return destination.empty() ? std::string("Bluetooth") : destination;
}

// Answers with the path BlueZ shall write to, or with an error that rejects the push. The record
// is added before the reply goes out, so that the transfer's end finds it.
int OnAuthorizePush(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    Agent& agent = *static_cast<Agent*>(userdata);
    const char* transfer = nullptr;
    if (sd_bus_message_read(message, "o", &transfer) < 0) {
        return sd_bus_error_set(error, "org.bluez.obex.Error.Rejected", "no transfer given");
    }
    BusMessage properties;
    std::string name;
    std::string type;
    std::string session;
    std::uint64_t size = 0;
    if (GetAll(agent.bus, transfer, obex::kTransferInterface, &properties)) {
        ReadProperties(properties.message, &name, &type, &size, &session, nullptr);
    }
    // A transfer without a Size leaves size at 0 and passes this test; the limit on the read in
    // OnTransferChanged then decides. An announced 1048577 is rejected here.
    if (!obex::IsVCardObject(Utf8ToUtf16(name), type) || size > kMaxCardBytes) {
        return sd_bus_error_set(error, "org.bluez.obex.Error.Rejected",
                                "only vCards of at most 1 MiB are taken");
    }
    if (!MakePrivateFolders(agent.staging)) {
        return sd_bus_error_set(error, "org.bluez.obex.Error.Rejected", "the card cannot be kept here");
    }
    // Process 4711 stages its first push as "4711-0.part" and the next as "4711-1.part". The name
    // sent by the other device is kept for take and plays no part in the path.
    Incoming incoming{
        transfer,
        agent.staging / (std::to_string(::getpid()) + "-" + std::to_string(agent.files++) + ".part"),
        Utf8ToUtf16(name), type, PeerOf(agent.bus, session)};
    std::error_code ignored;
    // Process numbers come round again, so an earlier run may have left a file of this name.
    std::filesystem::remove(incoming.file, ignored);
    // Copied before the move below, which may leave incoming.file empty.
    const std::string file = incoming.file.string();
    agent.incoming.push_back(std::move(incoming));
    return sd_bus_reply_method_return(message, "s", file.c_str());
}

int OnRelease(sd_bus_message* message, void* userdata, sd_bus_error*) {
    // The loop sees the flag after this callback returns; the reply is still sent from here.
    static_cast<Agent*>(userdata)->released = true;
    return sd_bus_reply_method_return(message, "");
}

// The push last let in is called off before BlueZ had the answer: what it
// may have staged goes now, not when the receiver ends.
int OnCancel(sd_bus_message* message, void* userdata, sd_bus_error*) {
    Agent& agent = *static_cast<Agent*>(userdata);
    if (!agent.incoming.empty()) {
        std::error_code ignored;
        std::filesystem::remove(agent.incoming.back().file, ignored);
        agent.incoming.pop_back();
    }
    return sd_bus_reply_method_return(message, "");
}

// A transfer let in has ended: a complete one is taken whole.
int OnTransferChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    Agent& agent = *static_cast<Agent*>(userdata);
    const char* path = sd_bus_message_get_path(message);
    const std::string status = obex::TransferStatusIn(message);
    // The match covers the properties of all objects of the service, so signals about other things
    // and in-between states such as "active" arrive here too and are passed over.
    if (path == nullptr || (status != "complete" && status != "error")) {
        return 0;
    }
    for (auto it = agent.incoming.begin(); it != agent.incoming.end(); ++it) {
        if (it->transfer != path) {
            continue;
        }
        // The size BlueZ was told at the start may be missing or wrong: no
        // more than a card's worth of what it wrote is read.
        std::string body;
        std::string problem;
        if (status == "complete") {
            if (!ReadWholeFile(it->file.string(), body, problem, kMaxCardBytes)) {
                std::cerr << "vnr-card: refused " << ForStream(stderr, Utf16ToUtf8(it->name)) << " from "
                          << it->from << ": not a card of at most 1 MiB\n";
            } else if ((*agent.take)({it->name, it->type, body}, it->from) == obex::kSuccess) {
                agent.taken = true;
            }
        }
        std::error_code ignored;
        std::filesystem::remove(it->file, ignored);
        // erase makes it invalid, so the loop must end right after.
        agent.incoming.erase(it);
        break;
    }
    return 0;
}

// The signatures must agree with the handlers: OnAuthorizePush reads an "o" and replies with an
// "s", the other two reply with nothing. sd-bus keeps pointing at the table, so it has to outlive
// the slot.
const sd_bus_vtable kAgentVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Release", "", "", OnRelease, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AuthorizePush", "o", "s", OnAuthorizePush, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Cancel", "", "", OnCancel, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

bool ReceiveOverBluetooth(bool once, const std::filesystem::path& staging, const TakeReceived& take) {
    Bus bus;
    if (sd_bus_open_user(&bus.bus) < 0 || !obex::ServiceAnswers(bus.bus, obex::kObexService)) {
        std::cerr << "vnr-card: " << obex::kBluetoothNotAvailable << "\n";
        return false;
    }
    Agent agent;
    agent.bus = bus.bus;
    agent.staging = staging;
    agent.take = &take;
    // Declared after agent, the slots are destroyed before it; their callbacks hold its address.
    BusSlot object;
    BusSlot match;
    // The object and the match come before RegisterAgent, since BlueZ may call the agent as soon
    // as it is registered.
    if (sd_bus_add_object_vtable(bus.bus, &object.slot, kAgentPath, kAgentInterface, kAgentVtable, &agent) <
            0 ||
        sd_bus_match_signal(bus.bus, &match.slot, obex::kObexService, nullptr,
                            "org.freedesktop.DBus.Properties", "PropertiesChanged", OnTransferChanged,
                            &agent) < 0) {
        std::cerr << "vnr-card: the agent could not be set up on the bus\n";
        return false;
    }
    BusError error;
    if (sd_bus_call_method(bus.bus, obex::kObexService, obex::kObexPath, kAgentManager, "RegisterAgent",
                           &error.error, nullptr, "o", kAgentPath) < 0) {
        std::cerr << "vnr-card: BlueZ did not take the agent: " << error.Message() << "\n";
        return false;
    }
    std::cerr << "vnr-card: receiving cards over Bluetooth" << std::endl;
    while (!(once && agent.taken) && !agent.released) {
        // A positive result means there may be more waiting, so the queue is emptied before the
        // loop sleeps. A negative one means the connection is of no more use.
        const int processed = sd_bus_process(bus.bus, nullptr);
        if (processed < 0) {
            break;
        }
        if (processed > 0) {
            continue;
        }
        // A second at most between looks at whether BlueZ is still there.
        if (sd_bus_wait(bus.bus, 1000000) == 0 && !obex::ServiceAnswers(bus.bus, obex::kObexService)) {
            std::cerr << "vnr-card: BlueZ's OBEX service has gone\n";
            break;
        }
    }
    // The service may have gone or released the agent already, so a failure here changes nothing.
    BusError ignored;
    sd_bus_call_method(bus.bus, obex::kObexService, obex::kObexPath, kAgentManager, "UnregisterAgent",
                       &ignored.error, nullptr, "o", kAgentPath);
    // What is left are pushes let in whose transfers had not ended when the loop stopped.
    for (const Incoming& left : agent.incoming) {
        std::error_code removeError;
        std::filesystem::remove(left.file, removeError);
    }
    // With once, success means that a card was taken; stopping earlier because the service went
    // away gives false.
    return once ? agent.taken : true;
}

}  // namespace vnr::cardtool
