// The OBEX packet parser on any bytes, as a request, a CONNECT response and
// a plain response: a packet taken can be written (it fits 64 KiB) and parses
// back to the same packet (fields, header ids, texts, bytes, numbers); a
// packet refused says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/obex/ObexPacket.h"

namespace {

using namespace vnr::obex;

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_obex_packet: %s\n", what);
    std::abort();
}

void Check(std::string_view bytes, PacketFields fields) {
    std::string problem;
    const std::optional<Packet> packet = ParsePacket(bytes, fields, &problem);
    if (!packet) {
        if (problem.empty()) {
            Fault("a refused packet gives no reason");
        }
        return;
    }
    std::string written;
    if (!EncodePacket(*packet, &written)) {
        Fault("a packet taken cannot be written");
    }
    const std::optional<Packet> again = ParsePacket(written, fields, nullptr);
    if (!again || !(*again == *packet)) {
        Fault("a packet written does not parse back to itself");
    }
    // Only a text's terminator may change the length; the code never changes.
    if (written[0] != bytes[0] || written.size() < kPacketPrefix) {
        Fault("a packet written has another code");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.empty()) {
        return 0;
    }
    Check(bytes, RequestFields(static_cast<std::uint8_t>(bytes[0])));
    Check(bytes, PacketFields::Connect);
    Check(bytes, PacketFields::None);
    return 0;
}
