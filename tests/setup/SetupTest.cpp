// The desktop launcher, run as a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "SetupFixture.h"

namespace fs = std::filesystem;
using vnr::test::ReadFile;
using vnr::test::SetupFixture;
using vnr::test::Snapshot;
using vnr::test::WriteFile;

namespace {

// The launcher ends silently with code 0 whether or not it started anything, so the two checks
// below differ only in the processes left running and in what the recorder wrote down.
class SetupTest : public SetupFixture {
protected:
    // Starting it must have given the recorder exactly /install and the path.
    void ExpectHandedOver(const Launch& launch, const fs::path& ini, const std::string& what) {
        EXPECT_EQ(launch.result.exitCode, 0) << what;
        EXPECT_EQ(launch.result.out, "") << what;
        EXPECT_EQ(launch.result.err, "") << what;
        EXPECT_EQ(launch.started, 1) << what;
        // The next check reads records[0], so this one must stop on failure. ASSERT returns from
        // this helper alone; the calling test goes on.
        ASSERT_EQ(launch.records.size(), 1u) << what;
        // Comparing the whole argument list also catches an added argument or a path split at a
        // space.
        EXPECT_EQ(launch.records[0].argv,
                  (std::vector<std::string>{Recorder().string(), "/install", ini.string()}))
            << what;
    }
    void ExpectNothingStarted(const Launch& launch, const std::string& what) {
        EXPECT_EQ(launch.result.exitCode, 0) << what;
        EXPECT_EQ(launch.result.out, "") << what;
        EXPECT_EQ(launch.result.err, "") << what;
        EXPECT_EQ(launch.started, 0) << what;
        EXPECT_TRUE(launch.records.empty()) << what;
    }
};

struct FolderCase {
    const char* what;
    std::string folder;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its description
// instead of dumping the bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.what;
}

class SetupFolderTest : public SetupTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(SetupFolderTest, ThePackagePathReachesTheAppManagerWholeAsOneArgument) {
    const FolderCase& c = GetParam();
    RegisterAppManager(REG_SZ, Recorder().string() + '\0');
    const fs::path folder = m_root.Path() / c.folder;
    const fs::path setup = MakePackage(folder);
    ExpectHandedOver(RunSetup(setup), folder / "setup.ini", c.what);
    EXPECT_FALSE(fs::exists(m_root.Path() / "marker")) << "a shell ran part of the path";
}

// The names are chosen to change if they are handled carelessly: two spaces in a row would shrink
// to one when split and joined again, and %s or %n would be acted on if the path were used as a
// printf format.
const FolderCase kFolders[] = {
    {"a plain folder", "package"},
    {"spaces", "My Package/Velnora 1.0  setup"},
    {"percent signs", "100%s done %d%%/%n"},
    {"shell characters", "a;touch marker;b $(touch marker) `touch marker` & | > x"},
    {"a single quote and a backslash", "it's a\\ folder\\"},
    {"a tab", "tab\there"},
};

INSTANTIATE_TEST_SUITE_P(Folders, SetupFolderTest, testing::ValuesIn(kFolders));

// The texts may hold the marks defined below in place of the recorder's path, which is not known
// until a fixture has made its temporary folder.
struct RegistryCase {
    const char* what;
    bool registered;
    DWORD type;
    std::string value;       // data of the default value, when registered
    std::string otherValue;  // another, named value of the key, when not empty
    bool started;
};

void PrintTo(const RegistryCase& c, std::ostream* out) {
    *out << c.what;
}

class SetupRegistryTest : public SetupTest, public testing::WithParamInterface<RegistryCase> {};

// The recorder's path written with enough doubled slashes to reach `length`
// characters: still the same program to the system, so a value cut short
// would start it.
std::string PaddedTo(const std::string& path, size_t length) {
    std::string padded = path;
    // The slashes go in right after the leading one: a path of 40 characters padded to 1023 gets
    // 983 more. The path must be absolute and no longer than `length`, or the unsigned subtraction
    // wraps around.
    padded.insert(1, length - path.size(), '/');
    return padded;
}

// Both marks must stay above kRegistryCases, which copies them while it is initialized; such
// objects in one file are initialized in the order of their definition.
const std::string kRecorderMark = "<recorder>";
const std::string kPadded1023 = "<padded 1023>";

// Replaces the marks and keeps zero bytes in the text, since std::string does not end at them. The
// search restarts from the beginning after each replacement, so a replacement must not contain its
// own mark or the loop would not end. The padded path is built on every call, even when its mark
// is not used.
std::string Expand(const std::string& value, const std::string& recorder) {
    std::string text = value;
    for (const auto& [mark, replacement] :
         {std::pair{kRecorderMark, recorder}, std::pair{kPadded1023, PaddedTo(recorder, 1023)}}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.replace(at, mark.size(), replacement);
        }
    }
    return text;
}

TEST_P(SetupRegistryTest, UsesOnlyAWholeRegSzValue) {
    const RegistryCase& c = GetParam();
    const std::string recorder = Recorder().string();
    if (c.registered) {
        RegisterAppManager(c.type, Expand(c.value, recorder));
    }
    // RegCreateKeyExA opens the key if it exists and creates it otherwise. With `registered` false
    // this gives a key that has a named value but no default one.
    if (!c.otherValue.empty()) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, vnr::test::kAppPathsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string other = Expand(c.otherValue, recorder);
        ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.data()),
                                 static_cast<DWORD>(other.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    const fs::path folder = m_root.Path() / "package";
    const Launch launch = RunSetup(MakePackage(folder));
    if (c.started) {
        EXPECT_EQ(launch.result.exitCode, 0);
        ASSERT_EQ(launch.records.size(), 1u) << c.what;
        // The program's own name, argv[0], is left out here because the padded cases register a
        // different spelling of the path than Recorder() returns.
        EXPECT_EQ(launch.records[0].argv.at(1), "/install");
        EXPECT_EQ(launch.records[0].argv.at(2), (folder / "setup.ini").string());
        EXPECT_EQ(launch.started, 1);
    } else {
        ExpectNothingStarted(launch, c.what);
    }
}

// The cases around 1023 characters show the limit from both sides. The padded path plus "X" has
// 1024 characters, and cut to 1023 it would be the recorder again, so a launcher that shortened it
// would leave a record. The value of 5000 characters beside the default one makes the key's
// longest value long while the default stays short, so the launcher may not reject the default by
// that maximum.
const RegistryCase kRegistryCases[] = {
    {"REG_SZ with its terminator", true, REG_SZ, kRecorderMark + '\0', "", true},
    {"REG_SZ without a terminator is taken up to its stored length", true, REG_SZ, kRecorderMark, "", true},
    {"REG_SZ ends at its first zero", true, REG_SZ, kRecorderMark + '\0' + "-not-part-of-it", "", true},
    {"REG_EXPAND_SZ is not used", true, REG_EXPAND_SZ, kRecorderMark + '\0', "", false},
    {"REG_BINARY is not used", true, REG_BINARY, kRecorderMark, "", false},
    {"a missing key", false, REG_SZ, "", "", false},
    {"a key without its default value", false, REG_SZ, "", kRecorderMark + '\0', false},
    {"an empty default value", true, REG_SZ, std::string(1, '\0'), "", false},
    {"a longer value beside the default one", true, REG_SZ, kRecorderMark + '\0', std::string(5000, 'x'),
     true},
    {"1023 characters fit", true, REG_SZ, kPadded1023 + '\0', "", true},
    {"1023 characters without a terminator fit", true, REG_SZ, kPadded1023, "", true},
    {"1024 characters are not used cut short", true, REG_SZ, kPadded1023 + "X" + '\0', "", false},
    {"a very long value is not used cut short", true, REG_SZ, kPadded1023 + std::string(4000, 'X'), "",
     false},
};

INSTANTIATE_TEST_SUITE_P(Values, SetupRegistryTest, testing::ValuesIn(kRegistryCases));

TEST_F(SetupTest, CommandLineArgumentsChangeNothing) {
    RegisterAppManager(REG_SZ, Recorder().string() + '\0');
    const fs::path folder = m_root.Path() / "package";
    const fs::path setup = MakePackage(folder);
    const std::vector<std::vector<std::string>> commandLines = {
        {"/install", "/somewhere/else/setup.ini"}, {"--help"}, {"--version"}, {"a b", "\"", "%s"}, {""},
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        // RunSetup removes the record file after reading it, so every pass sees the record of its
        // own launch and can expect exactly one.
        ExpectHandedOver(RunSetup(setup, arguments), folder / "setup.ini", testing::PrintToString(arguments));
    }
}

TEST_F(SetupTest, WithoutAnAppManagerItEndsAtOnceWithExitCodeZeroAndNoMessage) {
    const fs::path setup = MakePackage(m_root.Path() / "package");
    ExpectNothingStarted(RunSetup(setup), "no registry at all");
    // This has to come before RegisterAppManager, which writes to the same registry folder.
    EXPECT_FALSE(fs::exists(m_desktop)) << "the launcher must not create a registry";

    RegisterAppManager(REG_SZ, (m_root.Path() / "no such program").string() + '\0');
    ExpectNothingStarted(RunSetup(setup), "a registered program that is not there");
}

TEST_F(SetupTest, SetupIniInTheLaunchersOwnFolderComesFirst) {
    RegisterAppManager(REG_SZ, Recorder().string() + '\0');
    const fs::path folder = m_root.Path() / "package";
    const fs::path setup = MakePackage(folder);
    // The launcher runs with m_elsewhere as its working folder, so a lookup that tried the working
    // folder first would pass on this file instead.
    WriteFile(m_elsewhere / "setup.ini", "[CEAppManager]\n");
    ExpectHandedOver(RunSetup(setup), folder / "setup.ini", "setup.ini in both folders");
}

TEST_F(SetupTest, WithoutSetupIniNothingIsStarted) {
    RegisterAppManager(REG_SZ, Recorder().string() + '\0');
    const fs::path setup = MakePackage(m_root.Path() / "package", false);
    // PATH is replaced so that a setup.ini lying in some folder of the machine's own PATH cannot
    // affect the result.
    ExpectNothingStarted(RunSetup(setup, {}, {{"PATH", "/nonexistent-vnr-folder"}}), "no setup.ini");
}

TEST_F(SetupTest, APackagePathThatDoesNotFitIsNotPassedCutShort) {
    RegisterAppManager(REG_SZ, Recorder().string() + '\0');
    for (const size_t total : {size_t{127}, size_t{128}, size_t{300}}) {
        // Folders of at most 100 characters each, down to the length wanted.
        fs::path folder = m_root.Path() / ("p" + std::to_string(total));
        const size_t tail = std::string("/setup.ini").size();
        while (folder.string().size() + tail < total) {
            // The 1 is for the slash that /= adds. For a total of 300 and a folder of 60
            // characters, with a tail of 10, the names added have 100, 100 and 27 characters: the
            // folder grows to 161, 262 and 290, and 290 + 10 is 300.
            const size_t missing = total - folder.string().size() - tail - 1;
            folder /= std::string(std::min<size_t>(missing, 100), 'd');
        }
        // Fails when the temporary folder's own path is already too long for the wanted total, or
        // so close to it that no name fits in between.
        ASSERT_EQ((folder / "setup.ini").string().size(), total);
        const Launch launch = RunSetup(MakePackage(folder));
        if (total <= 127) {
            ExpectHandedOver(launch, folder / "setup.ini", "a path of 127 characters");
        } else {
            ExpectNothingStarted(launch, "a path of " + std::to_string(total) + " characters");
        }
    }
}

TEST_F(SetupTest, APackagePathWithADoubleQuoteStartsNothing) {
    RegisterAppManager(REG_SZ, Recorder().string() + '\0');
    const fs::path setup = MakePackage(m_root.Path() / "say \"hi\" x");
    ExpectNothingStarted(RunSetup(setup), "a double quote in the path");
}

// The change counter beside registry.db moves on every write of any process.
TEST_F(SetupTest, WritesNothingToTheDesktopRegistry) {
    RegisterAppManager(REG_SZ, Recorder().string() + '\0');
    const fs::path folder = m_root.Path() / "package";
    // Read after RegisterAppManager, whose own writes move the counter too. It must not be empty,
    // because two empty texts would compare equal and prove nothing.
    const std::string counterBefore = ReadFile(m_desktop / "registry.db-changes");
    ASSERT_FALSE(counterBefore.empty());
    ExpectHandedOver(RunSetup(MakePackage(folder)), folder / "setup.ini", "a normal start");
    EXPECT_EQ(ReadFile(m_desktop / "registry.db-changes"), counterBefore);
}

TEST_F(SetupTest, AUserWhoMayOnlyReadTheMachineKeysCanStillInstall) {
    const fs::path folder = m_root.Path() / "package";
    // The registry in this launcher takes its App Paths value from VNR_FAKE_APPMGR, so
    // RegisterAppManager is not needed. It denies any right beyond KEY_READ, so the launch
    // succeeds only if the launcher asks for no more than that.
    const fs::path setup = MakePackage(folder, true, VNR_SETUP_READONLY_DESKTOP);
    ExpectHandedOver(RunSetup(setup, {}, {{"VNR_FAKE_APPMGR", Recorder().string()}}), folder / "setup.ini",
                     "a read-only HKEY_LOCAL_MACHINE");
}

TEST_F(SetupTest, WhenTheKeyCannotTellItsLongestValueThePathStaysEmpty) {
    const fs::path setup = MakePackage(m_root.Path() / "package", true, VNR_SETUP_READONLY_DESKTOP);
    // The value itself can still be read here. The launcher has to give up because it cannot learn
    // the length, not because the path is missing.
    ExpectNothingStarted(
        RunSetup(setup, {}, {{"VNR_FAKE_APPMGR", Recorder().string()}, {"VNR_FAKE_INFO_FAILS", "1"}}),
        "RegQueryInfoKeyA fails");
}

}  // namespace
