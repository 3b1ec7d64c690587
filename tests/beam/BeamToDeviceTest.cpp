// The beam to another device: a second device on this machine takes the
// card; peers that refuse, stay silent or leave mid-card fail the send with
// the card kept; Debian's obex_tcp takes the card byte for byte; where the
// beam goes is settled from the option, the variable and the device's
// setting in that order.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <thread>

#include "DeviceRun.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/Utf.h"
#include "platform/obex/ObexPacket.h"
#include "platform/obex/PacketLink.h"
#include "platform/obex/TcpEndpoint.h"
#include "platform/pim/BeamTarget.h"
#include "platform/registry/Registry.h"
#include "tests/beam/BeamCard.h"
#include "tests/beam/FullCard.h"
#include "tests/pim/TestFolder.h"
#include "tools/vnr-card/CardValues.h"

namespace beamtest {
namespace {

using vnr::FileDescriptor;

// The key under which device A holds the card. The importing device picks its own key, so there
// the card has to be looked up by name.
constexpr const char16_t* kCardKey = u"Software\\VNR\\J\u00FCrgen";

// A device folder with the full card of the tests in it.
fs::path DeviceWithCard(const fs::path& folder, const char* name) {
    const fs::path device = folder / name;
    // This switches the registry of the whole test process, and it stays switched after the
    // return. Registry calls that follow reach this device until the next UseFolder.
    vnr::registry::UseFolder(device);
    WriteCard(kCardKey, FullCard());
    return device;
}

// The card's file as a beam to a folder writes it.
std::string BeamedBytes(const fs::path& device) {
    // The folder lies beside the device, not in it, so this extra beam leaves nothing in the
    // device's infrared folder, which the tests count.
    const fs::path folder = device.parent_path() / "as-a-folder-gets-it";
    const ProgramRun run = BeamWithProgram(device, {"--beam-to", folder.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<fs::path> files = FilesIn(folder);
    // A function that returns a value cannot use ASSERT, so a wrong count is recorded here and the
    // line below guards against an empty list.
    EXPECT_EQ(files.size(), 1U);
    return files.empty() ? std::string() : ReadBytes(files[0]);
}

// Takes one card all the way: A's program sends it to a receiver working for B, which stores the
// file and imports it. Both ends are then compared, the file with what a beam to a folder writes,
// and the registry values with those A started from.
TEST(BeamToDevice, TwoDevicesOnThisMachineTheSecondImportsTheFirstsCard) {
    vnr::test::TestFolder folder;
    const fs::path a = DeviceWithCard(folder.Path(), "a");
    // Read while A is still the folder in use. After the switch to B below, the same call would
    // look in B's registry.
    const vnr::cardtool::CardValues sent = vnr::cardtool::ReadCardValues(kCardKey);
    const fs::path b = folder.Path() / "b";
    // With --once the receiver ends by itself after a card, which the Wait below relies on. A port
    // of 0 means that it never came to listen.
    Receiver receiver(b, {"--once", "--import"}, folder.Path() / "receiver");
    ASSERT_NE(receiver.Port(), 0) << receiver.Process().Err();

    const ProgramRun run =
        BeamWithProgram(a, {"--beam-to", "obex://127.0.0.1:" + std::to_string(receiver.Port())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.notices, std::vector<std::string>{"Sent"});
    ASSERT_EQ(receiver.Process().Wait(std::chrono::seconds(30)), 0) << receiver.Process().Err();
    EXPECT_NE(receiver.Process().Out().find("received "), std::string::npos);
    // The unsent folder is where a failed send leaves the card, so it must be empty after a good
    // one.
    EXPECT_TRUE(FilesIn(a / "infrared" / "unsent").empty());

    const std::vector<fs::path> inbox = FilesIn(b / "inbox");
    ASSERT_EQ(inbox.size(), 1U);
    EXPECT_EQ(ReadBytes(inbox[0]), BeamedBytes(a));
    // The import undoes what the beam's 2.1 text composed: B's card holds
    // A's 24 values.
    vnr::registry::UseFolder(b);
    const std::optional<CString> key = vnr::cardtool::FindCardKey(u"Dr. J\u00FCrgen K. M\u00FCller; Sohn Jr.");
    ASSERT_TRUE(key);
    const vnr::cardtool::CardValues received = vnr::cardtool::ReadCardValues(*key);
    for (const char16_t* value : ValueNames()) {
        // Compared as UTF-8 so that a failure prints readable text, with the value's name beside
        // it.
        EXPECT_EQ(vnr::Utf16ToUtf8(received[value]), vnr::Utf16ToUtf8(sent[value])) << vnr::Utf16ToUtf8(value);
    }
}

// A listening socket on a free port of 127.0.0.1 that no one accepts on:
// connections complete and then hear nothing.
FileDescriptor SilentListener(std::uint16_t* port) {
    std::string problem;
    // Port 0 lets the system choose a free one, which comes back through port. Tests running side
    // by side therefore do not compete for a fixed number.
    FileDescriptor listener = vnr::obex::ListenTcp({"127.0.0.1", 0}, port, &problem);
    EXPECT_TRUE(listener.IsOpen()) << problem;
    return listener;
}

// A free port that nothing listens on: connections are refused.
std::uint16_t ClosedPort() {
    std::uint16_t port = 0;
    // The returned listener is not kept, so it closes at the end of this statement. What remains
    // is a port number that was free a moment ago.
    SilentListener(&port);
    return port;
}

// A peer that answers CONNECT and closes the connection at the first PUT.
struct LeavingPeer {
    FileDescriptor listener;
    std::uint16_t port = 0;
    std::thread thread;

    LeavingPeer() {
        // Listening starts before the thread does, so port is set and connections are taken as
        // soon as the constructor returns.
        listener = SilentListener(&port);
        thread = std::thread([this] {
            // Exactly one connection is served, and accept has no time limit. A test that makes
            // this peer has to connect to it, or the join in the destructor waits for good.
            FileDescriptor connection(::accept(listener.Get(), nullptr, nullptr));
            vnr::obex::PacketLink link(connection.Get());
            std::string bytes;
            const auto deadline = vnr::obex::Clock::now() + std::chrono::seconds(20);
            if (link.Receive(&bytes, vnr::obex::kMaxPacketLength, deadline) != vnr::obex::LinkResult::Ok) {
                return;
            }
            // A success answer to CONNECT, needed so that the sender goes on to the card. 255 is
            // the smallest packet length OBEX allows, so a longer card has to be split and its
            // first PUT is not the whole of it.
            vnr::obex::Packet response;
            response.code = vnr::obex::kSuccess;
            response.fields = vnr::obex::PacketFields::Connect;
            response.maxPacketLength = 255;
            vnr::obex::EncodePacket(response, &bytes);
            link.Send(bytes, deadline);
            // Takes the first PUT and answers nothing. The lambda then ends and connection closes,
            // which the sender meets while it waits for a reply.
            link.Receive(&bytes, vnr::obex::kMaxPacketLength, deadline);
        });
    }
    // The thread uses the members of this object, so it has to end before they are destroyed.
    ~LeavingPeer() { thread.join(); }
};

// A peer that refuses every card: our receiver, told to take only images.
TEST(BeamToDevice, APeerThatRefusesFallsSilentOrLeavesFailsTheSendAndTheCardWaitsInUnsent) {
    // Runs one card against three peers that fail in different ways. The outcome is the same each
    // time except for the notice: the program ends normally, and the card waits in unsent with the
    // bytes a folder would have got.
    vnr::test::TestFolder folder;
    const fs::path device = DeviceWithCard(folder.Path(), "a");
    const std::string expected = BeamedBytes(device);

    const std::uint16_t closed = ClosedPort();
    std::uint16_t silentPort = 0;
    // Kept in a variable for the whole test. Dropped like the listener in ClosedPort, it would
    // turn this case into a refused connection.
    const FileDescriptor silent = SilentListener(&silentPort);
    LeavingPeer leaving;
    struct Case {
        const char* behaviour;
        std::uint16_t port;
        std::string notice;
    };
    const Case cases[] = {
        {"a port that refuses the connection", closed,
         "No device answered at 127.0.0.1:" + std::to_string(closed)},
        {"a peer that never answers", silentPort,
         "No device answered at 127.0.0.1:" + std::to_string(silentPort)},
        {"a peer that closes in the middle of the card", leaving.port,
         "The connection to 127.0.0.1:" + std::to_string(leaving.port) + " was lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Clears what the case before left, so that the single file found below must come from
        // this send.
        fs::remove_all(device / "infrared");
        const ProgramRun run =
            BeamWithProgram(device, {"--beam-to", "obex://127.0.0.1:" + std::to_string(c.port)});
        // A failed send is no failure of the program: it still exits with 0, and only the notice
        // tells of it.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // A refused connection and a silent peer give the same words, "No device answered". The
        // peer that had answered CONNECT gives "was lost" instead.
        EXPECT_EQ(run.notices, std::vector<std::string>{c.notice});
        const std::vector<fs::path> unsent = FilesIn(device / "infrared" / "unsent");
        ASSERT_EQ(unsent.size(), 1U);
        EXPECT_EQ(ReadBytes(unsent[0]), expected);
        EXPECT_TRUE(FilesIn(device / "infrared").empty()) << "only the unsent folder holds the card";
    }
}

TEST(BeamToDevice, ARefusalIsNamedInTheNotice) {
    vnr::test::TestFolder folder;
    const fs::path a = DeviceWithCard(folder.Path(), "a");
    // Our receiver refuses a card its inbox cannot take: the inbox is a file.
    const fs::path b = folder.Path() / "b";
    fs::create_directories(b);
    // With a plain file of that name in the way, no folder "inbox" can be made. The receiver still
    // starts and answers, but cannot store the card.
    std::ofstream(b / "inbox") << "not a folder";
    Receiver receiver(b, {}, folder.Path() / "receiver");
    ASSERT_NE(receiver.Port(), 0) << receiver.Process().Err();
    const std::string where = "127.0.0.1:" + std::to_string(receiver.Port());
    const ProgramRun run = BeamWithProgram(a, {"--beam-to", "obex://" + where});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The notice carries the peer's own OBEX answer in words, so a refusal can be told from a lost
    // connection.
    EXPECT_EQ(run.notices, std::vector<std::string>{where + " refused the card: Internal Server Error"});
    EXPECT_EQ(FilesIn(a / "infrared" / "unsent").size(), 1U);
}

// Checks the sender against a server that shares none of this program's code, so a mistake made
// alike in our sender and our receiver would show here.
TEST(BeamToDevice, DebiansObexTcpServerTakesTheCardByteForByte) {
    vnr::test::TestFolder folder;
    const fs::path device = DeviceWithCard(folder.Path(), "a");
    const std::string expected = BeamedBytes(device);
    const fs::path server = folder.Path() / "server";
    fs::create_directories(server);
    // The target names no port, so the send succeeds only if the program falls back to 650, where
    // obex_tcp listens. The loop waits up to 200 times 0.05 s, about 10 s, for that port to open.
    // The log goes one folder up, because every file in the server's folder is counted as
    // received. "|| true" keeps the server's exit status from becoming the script's.
    const std::optional<vnrtest::Ran> ran = RunInOwnNetwork(
        "cd '" + server.string() + "'\n" +
            "obex_tcp > ../obex_tcp.log 2>&1 &\n"
            "server=$!\n"
            // Port 650 (028A) listening (0A).
            "for i in $(seq 200); do grep -q ':028A 0\\+:0000 0A' /proc/net/tcp /proc/net/tcp6 && break; "
            "sleep 0.05; done\n"
            "printf 'toolbar ID_CARD_BEAM\\ndump\\n' | env -u VELNORA_BEAM_TO -u VELNORA_IR '" VNR_PROGRAM
            "' --device '" +
            device.string() +
            "' --beam-to obex://127.0.0.1 --headless\n"
            // It ends by itself after one object.
            "wait $server || true\n",
        folder.Path());
    // Without a network of its own the script did not run, which says nothing about the beam, so
    // the test is skipped and not failed.
    if (!ran) {
        GTEST_SKIP() << "this machine does not let the test have a network of its own (unshare -n)";
    }
    EXPECT_EQ(ran->exitCode, 0) << ran->err;
    EXPECT_NE(ran->out.find("\"notice\": \"Sent\""), std::string::npos) << ran->out;
    const std::vector<fs::path> received = FilesIn(server);
    ASSERT_EQ(received.size(), 1U) << ReadBytes(folder.Path() / "obex_tcp.log");
    // obex_tcp names the file with one byte per UTF-16 unit of the Name it got.
    EXPECT_EQ(received[0].filename().string(), "Dr. J\xFCrgen K. M\xFCller; Sohn Jr..vcf");
    EXPECT_EQ(ReadBytes(received[0]), expected);
}

// Each source names a different folder, so the folder in which the card turns up tells which
// source won. The cases add one source at a time and end with all four set, where only "option"
// may hold the card.
TEST(BeamToDevice, TheOptionTheVariableAndTheDevicesSettingAreTakenInThatOrder) {
    struct Case {
        const char* behaviour;
        const char* option;    // --beam-to, a folder under the test's
        const char* variable;  // VELNORA_BEAM_TO
        const char* setting;   // the device's Target
        const char* ir;        // VELNORA_IR
        const char* arrives;
    };
    const Case cases[] = {
        {"the device's outbox when nothing is set", nullptr, nullptr, nullptr, nullptr, "a/infrared"},
        {"the outbox variable last", nullptr, nullptr, nullptr, "ir", "ir"},
        {"the device's setting before the outbox", nullptr, nullptr, "setting", "ir", "setting"},
        {"the variable before the setting", nullptr, "variable", "setting", nullptr, "variable"},
        {"the option before everything", "option", "variable", "setting", "ir", "option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A new folder for each case, because a Target written to the registry or a card from one
        // case would otherwise count in the next.
        vnr::test::TestFolder folder;
        const fs::path device = DeviceWithCard(folder.Path(), "a");
        if (c.setting != nullptr) {
            HKEY key = nullptr;
            // DeviceWithCard has left this device in use, so the setting lands in the registry
            // that the program is then started on.
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, vnr::pim::kBeamSettingKey, 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            const std::u16string value = vnr::Utf8ToUtf16((folder.Path() / c.setting).string());
            // The size is in bytes and includes the ending NUL, as REG_SZ asks: a path of 10 units
            // is stored as (10 + 1) * 2 = 22 bytes.
            ASSERT_EQ(RegSetValueExW(key, vnr::pim::kBeamSettingValue, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        std::vector<std::string> options;
        if (c.option != nullptr) {
            options = {"--beam-to", (folder.Path() / c.option).string()};
        }
        std::vector<std::string> environment;
        if (c.variable != nullptr) {
            environment.push_back("VELNORA_BEAM_TO=" + (folder.Path() / c.variable).string());
        }
        if (c.ir != nullptr) {
            environment.push_back("VELNORA_IR=" + (folder.Path() / c.ir).string());
        }
        const ProgramRun run = BeamWithProgram(device, options, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.notices, std::vector<std::string>{"null"}) << "a folder is written, not sent";
        // All five places are looked at, not only the expected one, so a card written to two of
        // them fails as well.
        for (const char* place : {"a/infrared", "ir", "setting", "variable", "option"}) {
            EXPECT_EQ(FilesIn(folder.Path() / place).size(), std::string(place) == c.arrives ? 1U : 0U)
                << place;
        }
    }
}

// The same bad target is treated in two ways. Given as an option it stops the program with exit
// code 2. Found in the variable it lets the program run, and only the send fails, with a notice
// and the card kept.
TEST(BeamToDevice, ATargetTheProgramDoesNotKnowIsAUsageErrorOrASendThatFails) {
    vnr::test::TestFolder folder;
    const fs::path device = DeviceWithCard(folder.Path(), "a");
    // In turn: no host, a port above 65535, and two schemes that are not beam targets.
    for (const char* target : {"obex://", "obex://host:99999", "bluetooth://00:11", "http://example.com/"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(BeamWithProgram(device, {"--beam-to", target}).exitCode, 2);
    }
    // Giving both options is a usage error too; neither silently wins over the other.
    EXPECT_EQ(BeamWithProgram(device, {"--beam-to", "x", "--ir", "y"}).exitCode, 2);

    const ProgramRun run = BeamWithProgram(device, {}, {"VELNORA_BEAM_TO=obex://"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The notice names the variable as well as the bad text, so the user can tell where the target
    // came from.
    EXPECT_EQ(run.notices,
              std::vector<std::string>{
                  "VELNORA_BEAM_TO names no beam target: \"obex://\" is not obex://HOST[:PORT]"});
    EXPECT_EQ(FilesIn(device / "infrared" / "unsent").size(), 1U);
}

// Follows one card through the outbox: a failed beam puts it there, a listing shows it, a second
// failure leaves it, and a send that works delivers it and takes it out. The steps build on each
// other, so their order matters.
TEST(BeamToDevice, TheOutboxListsTheUnsentCardAndSendsItAgain) {
    vnr::test::TestFolder folder;
    const fs::path a = DeviceWithCard(folder.Path(), "a");
    const std::uint16_t closed = ClosedPort();
    const std::string nowhere = "obex://127.0.0.1:" + std::to_string(closed);
    ASSERT_EQ(BeamWithProgram(a, {"--beam-to", nowhere}).exitCode, 0);
    const std::vector<fs::path> unsent = FilesIn(a / "infrared" / "unsent");
    ASSERT_EQ(unsent.size(), 1U);
    // Read now, because the successful send below removes the file and the inbox is compared with
    // these bytes.
    const std::string bytes = ReadBytes(unsent[0]);
    // Runs the card tool's outbox command on device A, with the given words as its further
    // arguments. It is a separate process, so what it knows of the card comes from the device
    // folder.
    const auto outbox = [&](const std::vector<std::string>& words) {
        std::vector<std::string> args = {VNR_CARD_PROGRAM, "--device", a.string(), "outbox"};
        args.insert(args.end(), words.begin(), words.end());
        return vnrtest::Run(args, vnrtest::Environment({}, {"VELNORA_BEAM_TO"}));
    };

    const vnrtest::Ran listed = outbox({});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, unsent[0].filename().string() + "\n");

    const vnrtest::Ran failed = outbox({"--send", "--beam-to", nowhere});
    // Unlike the main program, which exits with 0 when a beam fails, the tool reports a failed
    // send as 1 and writes the reason to its error output.
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("No device answered at 127.0.0.1:" + std::to_string(closed)), std::string::npos)
        << failed.err;
    EXPECT_EQ(FilesIn(a / "infrared" / "unsent").size(), 1U);

    const fs::path b = folder.Path() / "b";
    // The receiver starts only now, after the failing attempt, and ends after one card. Without
    // --import the test looks only at the file in the inbox.
    Receiver receiver(b, {"--once"}, folder.Path() / "receiver");
    ASSERT_NE(receiver.Port(), 0) << receiver.Process().Err();
    const vnrtest::Ran sent =
        outbox({"--send", "--beam-to", "obex://127.0.0.1:" + std::to_string(receiver.Port())});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out, "sent " + unsent[0].filename().string() + "\n");
    EXPECT_EQ(receiver.Process().Wait(std::chrono::seconds(30)), 0);
    EXPECT_TRUE(FilesIn(a / "infrared" / "unsent").empty());
    const std::vector<fs::path> inbox = FilesIn(b / "inbox");
    ASSERT_EQ(inbox.size(), 1U);
    EXPECT_EQ(ReadBytes(inbox[0]), bytes);
    // An empty outbox prints nothing at all, not even a line saying so.
    EXPECT_EQ(outbox({}).out, "");
}

}  // namespace
}  // namespace beamtest
