// The Application Manager stand-in run as a program against temporary device
// folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TestProcess.h"
#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"
#include "tests/OddNames.h"

namespace fs = std::filesystem;
using vnr::test::ReadFile;
using vnr::test::RunProgram;
using vnr::test::RunResult;
using vnr::test::Snapshot;
using vnr::test::TempFolder;
using vnr::test::WriteFile;

namespace {

// The text also exercises the parser: a comment line, blanks around '=', an empty line and a list
// with a blank after its comma. The value of Component names the section that describes the files.
const char kGoodIni[] =
    "; Velnora for the handheld\n"
    "[CEAppManager]\n"
    "Version = 1.0\n"
    "Component = Velnora\n"
    "\n"
    "[Velnora]\n"
    "Description = Business cards\n"
    "CabFiles = vnr, cards.txt\n";

// Gives each test a package folder, made at once, and a device folder that is only named, so a
// test can see whether the program creates it. Tests may point m_package and m_device elsewhere;
// the helpers read them at the time of the call. The blank in "my package" puts a path with a
// space through every default install.
class CeAppMgrTest : public testing::Test {
protected:
    CeAppMgrTest() : m_package(m_root.Path() / "my package"), m_device(m_root.Path() / "device") {
        fs::create_directories(m_package);
    }

    // The mode is set after writing, so the file ends up with exactly these bits whatever the
    // umask is.
    void AddFile(const std::string& name, const std::string& data, fs::perms mode) {
        WriteFile(m_package / name, data);
        fs::permissions(m_package / name, mode);
    }

    // Both files are written whatever `ini` says. A package that lists only vnr therefore still
    // has cards.txt lying beside it, which must not be installed.
    void WriteGoodPackage(const std::string& ini = kGoodIni) {
        WriteFile(m_package / "setup.ini", ini);
        AddFile("vnr", "#!program bytes\n", fs::perms(0755));
        AddFile("cards.txt", "sample cards\n", fs::perms(0644));
    }

    // The program learns its device folder from VELNORA_DEVICE alone here; the arguments are
    // passed on untouched, so usage mistakes can be tried as well.
    RunResult Install(const std::vector<std::string>& arguments) {
        return RunProgram(VNR_CEAPPMGR, {.arguments = arguments,
                                         .environment = {{"VELNORA_DEVICE", m_device.string()}},
                                         .folder = m_root.Path()});
    }
    RunResult Install() { return Install({"/install", (m_package / "setup.ini").string()}); }

    // Reads the registry in the test's own process, by pointing the library at the folder the
    // program wrote. A missing key, a missing value and a value that is not REG_SZ all give
    // nullopt.
    std::optional<std::string> RegisteredValue(const std::string& name) {
        vnr::registry::UseFolder(m_device);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Apps\\Velnora", 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        char data[256] = {};
        // Goes in as the room available, 255 bytes, and comes back as the length of the data.
        DWORD size = sizeof data - 1;
        DWORD type = 0;
        const LONG result =
            RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS || type != REG_SZ) {
            return std::nullopt;
        }
        // The stored terminator is part of the size, so "1.0" comes back as four characters. That
        // is why callers compare with a string that has '\0' added.
        return std::string(data, size);
    }

    // Lists entries of every kind, so a leftover temporary folder would show up too. A missing
    // folder throws, which fails the test. Sorting makes the list comparable, as directory order
    // is unspecified.
    std::vector<std::string> Entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Has to be declared before the two paths: members are initialised in this order, and both
    // paths are built from m_root.
    TempFolder m_root;
    fs::path m_package;
    fs::path m_device;
};

// The mask keeps the permission bits with setuid, setgid and sticky, and removes the file type. If
// stat fails, the zeroed structure gives 0, which matches no mode expected here.
mode_t ModeOf(const fs::path& file) {
    struct stat status {};
    stat(file.c_str(), &status);
    return status.st_mode & 07777;
}

TEST_F(CeAppMgrTest, AGoodPackageInstallsItsFilesAndIsRecordedLast) {
    WriteGoodPackage();
    const RunResult result = Install();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("installed Velnora 1.0"), std::string::npos) << result.out;

    const fs::path installed = m_device / "Program Files" / "Velnora";
    // Exactly one entry: nothing used while installing may stay beside the component's folder.
    EXPECT_EQ(Entries(m_device / "Program Files"), std::vector<std::string>{"Velnora"});
    EXPECT_EQ(Entries(installed), (std::vector<std::string>{"cards.txt", "vnr"}));
    EXPECT_EQ(ReadFile(installed / "vnr"), "#!program bytes\n");
    EXPECT_EQ(ReadFile(installed / "cards.txt"), "sample cards\n");
    // The modes are those AddFile gave in the package, so the program file is still executable
    // after the copy.
    EXPECT_EQ(ModeOf(installed / "vnr"), 0755u);
    EXPECT_EQ(ModeOf(installed / "cards.txt"), 0644u);
    // The installed file has to be a copy, not a link back into the package.
    EXPECT_FALSE(fs::is_symlink(installed / "vnr"));

    // The registry speaks UTF-8 through the 8-bit calls; the terminator is stored.
    EXPECT_EQ(RegisteredValue("InstallDir"), std::string("\\Program Files\\Velnora") + '\0');
    EXPECT_EQ(RegisteredValue("Version"), std::string("1.0") + '\0');
    EXPECT_EQ(RegisteredValue("Description"), std::string("Business cards") + '\0');
}

// A component whose name begins with what text handling takes for a byte
// order mark is recorded under exactly that name, beside the component of the
// plain name.
TEST_F(CeAppMgrTest, AComponentNameIsRecordedExactly) {
    for (const auto& odd : vnr::test::kOddNames) {
        if (!vnr::test::HasVisibleText(odd)) {
            continue;
        }
        SCOPED_TRACE(odd.what);
        const std::string name = vnr::Utf16ToUtf8(odd.name);
        const std::string plain = vnr::Utf16ToUtf8(odd.plain);
        // Each round starts with an empty device, so the lists below hold this pair of names and
        // nothing from the round before.
        fs::remove_all(m_device);
        // The plain name goes in first. If the program took the odd name for the same component,
        // the second install would replace the first and only one folder would be left.
        for (const std::string& component : {plain, name}) {
            WriteGoodPackage("[CEAppManager]\nVersion=1\nComponent=" + component + "\n[" + component +
                             "]\nDescription=" + component + "\nCabFiles=vnr\n");
            const RunResult result = Install();
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
        EXPECT_EQ(Entries(m_device / "Program Files"), (std::vector<std::string>{plain, name}));
        vnr::registry::UseFolder(m_device);
        HKEY apps = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Apps", 0, KEY_READ, &apps), ERROR_SUCCESS);
        std::vector<std::string> components;
        char buffer[300];
        // The loop has no count of its own; it ends at the first index for which the call does not
        // succeed.
        for (DWORD i = 0;; ++i) {
            // The call overwrites this with the length of the name it found, so the full size must
            // be set again before each call.
            DWORD length = sizeof buffer;
            if (RegEnumKeyExA(apps, i, buffer, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            components.emplace_back(buffer, length);
        }
        RegCloseKey(apps);
        // The names are compared as enumerated, without sorting, so the registry has to give the
        // plain one first.
        EXPECT_EQ(components, (std::vector<std::string>{plain, name}));
        for (const std::string& component : {plain, name}) {
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Apps\\" + component).c_str(), 0, KEY_READ,
                                    &key),
                      ERROR_SUCCESS);
            char data[300] = {};
            DWORD size = sizeof data;
            EXPECT_EQ(
                RegQueryValueExA(key, "Description", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
                ERROR_SUCCESS);
            // The description was set to the component's own name, so this shows that each key
            // holds its own component's data and that the name also survives as a value. The size
            // includes the terminator.
            EXPECT_EQ(std::string(data, size), component + '\0');
            RegCloseKey(key);
        }
        // Turns this process's registry away from m_device before the next round deletes that
        // folder.
        vnr::registry::UseFolder(m_root.Path() / "elsewhere");
    }
}

TEST_F(CeAppMgrTest, ADeviceFolderWhoseParentsDoNotExistYetIsMade) {
    WriteGoodPackage();
    // Three levels are missing here: "fresh home", "velnora" and "device".
    m_device = m_root.Path() / "fresh home" / "velnora" / "device";
    const RunResult result = Install();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(m_device / "Program Files" / "Velnora" / "vnr"), "#!program bytes\n");
    // Folders made on the way are open to their owner only, the outermost parent as well as the
    // device folder itself.
    EXPECT_EQ(ModeOf(m_root.Path() / "fresh home"), 0700u);
    EXPECT_EQ(ModeOf(m_device), 0700u);
    EXPECT_EQ(RegisteredValue("Version"), std::string("1.0") + '\0');
}

TEST_F(CeAppMgrTest, TheInstallSwitchIgnoresCase) {
    WriteGoodPackage();
    const RunResult result = Install({"/INSTALL", (m_package / "setup.ini").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(m_device / "Program Files" / "Velnora" / "vnr"));
}

TEST_F(CeAppMgrTest, AReinstallReplacesTheWholeFolder) {
    WriteGoodPackage();
    ASSERT_EQ(Install().exitCode, 0);
    // The new package no longer lists cards.txt, though the file still lies in the package folder.
    // Copying over the old installation would leave the old cards.txt in place, and the list of
    // entries below would show it.
    WriteFile(m_package / "setup.ini",
              "[CEAppManager]\nVersion=2.0\nComponent=Velnora\n[Velnora]\nDescription=Newer\nCabFiles=vnr\n");
    AddFile("vnr", "#!newer program\n", fs::perms(0755));
    const RunResult result = Install();
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const fs::path installed = m_device / "Program Files" / "Velnora";
    EXPECT_EQ(Entries(m_device / "Program Files"), std::vector<std::string>{"Velnora"});
    EXPECT_EQ(Entries(installed), std::vector<std::string>{"vnr"});
    EXPECT_EQ(ReadFile(installed / "vnr"), "#!newer program\n");
    EXPECT_EQ(RegisteredValue("Version"), std::string("2.0") + '\0');
    EXPECT_EQ(RegisteredValue("Description"), std::string("Newer") + '\0');
}

// The first install fixes the spelling of the folder as "Velnora"; later spellings must find that
// folder instead of making a second one.
TEST_F(CeAppMgrTest, AComponentInstalledUnderAnotherCaseIsReplacedInItsOwnFolder) {
    WriteGoodPackage();
    ASSERT_EQ(Install().exitCode, 0);
    for (const char* spelling : {"velnora", "VELNORA", "VelNora"}) {
        // The spelling also serves as the version. Reading it back shows that this round was
        // recorded, although the folder and InstallDir keep their first spelling.
        WriteFile(m_package / "setup.ini", std::string("[CEAppManager]\nVersion=") + spelling +
                                               "\nComponent=" + spelling + "\n[" + spelling +
                                               "]\nDescription=again\nCabFiles=vnr\n");
        const RunResult result = Install();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("Program Files/Velnora"), std::string::npos) << result.out;
        EXPECT_EQ(Entries(m_device / "Program Files"), std::vector<std::string>{"Velnora"}) << spelling;
        EXPECT_EQ(Entries(m_device / "Program Files" / "Velnora"), std::vector<std::string>{"vnr"});
        EXPECT_EQ(RegisteredValue("InstallDir"), std::string("\\Program Files\\Velnora") + '\0');
        EXPECT_EQ(RegisteredValue("Version"), std::string(spelling) + '\0');
    }
}

// The component name holds an ESC byte and is refused, and the refusal quotes the name. The same
// package is run twice, once on a terminal and once without, to compare the two forms of that
// message.
TEST_F(CeAppMgrTest, MessagesShowControlCharactersEscapedOnATerminalAndAsTheyAreElsewhere) {
    WriteGoodPackage(
        "[CEAppManager]\nVersion=1\nComponent=Vel\x1b[31mnora\n[Vel\x1b[31mnora]\nDescription=d\n"
        "CabFiles=vnr\n");
    const std::vector<std::string> arguments = {"/install", (m_package / "setup.ini").string()};
    // With onTerminal the error message is looked for in `out`; the run without a terminal has it
    // in `err`.
    const RunResult onTerminal =
        RunProgram(VNR_CEAPPMGR, {.arguments = arguments,
                                  .environment = {{"VELNORA_DEVICE", m_device.string()}},
                                  .folder = m_root.Path(),
                                  .onTerminal = true});
    EXPECT_EQ(onTerminal.exitCode, 1);
    EXPECT_EQ(onTerminal.out.find('\x1b'), std::string::npos) << onTerminal.out;
    // The doubled backslash stands for four visible characters, \x1b, in place of the single ESC
    // byte.
    EXPECT_NE(onTerminal.out.find("\"Vel\\x1b[31mnora\""), std::string::npos) << onTerminal.out;
    const RunResult toFile = Install(arguments);
    EXPECT_EQ(toFile.exitCode, 1);
    // Away from a terminal the raw ESC byte has to be there, unchanged.
    EXPECT_NE(toFile.err.find("\"Vel\x1b[31mnora\""), std::string::npos) << toFile.err;

    // A package whose folder's name holds one: the report of the install.
    const fs::path odd = m_root.Path() /
                         "pack\x1b]52;c;aGk=\x07"
                         "age";
    fs::create_directories(odd);
    // WriteGoodPackage writes to m_package, so it has to point at the new folder first.
    m_package = odd;
    WriteGoodPackage();
    // This package is a good one, so the run succeeds and the control characters can only come
    // from the path. The device folder lies inside the odd folder to bring that path into the
    // report of the installation.
    const RunResult installed =
        RunProgram(VNR_CEAPPMGR, {.arguments = {"/install", (odd / "setup.ini").string()},
                                  .environment = {{"VELNORA_DEVICE", (odd / "device").string()}},
                                  .folder = m_root.Path(),
                                  .onTerminal = true});
    EXPECT_EQ(installed.exitCode, 0) << installed.out;
    EXPECT_EQ(installed.out.find('\x1b'), std::string::npos) << installed.out;
    EXPECT_NE(installed.out.find("pack\\x1b]52;c;aGk=\\x07age/device/Program Files/Velnora"),
              std::string::npos)
        << installed.out;
}

TEST_F(CeAppMgrTest, InstallsRunningAtOnceLeaveOneWholeInstallation) {
    WriteGoodPackage();
    std::vector<std::thread> runs;
    // -1 is no success, so a run that never stored its exit code fails the comparison below. Each
    // thread writes only its own element, and the vector keeps its size while they run.
    std::vector<int> codes(4, -1);
    for (size_t i = 0; i < codes.size(); ++i) {
        // `i` is captured by value, because the loop changes it while the threads are running.
        runs.emplace_back([this, &codes, i] { codes[i] = Install().exitCode; });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    // All four must succeed: a run that meets another one may not give up with an error.
    EXPECT_EQ(codes, std::vector<int>(codes.size(), 0));
    // Whichever run came last, one complete folder is left, with no remains of the others beside
    // it.
    EXPECT_EQ(Entries(m_device / "Program Files"), std::vector<std::string>{"Velnora"});
    EXPECT_EQ(Entries(m_device / "Program Files" / "Velnora"),
              (std::vector<std::string>{"cards.txt", "vnr"}));
    EXPECT_EQ(RegisteredValue("Version"), std::string("1.0") + '\0');
}

// One package that must be refused: a label for the failure output, a function that builds the
// package, and a piece of text that the error message has to contain.
struct RefusalCase {
    const char* what;
    // Prepares the package folder (and anything around it) in `root`.
    std::function<void(const fs::path& package, const fs::path& root)> prepare;
    std::string message;
};

// GoogleTest finds this by its argument's type and prints the label; without it the parameter
// would appear as a dump of its bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.what;
}

void Ini(const fs::path& package, const std::string& text) {
    WriteFile(package / "setup.ini", text);
}

// A package that is sound except for its file list, which goes into CabFiles as given. Version 9
// and the description "bad" differ from the good package, so recording it by mistake would change
// the registry.
std::string OneFile(const std::string& files) {
    return "[CEAppManager]\nVersion=9\nComponent=Velnora\n[Velnora]\nDescription=bad\nCabFiles=" + files +
           "\n";
}

// Where it matters, a case supplies everything but the one thing it is about, so that the refusal
// has the expected reason and not another one.
const RefusalCase kRefusals[] = {
    {"a missing setup.ini", [](const fs::path&, const fs::path&) {}, "cannot open it"},
    {"a setup.ini that is a folder",
     [](const fs::path& p, const fs::path&) { fs::create_directory(p / "setup.ini"); }, "is not a file"},
    {"a malformed setup.ini",
     [](const fs::path& p, const fs::path&) { Ini(p, "[CEAppManager]\nnonsense\n"); },
     "line 2: expected [section] or key = value"},
    {"no [CEAppManager] section",
     [](const fs::path& p, const fs::path&) { Ini(p, "[Velnora]\nCabFiles=vnr\n"); },
     "has no [CEAppManager] section"},
    {"a component without files",
     [](const fs::path& p, const fs::path&) {
         Ini(p, "[CEAppManager]\nVersion=1\nComponent=Velnora\n[Velnora]\nDescription=d\n");
     },
     "carries no files"},
    {"a file name leaving the package's folder",
     [](const fs::path& p, const fs::path& root) {
         // The file exists, so it is refused for its path and not for being missing. From the
         // package folder, "../outside" leads to exactly this file.
         WriteFile(root / "outside", "not part of the package");
         Ini(p, OneFile("../outside"));
     },
     "would leave the package's folder"},
    {"an absolute file name",
     [](const fs::path& p, const fs::path& root) {
         // This one exists as well; only its being named by an absolute path is wrong.
         WriteFile(root / "outside", "x");
         Ini(p, OneFile((root / "outside").string()));
     },
     "would leave the package's folder"},
    {"a component leaving the program folder",
     [](const fs::path& p, const fs::path&) {
         // With vnr present, the component name is the only thing left to refuse.
         WriteFile(p / "vnr", "x");
         Ini(p, "[CEAppManager]\nVersion=1\nComponent=../../x\n[../../x]\nDescription=d\nCabFiles=vnr\n");
     },
     "cannot be a folder name"},
    {"a missing file",
     [](const fs::path& p, const fs::path&) {
         // The first file listed is there and the second is not. A program that copied while
         // checking would already have put vnr on the device.
         WriteFile(p / "vnr", "x");
         Ini(p, OneFile("vnr, help.txt"));
     },
     "file help.txt named in CabFiles is missing"},
    {"a file that is a symbolic link",
     [](const fs::path& p, const fs::path& root) {
         // The link leads to a real file, so following it would work; it has to be recognised as a
         // link.
         WriteFile(root / "elsewhere", "x");
         fs::create_symlink(root / "elsewhere", p / "vnr");
         Ini(p, OneFile("vnr"));
     },
     "is a symbolic link"},
    {"a file that is a folder",
     [](const fs::path& p, const fs::path&) {
         fs::create_directory(p / "vnr");
         Ini(p, OneFile("vnr"));
     },
     "is not a regular file"},
};

// Adds the refusal case as a parameter to the same fixture, so the helpers for installing and
// writing packages are available here too.
class CeAppMgrRefusalTest : public CeAppMgrTest, public testing::WithParamInterface<RefusalCase> {};

// Each refusal is tried on a fresh device and on one that holds an earlier
// installation of the same component.
TEST_P(CeAppMgrRefusalTest, LeavesTheDeviceExactlyAsItWas) {
    const RefusalCase& c = GetParam();
    for (const bool installedBefore : {false, true}) {
        // Each round has a temporary folder of its own, and the fixture's paths are pointed into
        // it. The package and the device are siblings there, so files a case puts in the root lie
        // outside both.
        TempFolder round;
        m_package = round.Path() / "package";
        m_device = round.Path() / "device";
        if (installedBefore) {
            fs::create_directories(m_package);
            WriteGoodPackage();
            ASSERT_EQ(Install().exitCode, 0);
            // Removes the good package completely. Otherwise its setup.ini would still be found in
            // the case that is about a missing one, and its vnr would be in the way of the link
            // and the folder of that name.
            fs::remove_all(m_package);
        }
        fs::create_directories(m_package);
        c.prepare(m_package, round.Path());
        // Taken after the case is prepared and directly before the run, so any difference
        // afterwards is the program's doing. In the first round the device folder has not been
        // made yet.
        const std::string before = Snapshot(m_device);
        const RunResult result = Install();
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find("nothing was installed"), std::string::npos) << result.err;
        // Standard output stays empty: a refused package must not be reported as installed, not
        // even in part.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Snapshot(m_device), before) << c.what << (installedBefore ? " (installed before)" : "");
    }
}

// kRefusals is defined earlier in the same file, so it is already initialised when ValuesIn reads
// it.
INSTANTIATE_TEST_SUITE_P(Refusals, CeAppMgrRefusalTest, testing::ValuesIn(kRefusals));

TEST_F(CeAppMgrTest, ARegistryThatCannotBeUsedIsRefusedBeforeAnyFileIsCopied) {
    WriteGoodPackage();
    fs::create_directories(m_device);
    // The registry file exists but has contents that are not a registry. The snapshot then covers
    // two things: this text is not replaced, and no program folder appears next to it.
    WriteFile(m_device / "registry.db", "this is not a registry, and it must stay as it is\n");
    const std::string before = Snapshot(m_device);
    const RunResult result = Install();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("registry.db"), std::string::npos) << result.err;
    EXPECT_EQ(Snapshot(m_device), before);
}

TEST_F(CeAppMgrTest, UsageMistakesAreRefusedWithExitCodeTwo) {
    // In turn: no arguments, a switch without its file, one argument too many, an unknown option,
    // the switch without its slash, and a different switch.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"/install"}, {"/install", "a", "b"}, {"--bogus"}, {"install", "setup.ini"}, {"/uninstall", "x"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const RunResult result = Install(arguments);
        // Exit code 2 is for a wrong command line; a package that is refused gives 1.
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("usage: ceappmgr /install"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // The fixture never made this folder, so its absence shows that none of the runs above got as
    // far as the device.
    EXPECT_FALSE(fs::exists(m_device));
}

TEST_F(CeAppMgrTest, HelpAndVersionAnswerOnStandardOutput) {
    const RunResult help = Install({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: ceappmgr /install"), std::string::npos);
    EXPECT_NE(help.out.find("CabFiles"), std::string::npos);
    const RunResult version = Install({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this checks that the output
    // begins with the program's name.
    EXPECT_EQ(version.out.rfind("ceappmgr ", 0), 0u) << version.out;
    // Asking for help or the version must not create the device folder, even though VELNORA_DEVICE
    // names one.
    EXPECT_FALSE(fs::exists(m_device));
}

}  // namespace
