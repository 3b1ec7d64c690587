/*
 * Checks the datagram channel by which one process asks another to bring a window to the front. A
 * listener binds a Unix socket file named from its process id, SendFrontRequest sends a window
 * number to that file, and TakeRequests returns whatever has queued since. Datagrams wait in the
 * kernel, so several tests listen, send and take in a single process; child processes serve where
 * order across processes or a listener's death matters.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "ChildProcess.h"
#include "TempFolder.h"
#include "platform/framework/SingleCopyChannel.h"

namespace {

using vnr::FrontRequestChannel;
using vnr::FrontRequestResult;

// Sends raw bytes to a socket of a short-pathed folder, as a faulty or
// hostile peer would.
sockaddr_un AddressOf(const std::filesystem::path& socketPath) {
    // Zeroing keeps the path null-terminated, since strncpy copies at most one byte less than the
    // array holds and adds no terminator when it cuts. A longer path would silently name another
    // file, which is why SendRaw checks the length first.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    return address;
}

void SendRaw(const std::filesystem::path& socketPath, const std::string& bytes) {
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    ASSERT_LT(socketPath.string().size(), sizeof(sockaddr_un::sun_path));
    sockaddr_un address = AddressOf(socketPath);
    // A datagram goes out whole or not at all, so the count must equal the size; an empty string
    // makes a real datagram of length zero and returns 0.
    EXPECT_EQ(
        ::sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
        static_cast<ssize_t>(bytes.size()));
    ::close(sock);
}

TEST(FrontRequest, ReachesTheListeningProcessInOrder) {
    TempFolder temp;
    ChildProcess listener([&](ChildProcess::Link& link) {
        FrontRequestChannel channel = FrontRequestChannel::Listen(temp.Path(), ::getpid());
        link.WriteLine(channel.IsOpen() ? "listening" : "failed");
        link.ReadLine();
        // Both requests are already queued when the line "take" arrives, so one call to
        // TakeRequests must return the two in sending order.
        std::string got;
        for (auto window : channel.TakeRequests()) got += std::to_string(window) + ",";
        link.WriteLine(got);
        link.ReadLine();
    });
    ASSERT_EQ(listener.ReadLine(), "listening");
    EXPECT_EQ(vnr::SendFrontRequest(temp.Path(), listener.Pid(), 77), FrontRequestResult::Delivered);
    EXPECT_EQ(vnr::SendFrontRequest(temp.Path(), listener.Pid(), 18446744073709551615ull),
              FrontRequestResult::Delivered);
    listener.WriteLine("take");
    EXPECT_EQ(listener.ReadLine(), "77,18446744073709551615,");
}

TEST(FrontRequest, NothingWaitingYieldsNothingWithoutBlocking) {
    TempFolder temp;
    FrontRequestChannel channel = FrontRequestChannel::Listen(temp.Path(), ::getpid());
    ASSERT_TRUE(channel.IsOpen());
    EXPECT_GE(channel.Descriptor(), 0);
    EXPECT_TRUE(channel.TakeRequests().empty());
}

TEST(FrontRequest, NoListenerWhenNobodyTakesIt) {
    TempFolder temp;
    EXPECT_EQ(vnr::SendFrontRequest(temp.Path(), ::getpid(), 5), FrontRequestResult::NoListener)
        << "never listened";
    EXPECT_EQ(vnr::SendFrontRequest(temp.Path() / "missing", ::getpid(), 5), FrontRequestResult::NoListener);

    ChildProcess listener([&](ChildProcess::Link& link) {
        FrontRequestChannel channel = FrontRequestChannel::Listen(temp.Path(), ::getpid());
        link.WriteLine("listening");
        link.ReadLine();
    });
    ASSERT_EQ(listener.ReadLine(), "listening");
    const pid_t pid = listener.Pid();
    listener.Kill();
    // With the file still present, NoListener below must come from a socket nobody is bound to,
    // not from a missing path as in the first two sends.
    ASSERT_TRUE(std::filesystem::exists(temp.Path() / FrontRequestChannel::FileNameFor(pid)))
        << "a killed process leaves its socket file";
    EXPECT_EQ(vnr::SendFrontRequest(temp.Path(), pid, 5), FrontRequestResult::NoListener);
}

TEST(FrontRequest, ClosingRemovesTheSocketFile) {
    TempFolder temp;
    FrontRequestChannel channel = FrontRequestChannel::Listen(temp.Path(), ::getpid());
    const auto file = temp.Path() / FrontRequestChannel::FileNameFor(::getpid());
    ASSERT_TRUE(std::filesystem::exists(file));
    channel.Close();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(vnr::SendFrontRequest(temp.Path(), ::getpid(), 5), FrontRequestResult::NoListener);
}

TEST(FrontRequest, ListeningReplacesASocketFileLeftBehind) {
    TempFolder temp;
    const auto file = temp.Path() / FrontRequestChannel::FileNameFor(::getpid());
    // What a killed process leaves: the bound file, with nobody behind it.
    const int old = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address = AddressOf(file);
    ASSERT_EQ(::bind(old, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(old);
    ASSERT_TRUE(std::filesystem::exists(file));

    // Binding to a path that exists fails with EADDRINUSE, so Listen can open only if it gets the
    // old file out of the way.
    FrontRequestChannel channel = FrontRequestChannel::Listen(temp.Path(), ::getpid());
    ASSERT_TRUE(channel.IsOpen());
    EXPECT_EQ(vnr::SendFrontRequest(temp.Path(), ::getpid(), 9), FrontRequestResult::Delivered);
    EXPECT_EQ(channel.TakeRequests(), std::vector<std::uint64_t>{9});
}

TEST(FrontRequest, WorksInAFolderTooDeepForASocketAddress) {
    TempFolder temp;
    auto deep = temp.Path();
    // Six names of 40 letters, each with a separator, add 246 characters, more than the 108 bytes
    // Linux gives sun_path, though each name alone is a valid file name.
    for (int i = 0; i < 6; ++i) deep /= std::string(40, 'd');
    std::filesystem::create_directories(deep);
    ASSERT_GT((deep / "front-1.sock").string().size(), sizeof(sockaddr_un::sun_path));
    FrontRequestChannel channel = FrontRequestChannel::Listen(deep, ::getpid());
    ASSERT_TRUE(channel.IsOpen());
    EXPECT_EQ(vnr::SendFrontRequest(deep, ::getpid(), 31), FrontRequestResult::Delivered);
    EXPECT_EQ(channel.TakeRequests(), std::vector<std::uint64_t>{31});
}

TEST(FrontRequest, MalformedDatagramsAreDroppedAndGoodOnesStillServed) {
    TempFolder temp;
    FrontRequestChannel channel = FrontRequestChannel::Listen(temp.Path(), ::getpid());
    ASSERT_TRUE(channel.IsOpen());
    const auto socketPath = temp.Path() / FrontRequestChannel::FileNameFor(::getpid());
    // An accepted request is the word front, one space and a decimal number from 1 to 2^64 - 1,
    // with nothing after it. Twenty nines exceed that maximum.
    const std::vector<std::string> bad = {
        "",
        "front",
        "front ",
        "front 0",
        "front -1",
        "front 12x",
        "front  12",
        "back 12",
        "FRONT 12",
        "front 1 2",
        "front 99999999999999999999",
        "front 12\n",
        std::string(200, '1'),
        "front " + std::string(100, '1'),
    };
    for (const auto& bytes : bad) {
        SCOPED_TRACE(bytes.substr(0, 30));
        EXPECT_FALSE(vnr::ParseFrontRequest(bytes));
        // One at a time: the socket's queue is short.
        SendRaw(socketPath, bytes);
        // The good datagram is queued behind the bad one, so getting exactly 12 back shows that
        // TakeRequests skips a bad entry and reads on. The empty datagram is the subtle case: its
        // receive returns 0, which must not be taken for an end of input.
        SendRaw(socketPath, "front 12");
        EXPECT_EQ(channel.TakeRequests(), std::vector<std::uint64_t>{12});
    }
}

}  // namespace
