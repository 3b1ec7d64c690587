/*
 * Takes cards pushed over OBEX, by TCP or by Bluetooth, keeps each as a file in the device's inbox
 * and imports it at once when asked. RunReceive parses the words, builds one Receiver and gives it
 * to the chosen transport. Over TCP, an accept loop hands each connection to Connections, which
 * serves it on its own thread. Both transports deliver through Receiver::Take, whose mutex lets
 * one card through at a time. The threads refer to the Receiver, so the accept loop waits for them
 * before it returns.
 */
#include "tools/vnr-card/CardReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/CommandLine.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/TerminalText.h"
#include "platform/base/Utf.h"
#include "platform/obex/ObexPacket.h"
#include "platform/obex/ObexSession.h"
#include "platform/obex/TcpEndpoint.h"
#include "tools/vnr-card/BluetoothInbox.h"
#include "tools/vnr-card/CardInbox.h"

namespace vnr::cardtool {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Peers served at once; one more waits for a place.
constexpr int kMaxConnections = 64;

// What the inbox holds at most before peers are told it is full, so that no
// peer fills the disk. VNR_CARD_INBOX_LIMIT=FILES:BYTES sets other figures
// (the tests use small ones).
struct InboxLimit {
    std::uintmax_t files = 10000;
    std::uintmax_t bytes = std::uintmax_t{256} * 1024 * 1024;
};

InboxLimit InboxLimitFromEnvironment() {
    InboxLimit limit;
    const char* text = std::getenv("VNR_CARD_INBOX_LIMIT");
    unsigned long long files = 0;
    unsigned long long bytes = 0;
    char end = 0;
    // The final %c catches anything after the second number. "20:4096" converts two items and is
    // used; "20:4096k" converts three and "20" just one, so both leave the defaults in place.
    if (text != nullptr && std::sscanf(text, "%llu:%llu%c", &files, &bytes, &end) == 2) {
        limit.files = files;
        limit.bytes = bytes;
    }
    return limit;
}

// Whether one more card of `size` bytes goes beyond what the inbox may hold.
bool InboxFull(const std::filesystem::path& inbox, const InboxLimit& limit, std::uintmax_t size) {
    std::uintmax_t files = 0;
    std::uintmax_t bytes = 0;
    std::error_code error;
    // The inbox is counted afresh for each card, so files moved out make room straight away. A
    // folder that cannot be opened counts as empty, which leaves it to the write in Take to
    // succeed or report the failure.
    for (std::filesystem::directory_iterator it(inbox, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            ++files;
            const std::uintmax_t fileSize = it->file_size(sizeError);
            // On an error file_size returns the largest uintmax_t, which would make the sum wrap.
            // A file that vanishes between the two calls therefore adds no bytes, though it still
            // counts as a file.
            bytes += sizeError ? 0 : fileSize;
        }
    }
    // Reaching a limit exactly is allowed: with the default of 10000 files, a card is taken while
    // 9999 are there and refused once there are 10000.
    return files + 1 > limit.files || bytes + size > limit.bytes;
}

int Usage(const std::string& problem) {
    std::cerr << "vnr-card: " << problem
              << "\nusage: vnr-card [--device DIR] receive [--listen HOST:PORT | --bluetooth] [--once] "
                 "[--import]\n";
    return kUsage;
}

struct ReceiveOptions {
    // Without --listen the socket is bound to the loopback address, so just programs on the same
    // machine can connect.
    obex::TcpEndpoint listen{"127.0.0.1", obex::kObexTcpPort};
    bool once = false;
    bool import = false;
    bool bluetooth = false;
};

// The problem pointer must not be null: it is written through without a check, and RunReceive
// prints the text whenever no options come back.
std::optional<ReceiveOptions> ParseReceive(const std::vector<std::string>& words, std::string* problem) {
    ParsedOptions parsed;
    if (!ParseOptions(words, {{"--listen", OptionValue::Required}, {"--once"}, {"--import"}, {"--bluetooth"}},
                      ArgumentsEnd::AtLastWord, parsed, *problem)) {
        return std::nullopt;
    }
    if (!parsed.arguments.empty()) {
        *problem = "receive takes no " + parsed.arguments.front();
        return std::nullopt;
    }
    ReceiveOptions options;
    options.once = parsed.Has("--once");
    options.import = parsed.Has("--import");
    options.bluetooth = parsed.Has("--bluetooth");
    if (const std::optional<std::string> listen = parsed.Value("--listen")) {
        if (options.bluetooth) {
            *problem = "give --listen or --bluetooth, not both";
            return std::nullopt;
        }
        const std::optional<obex::TcpEndpoint> endpoint = obex::ParseTcpEndpoint(*listen);
        if (!endpoint) {
            *problem = "--listen takes HOST:PORT, not " + *listen;
            return std::nullopt;
        }
        options.listen = *endpoint;
    }
    return options;
}

std::string PeerText(const sockaddr_storage& peer) {
    // Sized for the longest IPv6 text, which leaves room for IPv4 too. The "?" stays when the
    // address is of neither family.
    char text[INET6_ADDRSTRLEN] = "?";
    if (peer.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    }
    return text;
}

// What every connection shares: the inbox, the import, the printing.
class Receiver {
public:
    Receiver(const ReceiveOptions& options, std::filesystem::path inbox, const ImportReceived& import)
        : m_options(options), m_inbox(std::move(inbox)), m_import(import) {}

    // Keeps one whole card, says so, imports it when asked; the answer the
    // peer gets.
    std::uint8_t Take(const obex::ReceivedObject& object, const std::string& from) {
        // Held from the count to the end of the import. Two connections counting at once could
        // otherwise both claim the last free place, and their imports and printed lines could
        // overlap. A slow import therefore keeps the other peers waiting for their answer.
        std::lock_guard lock(m_mutex);
        if (InboxFull(m_inbox, m_limit, object.body.size())) {
            std::cerr << "vnr-card: " << m_inbox.string() << " is full: a card from " << from
                      << " is refused\n";
            return obex::kDatabaseFull;
        }
        const std::string name = KeepInInbox(m_inbox, object.name, object.body);
        if (name.empty()) {
            std::cerr << "vnr-card: a card from " << from << " could not be written into " << m_inbox.string()
                      << "\n";
            return obex::kInternalError;
        }
        std::cout << "received " << ForStream(stdout, name) << " from " << from << " (" << object.body.size()
                  << " bytes)" << std::endl;
        // The file is already in the inbox, so a failed import does not change the peer's answer.
        // It is remembered and shows up in the exit code instead.
        if (m_options.import && m_import(m_inbox / name) != kDone) {
            m_importFailed = true;
        }
        // Refused and unwritten cards have returned above, so they do not satisfy --once;
        // listening goes on until a card has been kept.
        m_received = true;
        return obex::kSuccess;
    }

    bool Received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    bool ImportFailed() const {
        std::lock_guard lock(m_mutex);
        return m_importFailed;
    }
    const std::filesystem::path& Inbox() const { return m_inbox; }

private:
    // This and m_import are references, so the options and the import function must outlive the
    // Receiver.
    const ReceiveOptions& m_options;
    std::filesystem::path m_inbox;
    const ImportReceived& m_import;
    const InboxLimit m_limit = InboxLimitFromEnvironment();
    mutable std::mutex m_mutex;
    bool m_received = false;
    bool m_importFailed = false;
};

// The connections being served, counted so that the end waits for them.
class Connections {
public:
    void Start(FileDescriptor socket, std::string from, Receiver& receiver) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_active < kMaxConnections; });
            // Counted before the thread exists. If the thread counted itself, WaitForAll could run
            // first, see zero and let the Receiver go while a connection still needs it.
            ++m_active;
        }
        // The thread owns the socket and the peer's text, but it only borrows this object and the
        // Receiver. Since it is detached, WaitForAll is what keeps both alive long enough.
        std::thread([this, socket = std::move(socket), from = std::move(from), &receiver]() mutable {
            const obex::SessionLimits limits;
            obex::ServeObexSession(socket.Get(), limits, [&](const obex::ReceivedObject& object) {
                return receiver.Take(object, from);
            });
            // Closed before the place is given up, so a waiting connection does not start while
            // this socket is still open.
            socket.Reset();
            std::lock_guard lock(m_mutex);
            --m_active;
            // Notified with the lock still held: once WaitForAll sees zero its caller may destroy
            // the condition variable, which a notification after unlocking could still touch.
            m_changed.notify_all();
        }).detach();
    }

    void WaitForAll() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_active == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_active = 0;
};

int ReceiveOverTcp(const ReceiveOptions& options, Receiver& receiver) {
    std::string problem;
    std::uint16_t port = 0;
    FileDescriptor listener = obex::ListenTcp(options.listen, &port, &problem);
    if (!listener.IsOpen()) {
        std::cerr << "vnr-card: " << problem << "\n";
        return kFailed;
    }
    obex::TcpEndpoint bound = options.listen;
    bound.port = port;
    std::cerr << "vnr-card: receiving cards on " << bound.Text() << " into " << receiver.Inbox().string()
              << std::endl;
    Connections connections;
    // Without --once this loop has no end of its own. With it, the test sees a kept card after the
    // current poll, which waits at most 200 milliseconds, or after the connection being accepted
    // is handed over.
    while (!(options.once && receiver.Received())) {
        pollfd ready{listener.Get(), POLLIN, 0};
        // Woken now and then to see whether --once has its card.
        if (::poll(&ready, 1, 200) <= 0) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        FileDescriptor socket(
            ::accept4(listener.Get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC));
        if (!socket.IsOpen()) {
            // A peer can be gone again before it is accepted; that ends just this attempt, not the
            // listening.
            continue;
        }
        connections.Start(std::move(socket), PeerText(peer), receiver);
    }
    // Closed first so that nobody new connects during the wait. Connections already accepted are
    // served to their end, even with --once, and an import that fails in one of them still counts
    // below.
    listener.Reset();
    connections.WaitForAll();
    return receiver.ImportFailed() ? kFailed : kDone;
}

}  // namespace

int RunReceive(const std::vector<std::string>& words, const std::filesystem::path& deviceFolder,
               const ImportReceived& import) {
    std::string problem;
    const std::optional<ReceiveOptions> options = ParseReceive(words, &problem);
    if (!options) {
        return Usage(problem);
    }
    Receiver receiver(*options, InboxFolder(deviceFolder), import);
    if (options->bluetooth) {
        // BlueZ writes each push it is let into a file of its own here.
        const bool served =
            ReceiveOverBluetooth(options->once, deviceFolder / "bluetooth-incoming",
                                 [&](const obex::ReceivedObject& object, const std::string& from) {
                                     return receiver.Take(object, from);
                                 });
        // A transport that failed gives exit code 1 whatever was imported; otherwise the imports
        // decide, as they do over TCP.
        return !served ? kFailed : receiver.ImportFailed() ? kFailed : kDone;
    }
    return ReceiveOverTcp(*options, receiver);
}

}  // namespace vnr::cardtool
