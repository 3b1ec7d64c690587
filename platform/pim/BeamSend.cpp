/*
 * Turns one card file and a parsed target into a push over TCP or Bluetooth, and turns the result
 * into a flag and a line of text for the user. SendBeamFile picks the transport by the target's
 * kind, and SendOverTcp reads the file, connects and pushes. Failures come back as a BeamOutcome
 * with sent false.
 */
#include "platform/pim/BeamSend.h"

#include <chrono>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Utf.h"
#include "platform/base/WholeFile.h"
#include "platform/obex/BluetoothPush.h"
#include "platform/obex/ObexPacket.h"
#include "platform/obex/ObexPush.h"

namespace vnr::pim {
namespace {

using obex::Clock;

// Both limits count from the same start, so a connection made after 4 seconds leaves 11 for the
// push, not 15.
constexpr auto kConnectTime = std::chrono::seconds(5);
constexpr auto kSendTime = std::chrono::seconds(15);

BeamOutcome Failed(const std::string& why) {
    return BeamOutcome{false, Utf8ToUtf16(why)};
}

BeamOutcome SendOverTcp(const obex::TcpEndpoint& endpoint, const std::filesystem::path& file) {
    // Taken before the file is read, so reading uses up part of the time too.
    const Clock::time_point start = Clock::now();
    std::string body;
    std::string problem;
    if (!ReadWholeFile(file.string(), body, problem)) {
        return Failed("The card could not be read: " + problem);
    }
    const std::string where = endpoint.Text();
    FileDescriptor socket;
    switch (obex::ConnectTcp(endpoint, start + kConnectTime, &socket)) {
        case obex::ConnectResult::Connected:
            break;
        // The name itself is the trouble here, so the text leaves out the port.
        case obex::ConnectResult::Unknown:
            return Failed("There is no device called " + endpoint.host);
        default:
            return Failed("No device answered at " + where);
    }
    // The body is moved into the object and must not be used after this line.
    const obex::PushObject object{Utf8ToUtf16(file.filename().string()), "text/x-vcard", std::move(body)};
    const obex::PushOutcome outcome =
        obex::PushOverObex(socket.Get(), object, start + kConnectTime, start + kSendTime);
    switch (outcome.status) {
        case obex::PushStatus::Sent:
            return BeamOutcome{true, u"Sent"};
        case obex::PushStatus::NoAnswer:
            return Failed("No device answered at " + where);
        case obex::PushStatus::Refused:
            return Failed(where + " refused the card: " + obex::ResponseName(outcome.response));
        case obex::PushStatus::Lost:
            return Failed("The connection to " + where + " was lost");
        case obex::PushStatus::TimedOut:
            return Failed(where + " stopped answering");
    }
    return Failed("No device answered at " + where);
}

}  // namespace

std::u16string BeamingNotice(const BeamTarget& target) {
    return Utf8ToUtf16("Beaming to " + target.Where() + "...");
}

BeamOutcome SendBeamFile(const BeamTarget& target, const std::filesystem::path& file) {
    switch (target.kind) {
        case BeamTarget::Kind::Obex:
            return SendOverTcp(target.endpoint, file);
        case BeamTarget::Kind::Bluetooth: {
            // Bluetooth gets a single deadline covering the whole push, with no separate limit for
            // connecting.
            const obex::BluetoothOutcome outcome =
                obex::PushOverBluetooth(target.address, file, std::chrono::steady_clock::now() + kSendTime);
            return BeamOutcome{outcome.sent,
                               Utf8ToUtf16(outcome.sent ? std::string("Sent") : outcome.problem)};
        }
        case BeamTarget::Kind::Folder:
            break;
    }
    return Failed("A folder is not a device to send to");
}

}  // namespace vnr::pim
