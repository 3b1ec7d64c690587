// vnr-reg run as a person runs it: the real binary against temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"
#include "tests/store/ScratchRegistry.h"
#include "tools/vnr-reg/KeyPath.h"
#include "tools/vnr-reg/RegFile.h"
#include "tools/vnr-reg/RegistryTree.h"

// Runs the vnr-reg binary as a child process on registries inside a scratch folder and checks its
// exit code, its output and the files it leaves. Run sends the child's three standard streams
// through files and waits for its end, and RunOn puts the device folder in front of the arguments.
// Many tests also work on the same registry from this process: UseFolder chooses the device, and
// WriteRaw, MakeKey, ReadRaw and TreeOf then act on it, so it has to be called before them. The
// child and the test share nothing but the files on disk and the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using scratch::StoredForm;
using scratch::Utf16Bytes;
using scratch::WriteRaw;

// The code stays -1 unless the child exited by itself, so a failed start or a death by signal
// matches none of the codes the tests expect.
struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Reads in binary, so carriage returns and the null bytes of UTF-16 come through unchanged. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream is flushed and closed at the return, so a child
// started afterwards finds all the bytes.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Two zero bytes make one UTF-16 null, so u"Ann" becomes 6 + 2 = 8 bytes. This is text with a
// single terminator and no padding after it.
std::vector<BYTE> WithNull(std::u16string_view text) {
    std::vector<BYTE> bytes = Utf16Bytes(text);
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

class VnrReg : public scratch::ScratchRegistry {
protected:
    // The base goes first because the default folders are built from Folder().
    void SetUp() override {
        ScratchRegistry::SetUp();
        // Defaults point into the scratch folder too, so nothing here ever
        // reaches the user's own device.
        setenv("VELNORA_DEVICE", (Folder() / "default-device").c_str(), 1);
        // The last argument, 1, overwrites a value already set in the user's environment. Run
        // hands environ to the child, which is how these settings reach it.
        setenv("VELNORA_DESKTOP", (Folder() / "default-desktop").c_str(), 1);
        setenv("XDG_DATA_HOME", (Folder() / "xdg").c_str(), 1);
    }

    // Only builds the path. The folder does not exist until something makes it, which the tests on
    // a "fresh" device depend on.
    fs::path Device(const char* name) const { return Folder() / name; }

    // Starts the binary with these arguments, waits for it and collects what it wrote. Since the
    // streams are ordinary files, output of any length cannot block the child, it sees no
    // terminal, and a command that reads "-" with no input given meets the end of the file at
    // once.
    RunResult Run(const std::vector<std::string>& arguments, const std::string& input = "") {
        const fs::path in = Folder() / "stdin";
        const fs::path out = Folder() / "stdout";
        const fs::path err = Folder() / "stderr";
        WriteFile(in, input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        // The same files serve every run in a test, so O_TRUNC is what keeps a short output from
        // ending in the remains of a longer one before it.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // By convention the first argument is the program itself, so the caller's arguments start
        // at index 1.
        std::vector<std::string> all = {VNR_REG_BINARY};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings of `all`, so that vector must not grow or change from here
        // until the child is started.
        for (std::string& argument : all) {
            argv.push_back(argument.data());
        }
        // The argument list has no count; the null pointer marks its end.
        argv.push_back(nullptr);
        pid_t pid = 0;
        RunResult result;
        // posix_spawn returns the error number itself and 0 for success, so the result is compared
        // directly.
        const int spawned = posix_spawn(&pid, VNR_REG_BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        // The wait has to come before the output files are read, or they might be incomplete.
        // WIFEXITED is false for a child killed by a signal, which leaves the code at -1.
        if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            result.code = WEXITSTATUS(status);
        }
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

    // Puts the option before the command word. The arguments are taken by value, so the insertion
    // does not touch the caller's list.
    RunResult RunOn(const fs::path& device, std::vector<std::string> arguments,
                    const std::string& input = "") {
        arguments.insert(arguments.begin(), {"--device", device.string()});
        return Run(arguments, input);
    }

    // The whole registry of a device as this process reads it.
    std::vector<vnr::regfile::Key> TreeOf(const fs::path& device) {
        // The device stays chosen after the return, so a later WriteRaw or ReadRaw in the test
        // goes to this one unless UseFolder is called again.
        vnr::registry::UseFolder(device);
        std::vector<vnr::regfile::Key> keys;
        // Both roots go into one list, the current user's tree first. Tests that index the result
        // rely on this order, and each root is listed even when it holds nothing.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            const vnr::regtool::KeyPath top{
                root, root == HKEY_CURRENT_USER ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE", {}};
            EXPECT_EQ(vnr::regtool::ReadTree(top, keys), ERROR_SUCCESS);
        }
        return keys;
    }

    // A device with cards as the program writes them, and values of every
    // kind that other software may leave beside them.
    void FillDevice(const fs::path& device) {
        vnr::registry::UseFolder(device);
        WriteRaw(u"Software\\VNR", u"Department", REG_SZ, StoredForm(u"Sales"));
        // One letter outside ASCII and one character that takes a surrogate pair, so a conversion
        // that handles only single units would show up as a difference.
        WriteRaw(u"Software\\VNR\\Home", u"FName", REG_SZ, StoredForm(u"J\u00fcrgen \xD83D\xDE00"));
        // 511 characters and a terminator are 512 units, or 1,024 bytes: the full size of a value
        // as the program stores it, with no room left for padding.
        WriteRaw(u"Software\\VNR\\Home", u"Slogans", REG_SZ, StoredForm(std::u16string(511, u's')));
        WriteRaw(u"Software\\VNR\\Home", u"Street", REG_SZ, StoredForm(u"1 Main St\r\nFlat 2"));
        // Quotes and square brackets are syntax in a .reg file, so this key name tests that they
        // survive as plain characters. The empty value name is the key's default value, written as
        // @ in such a file.
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"", REG_SZ, WithNull(u"C:\\Program Files"));
        // The name needs both its quote and its final backslash escaped, or the closing quote
        // would be misread. The data has no terminator, and the copy must not gain one.
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"na\"me\\", REG_SZ, Utf16Bytes(u"no terminator"));
        // Three bytes cannot be whole UTF-16 units, so this value can only travel as raw bytes
        // although its type says text.
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"odd", REG_SZ, {'a', 0, 'b'});
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"path", REG_EXPAND_SZ, WithNull(u"%HOME%\\x"));
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"count", REG_DWORD, {1, 2, 3, 4});
        // One byte is too short for a REG_DWORD, so it cannot be written as a dword: number
        // without changing its length.
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"short", REG_DWORD, {1});
        // Long enough that its hex form runs over many continued lines, while the next value has
        // no bytes at all.
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"blob", REG_BINARY, std::vector<BYTE>(3000, 0xA5));
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"none", REG_BINARY, {});
        // The length 4 keeps the embedded nulls in the string. With the null added by WithNull the
        // data is a, 0, b, 0, 0: five units, 10 bytes, ending in the double null that closes a
        // multi-string.
        WriteRaw(u"Software\\VNR\\Work \"B\" [x]", u"multi", REG_MULTI_SZ,
                 WithNull(std::u16string(u"a\0b\0", 4)));
        // Neither of these keys holds a value, so they appear in a copy only if empty keys are
        // carried too.
        scratch::MakeKey(u"Software\\Empty\\Deeper");
        HKEY key = nullptr;
        // The other values all go below the current user; this one puts data under the second
        // root. A failed ASSERT here leaves only FillDevice, and the calling test goes on.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Velnora", 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Registry numbers are stored with the lowest byte first, so these four bytes are the
        // number 3.
        const BYTE version[] = {3, 0, 0, 0};
        EXPECT_EQ(RegSetValueExW(key, u"Version", 0, REG_DWORD, version, 4), ERROR_SUCCESS);
        RegCloseKey(key);
        // Closed, as a program leaves it at its end: registry.db alone holds
        // every write, and no other process's close checkpoints ours into it.
        vnr::registry::UseFolder(device);
    }

    // Looks for the database itself and not the folder, so a device folder without a registry
    // counts as having none.
    bool HasDatabase(const fs::path& device) const { return fs::exists(device / "registry.db"); }
};

// Goes round twice: the tree read back from the second device must equal the first, and a new
// export from there must equal the first file byte for byte. The second check also covers the
// order of keys and values.
TEST_F(VnrReg, AnExportImportedIntoAnEmptyRegistryGivesTheSameKeysValuesTypesAndBytes) {
    FillDevice(Device("a"));
    const fs::path file = Folder() / "cards.reg";
    const RunResult exported = RunOn(Device("a"), {"export", file.string()});
    ASSERT_EQ(exported.code, 0) << exported.err;
    // The exported file may be read and written by its owner and by nobody else.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const RunResult imported = RunOn(Device("b"), {"import", file.string()});
    ASSERT_EQ(imported.code, 0) << imported.err;

    const std::vector<vnr::regfile::Key> original = TreeOf(Device("a"));
    const std::vector<vnr::regfile::Key> copy = TreeOf(Device("b"));
    EXPECT_EQ(copy, original);
    // Two empty trees would also be equal, so this makes sure there was something to compare.
    ASSERT_GE(original.size(), 7u);

    const RunResult again = RunOn(Device("b"), {"export", "-"});
    ASSERT_EQ(again.code, 0);
    EXPECT_EQ(again.out, ReadFile(file));
}

// The key is asked for in a different mix of cases, and the exported path must follow the registry
// and not the argument.
TEST_F(VnrReg, AKeyExportsWithTheCaseItIsStoredWith) {
    FillDevice(Device("a"));
    const RunResult exported = RunOn(Device("a"), {"export", "hkcu\\SOFTWARE\\vnr\\home", "-"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const RunResult imported = RunOn(Device("b"), {"import", "-"}, exported.out);
    ASSERT_EQ(imported.code, 0) << imported.err;
    const std::vector<vnr::regfile::Key> copy = TreeOf(Device("b"));
    ASSERT_EQ(copy.size(), 5u);  // both roots, Software, VNR, Home
    // Index 3 follows from the order in TreeOf: HKEY_CURRENT_USER is 0, Software 1, VNR 2, Home 3,
    // and HKEY_LOCAL_MACHINE comes last as 4.
    EXPECT_EQ(copy[3].path, u"HKEY_CURRENT_USER\\Software\\VNR\\Home");
    EXPECT_EQ(copy[3].values.size(), 3u);
}

// The file overwrites one value, deletes one, and names a value and a key that are not there.
// Deleting what is missing is no failure in an import, unlike in the delete command, which exits
// with 1 for it.
TEST_F(VnrReg, ImportMergesAndDeletesWhatTheFileSays) {
    FillDevice(Device("a"));
    const std::string file =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\VNR\\Home]\r\n"
        "\"FName\"=\"Ann\"\r\n"
        "\"Slogans\"=-\r\n"
        "\"Missing\"=-\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Empty]\r\n"
        "[-HKEY_CURRENT_USER\\Software\\NeverThere]\r\n"
        "[HKEY_CURRENT_USER\\Software\\VNR\\New]\r\n"
        "@=dword:00000007\r\n";
    const RunResult imported = RunOn(Device("a"), {"import", "-"}, file);
    ASSERT_EQ(imported.code, 0) << imported.err;

    const RunResult home = RunOn(Device("a"), {"query", "HKCU\\Software\\VNR\\Home"});
    // Street is not mentioned in the file and so must still be there. Its own line break is
    // printed as stored, which is why one value covers two lines of output.
    EXPECT_EQ(home.out, "FName\tREG_SZ\tAnn\nStreet\tREG_SZ\t1 Main St\r\nFlat 2\n");
    // Software\Empty had a key below it, so the deletion in the file has to take the whole branch.
    EXPECT_EQ(RunOn(Device("a"), {"query", "HKCU\\Software\\Empty"}).code, 1);
    EXPECT_EQ(RunOn(Device("a"), {"query", "HKCU\\Software\\VNR\\New"}).out, "(default)\tREG_DWORD\t7\n");
    EXPECT_EQ(RunOn(Device("a"), {"query", "HKCU\\Software\\VNR", "Department"}).out,
              "Department\tREG_SZ\tSales\n");
}

// Entries take effect in file order. Old and Inner vanish with the deletion, New is set on the key
// made again, and Last joins it although another key came between and the name is now spelled
// "home".
TEST_F(VnrReg, AKeyDeletedAndMadeAgainInOneFileHoldsOnlyWhatFollows) {
    const std::string file =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\VNR\\Home]\r\n"
        "\"Old\"=\"1\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\VNR\\Home\\Inner]\r\n"
        "[-HKEY_CURRENT_USER\\Software\\VNR\\Home]\r\n"
        "[HKEY_CURRENT_USER\\Software\\VNR\\Home]\r\n"
        "\"New\"=\"2\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\VNR\\Other]\r\n"
        "[HKEY_CURRENT_USER\\Software\\VNR\\home]\r\n"
        "\"Last\"=dword:00000003\r\n";
    const RunResult imported = RunOn(Device("a"), {"import", "-"}, file);
    ASSERT_EQ(imported.code, 0) << imported.err;
    // The output has no line for Inner, which a key left below Home would have produced.
    EXPECT_EQ(RunOn(Device("a"), {"query", "HKCU\\Software\\VNR\\Home"}).out,
              "New\tREG_SZ\t2\nLast\tREG_DWORD\t3\n");
}

// The fault comes at the end of the file, after a deletion and a new key. An import that applied
// entries while still reading would already have removed the cards by then.
TEST_F(VnrReg, AMalformedFileIsRefusedWithItsLineAndNothingIsImported) {
    FillDevice(Device("a"));
    const std::string before = RunOn(Device("a"), {"export", "-"}).out;
    const std::string file =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[-HKEY_CURRENT_USER\\Software\\VNR]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"a\"=\"b\"\r\n"
        "\"c\"=hex:01,02,\\\r\n"
        "  03,0g\r\n";
    WriteFile(Folder() / "bad.reg", file);
    const RunResult imported = RunOn(Device("a"), {"import", (Folder() / "bad.reg").string()});
    EXPECT_EQ(imported.code, 1);
    EXPECT_NE(imported.err.find("bad.reg: line 7:"), std::string::npos) << imported.err;
    EXPECT_NE(imported.err.find("nothing was imported"), std::string::npos) << imported.err;
    // A full export before and after shows that neither the deletion nor the new key took effect.
    EXPECT_EQ(RunOn(Device("a"), {"export", "-"}).out, before);

    // On a device without a registry, the refused file must not bring one into being either.
    EXPECT_EQ(RunOn(Device("fresh"), {"import", "-"}, file).code, 1);
    EXPECT_FALSE(HasDatabase(Device("fresh")));
}

TEST_F(VnrReg, AnOlderRegedit4FileIsRefusedClearly) {
    const RunResult imported = RunOn(Device("a"), {"import", "-"},
                                     "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"a\"=\"b\"\r\n");
    EXPECT_EQ(imported.code, 1);
    // The message has to name both the header it found and the one it needs.
    EXPECT_NE(imported.err.find("REGEDIT4"), std::string::npos) << imported.err;
    EXPECT_NE(imported.err.find("Windows Registry Editor Version 5.00"), std::string::npos) << imported.err;
    EXPECT_FALSE(HasDatabase(Device("a")));
}

// The input starts with the UTF-8 byte order mark and ends its lines with a line feed alone. The
// bytes C3 BC are ü in UTF-8, and they must come out of the query the same way.
TEST_F(VnrReg, AUtf8FileImports) {
    const RunResult imported =
        RunOn(Device("a"), {"import", "-"},
              "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\VNR\\Home]\n\"FName\"=\"J\xC3\xBCrgen\"\n");
    ASSERT_EQ(imported.code, 0) << imported.err;
    // The value is asked for as "fname" but shown with the case it was stored in.
    EXPECT_EQ(RunOn(Device("a"), {"query", "HKCU\\Software\\VNR\\Home", "fname"}).out,
              "FName\tREG_SZ\tJ\xC3\xBCrgen\n");
}

TEST_F(VnrReg, CommandsThatOnlyReadNeverCreateARegistry) {
    // On a device with no registry the two roots still answer, empty, so reading or exporting them
    // gives 0. A key or value below them is missing, which gives 1.
    const struct {
        std::vector<std::string> command;
        int code;
    } cases[] = {
        {{"query", "HKEY_CURRENT_USER"}, 0},
        {{"query", "HKEY_CURRENT_USER\\Software\\VNR"}, 1},
        {{"query", "HKEY_LOCAL_MACHINE", "Version"}, 1},
        {{"export", "-"}, 0},
        {{"export", "HKCU\\Software\\VNR", (Folder() / "out.reg").string()}, 1},
    };
    // The cases run on one device, so a registry made by an early case would also fail the checks
    // after it.
    for (const auto& c : cases) {
        const RunResult result = RunOn(Device("fresh"), c.command);
        EXPECT_EQ(result.code, c.code) << c.command[0] << " " << c.command[1] << ": " << result.err;
        EXPECT_FALSE(HasDatabase(Device("fresh"))) << c.command[0] << " " << c.command[1];
    }
    EXPECT_FALSE(fs::exists(Folder() / "out.reg")) << "a key that is not there exports nothing";
}

// The arguments go to Run exactly as listed, with --device spelled out, because several cases test
// that option itself.
struct ExitCase {
    std::vector<std::string> arguments;
    int code;
};

// 0 means done, 1 means a well-formed command that could not be carried out, and 2 means the
// command line itself was wrong. A missing key is therefore 1, while a key path with an unknown
// root or an empty part is 2.
TEST_F(VnrReg, ExitCodesSayDoneFailedOrWrongUsage) {
    const std::string device = Device("a").string();
    FillDevice(Device("a"));
    // All cases share the filled device. The ones expected to succeed only print or read, so the
    // order of the table does not affect the results.
    const ExitCase cases[] = {
        {{}, 2},
        {{"--bogus"}, 2},
        {{"-x", "query", "HKCU"}, 2},
        {{"frobnicate"}, 2},
        {{"--device"}, 2},
        {{"--device", device}, 2},
        {{"--device", device, "--desktop", device, "query", "HKCU"}, 2},
        {{"--device", device, "query"}, 2},
        {{"--device", device, "query", "HKEY_NOWHERE\\X"}, 2},
        {{"--device", device, "query", "HKCU\\a\\\\b"}, 2},
        {{"--device", device, "query", "HKCU", "v", "extra"}, 2},
        {{"--device", device, "set", "HKCU\\Software\\X", "v"}, 2},
        {{"--device", device, "set", "HKCU\\Software\\X", "v", "--dword", "ten"}, 2},
        {{"--device", device, "set", "HKCU\\Software\\X", "v", "--binary", "abc"}, 2},
        {{"--device", device, "set", "HKCU\\Software\\X", "v", "--text", "x"}, 2},
        {{"--device", device, "export"}, 2},
        {{"--device", device, "import"}, 2},
        {{"--device", device, "query", "HKCU\\Software\\Missing"}, 1},
        {{"--device", device, "query", "HKCU\\Software\\VNR", "Missing"}, 1},
        {{"--device", device, "delete", "HKCU\\Software\\Missing"}, 1},
        {{"--device", device, "delete", "HKCU\\Software\\VNR", "Missing"}, 1},
        {{"--device", device, "delete", "HKEY_LOCAL_MACHINE"}, 1},
        {{"--device", device, "export", "HKCU\\Software\\Missing", "-"}, 1},
        {{"--device", device, "import", (Folder() / "no-such.reg").string()}, 1},
        {{"--device", device, "export", "HKCU\\Software", (Folder() / "no-such-dir" / "x.reg").string()}, 1},
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"--device", device, "query", "HKCU\\Software\\VNR"}, 0},
        {{"--device=" + device, "query", "HKCU\\Software\\VNR", "department"}, 0},
    };
    for (const ExitCase& c : cases) {
        const RunResult result = Run(c.arguments);
        std::string shown;
        for (const std::string& argument : c.arguments) {
            shown += argument + " ";
        }
        EXPECT_EQ(result.code, c.code) << shown << "\n" << result.err;
        // Wrong usage is answered with the usage text on standard error, while a failed command
        // gives a message that starts with the program's name.
        if (c.code == 2) {
            EXPECT_NE(result.err.find("usage: vnr-reg"), std::string::npos) << shown;
        }
        if (c.code == 1) {
            EXPECT_TRUE(result.err.starts_with("vnr-reg: ")) << shown << "\n" << result.err;
        }
    }
}

TEST_F(VnrReg, HelpExplainsEveryCommandAndOption) {
    const RunResult help = Run({"--help"});
    ASSERT_EQ(help.code, 0);
    // The help goes to standard output, since it was asked for and exits with 0.
    for (const char* part :
         {"query KEY [VALUE]", "set KEY VALUE", "--sz", "--expand-sz", "--dword", "--binary",
          "delete KEY [VALUE]", "export [KEY] FILE|-", "import FILE|-", "backup [--replace] FILE",
          "--device DIR", "--desktop", "--version", "REGEDIT4", "Exit status"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    const RunResult version = Run({"--version"});
    EXPECT_TRUE(version.out.starts_with("vnr-reg ")) << version.out;
}

// One sequence on one device: each step works on what the earlier ones left, so the steps cannot
// be reordered.
TEST_F(VnrReg, SetQueryAndDeleteAsAPersonUsesThem) {
    const fs::path a = Device("a");
    const std::string home = "HKEY_CURRENT_USER\\Software\\VNR\\Home";
    EXPECT_EQ(RunOn(a, {"set", home, "FName", "--sz", "Ann \"A\" Lee"}).code, 0);
    EXPECT_EQ(RunOn(a, {"set", home, "Count", "--dword", "0x10"}).code, 0);
    // Commas and blanks may both separate the bytes; the three pairs come back as 0102ff.
    EXPECT_EQ(RunOn(a, {"set", home, "Blob", "--binary", "01,02 ff"}).code, 0);
    EXPECT_EQ(RunOn(a, {"set", home, "", "--expand-sz", "%HOME%"}).code, 0);
    EXPECT_EQ(RunOn(a, {"set", home + "\\Inner", "X", "--sz", "y"}).code, 0);
    // Differs from Count only in case, so it replaces 0x10, which is 16, with 17. The listing
    // below shows a single value, still in its first place and with its first spelling.
    EXPECT_EQ(RunOn(a, {"set", home, "count", "--dword", "17"}).code, 0);

    // Values are listed in the order they were first set, followed by the keys below with their
    // full paths.
    const RunResult all = RunOn(a, {"query", "hkcu\\software\\vnr\\HOME"});
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out,
              "FName\tREG_SZ\tAnn \"A\" Lee\n"
              "Count\tREG_DWORD\t17\n"
              "Blob\tREG_BINARY\t0102ff\n"
              "(default)\tREG_EXPAND_SZ\t%HOME%\n"
              "HKEY_CURRENT_USER\\Software\\VNR\\Home\\Inner\n");
    // An empty value name asks for the default value alone; leaving the argument out lists the
    // whole key.
    EXPECT_EQ(RunOn(a, {"query", home, ""}).out, "(default)\tREG_EXPAND_SZ\t%HOME%\n");

    vnr::registry::UseFolder(a);
    const auto raw = scratch::ReadRaw(u"Software\\VNR\\Home", u"FName");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, REG_SZ);
    // Text set by the command is stored with one terminator and no padding: 11 characters and a
    // null, 24 bytes.
    EXPECT_EQ(raw->data, WithNull(u"Ann \"A\" Lee"));
    // Written in the program's own stored form, so the query must show the text only and nothing
    // of what follows it.
    WriteRaw(u"Software\\VNR\\Home", u"LName", REG_SZ, StoredForm(u"Lee"));
    EXPECT_EQ(RunOn(a, {"query", home, "LName"}).out, "LName\tREG_SZ\tLee\n");

    EXPECT_EQ(RunOn(a, {"delete", home, "count"}).code, 0);
    EXPECT_EQ(RunOn(a, {"query", home, "Count"}).code, 1);
    // Home still has Inner below it at this point, and the delete takes both.
    EXPECT_EQ(RunOn(a, {"delete", home}).code, 0);
    const RunResult gone = RunOn(a, {"query", home});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find("no such key"), std::string::npos) << gone.err;
    EXPECT_EQ(RunOn(a, {"query", "HKCU\\Software\\VNR"}).out, "");
}

// Writes the same key and value name into three registries with different text. What each query
// prints then tells which registry the options led to.
TEST_F(VnrReg, TheFolderOptionsAndTheirDefaultsChooseTheRegistry) {
    EXPECT_EQ(Run({"set", "HKCU\\Software\\X", "v", "--sz", "device"}).code, 0);
    EXPECT_TRUE(HasDatabase(Folder() / "default-device"));
    // The folder after --desktop is optional: here the next word is the command and the default
    // folder is used, while further down a path follows and is taken as the folder.
    EXPECT_EQ(Run({"--desktop", "set", "HKCU\\Software\\X", "v", "--sz", "desktop"}).code, 0);
    EXPECT_TRUE(HasDatabase(Folder() / "default-desktop"));
    EXPECT_EQ(Run({"--desktop", Device("d").string(), "set", "HKCU\\Software\\X", "v", "--sz", "mine"}).code,
              0);
    EXPECT_TRUE(HasDatabase(Device("d")));

    EXPECT_EQ(Run({"query", "HKCU\\Software\\X", "v"}).out, "v\tREG_SZ\tdevice\n");
    EXPECT_EQ(Run({"--desktop", "query", "HKCU\\Software\\X", "v"}).out, "v\tREG_SZ\tdesktop\n");
    EXPECT_EQ(Run({"--desktop", Device("d").string(), "query", "HKCU\\Software\\X", "v"}).out,
              "v\tREG_SZ\tmine\n");
}

// Neither source has an end. Run waits without a time limit, so an import that kept reading would
// hang here and not fail.
TEST_F(VnrReg, AnImportThatNeverEndsIsRefusedAtItsLimit) {
    const fs::path a = Device("a");
    // Zeros are one line that never ends; random bytes are not text.
    const std::pair<const char*, const char*> endless[] = {
        {"/dev/zero", "line 1: the line is longer than 4194304 characters"},
        {"/dev/urandom", "nothing was imported"},
    };
    // Random bytes may be refused for different reasons from run to run, so only the closing words
    // are expected for them. For the zeros the limit is exact: 4,194,304 characters, which is 4 ×
    // 1,024 × 1,024.
    for (const auto& [file, says] : endless) {
        const RunResult result = RunOn(a, {"import", file});
        EXPECT_EQ(result.code, 1) << file;
        EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
    }
    EXPECT_FALSE(HasDatabase(a));
}

TEST_F(VnrReg, AnExportLargerThanAnyFileCapImportsAgainByteForByte) {
    // Cards as the program stores them: 24 values of 1,024 bytes each, which
    // .reg files carry as hex, about 158 KB a card; 460 of them are more than
    // the 64 MiB an import once took whole. (bench/odd-inputs.sh does the same
    // with 2,000 cards, 316 MB.)
    std::vector<vnr::regfile::Key> cards = {{u"HKEY_CURRENT_USER\\Software\\VNR", {}}};
    for (int card = 0; card < 460; card++) {
        vnr::regfile::Key key{
            u"HKEY_CURRENT_USER\\Software\\VNR\\Card" + vnr::Utf8ToUtf16(std::to_string(card)), {}};
        for (int field = 0; field < 24; field++) {
            std::vector<BYTE> data = WithNull(
                vnr::Utf8ToUtf16("value " + std::to_string(field) + " of card " + std::to_string(card)));
            // Fills the text and its terminator up with zeros to 1,024 bytes, so every value has
            // the same stored size whatever its text.
            data.resize(1024, 0);
            key.values.push_back({u"Field" + vnr::Utf8ToUtf16(std::to_string(field)), REG_SZ, data});
        }
        cards.push_back(std::move(key));
    }
    std::string written;
    std::vector<std::string> leftOut;
    // Write puts what a .reg file cannot express into leftOut, so an empty list means that the
    // text holds all the cards.
    vnr::regfile::Write(cards, written, leftOut);
    ASSERT_TRUE(leftOut.empty());
    // 64 << 20 is 67,108,864 bytes. If the cards were made smaller or fewer, this stops the test
    // from passing without a file of the size it is about.
    ASSERT_GT(written.size(), std::size_t{64} << 20);
    WriteFile(Folder() / "cards.reg", written);

    const fs::path a = Device("a");
    const RunResult imported = RunOn(a, {"import", (Folder() / "cards.reg").string()});
    ASSERT_EQ(imported.code, 0) << imported.err;
    // The comparison needs the keys in the order they were imported: Card10 comes after Card9, and
    // not between Card1 and Card2 as sorting by name would put it.
    const RunResult exported = RunOn(a, {"export", "HKCU\\Software\\VNR", (Folder() / "again.reg").string()});
    ASSERT_EQ(exported.code, 0) << exported.err;
    // The export is the file imported, so it imports again and gives the same values.
    EXPECT_TRUE(ReadFile(Folder() / "again.reg") == written) << "the export differs from the file imported";
}

TEST_F(VnrReg, AnExportCutInsideAWrappedValueImportsNothing) {
    const fs::path a = Device("a");
    const fs::path b = Device("b");
    FillDevice(a);
    const std::string file = RunOn(a, {"export", "HKCU\\Software\\VNR\\Home", "-"}).out;
    // Cut at the line end after the first line of the padded FName value.
    const std::string line = std::string("\"FName\"=hex(1):");
    std::string wide;
    // The export is UTF-16 with the low byte first, so each ASCII character is found as its own
    // byte followed by a zero byte.
    for (char c : line) {
        wide += c;
        wide += '\0';
    }
    const std::size_t value = file.find(wide);
    ASSERT_NE(value, std::string::npos);
    // Looks for the first line feed after the start of the value, and the 2 keeps both of its
    // bytes. What remains is valid text that stops right after a continuation mark, with the rest
    // of the value missing.
    const std::size_t cut = file.find(std::string("\n\0", 2), value) + 2;
    WriteFile(Folder() / "cut.reg", file.substr(0, cut));
    const RunResult result = RunOn(b, {"import", (Folder() / "cut.reg").string()});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("nothing was imported"), std::string::npos) << result.err;
    EXPECT_FALSE(HasDatabase(b));
}

// Names are tested through both ways in, the set command and a .reg file. The first is refused as
// wrong usage with 2, the second as a failed import with 1.
TEST_F(VnrReg, SetAndImportRefuseNamesWithALineBreakOrOfBlanksOnlySoEverythingSetCanBeExported) {
    const fs::path a = Device("a");
    // Besides \n and \r, the vertical tab, form feed, U+0085, U+2028 and U+2029 count as line
    // breaks. Blanks likewise go beyond the space: the tab, U+00A0 and U+3000 are among them.
    const struct {
        std::string key;
        std::string value;
        const char* says;
    } refused[] = {
        {"HKCU\\Software\\VNR\\two\nlines", "v", "line break"},
        {"HKCU\\Software\\VNR\\cr\rname", "v", "line break"},
        {"HKCU\\Software\\VNR\\vt\vname", "v", "line break"},
        {"HKCU\\Software\\VNR\\ff\fname", "v", "line break"},
        {"HKCU\\Software\\VNR\\nel\u0085name", "v", "line break"},
        {"HKCU\\Software\\VNR\\ls\u2028name", "v", "line break"},
        {"HKCU\\Software\\VNR\\ps\u2029name", "v", "line break"},
        {"HKCU\\Software\\   \\VNR", "v", "blanks only"},
        {"HKCU\\Software\\\u3000", "v", "blanks only"},
        {"HKCU\\Software\\VNR\\Home", "two\nlines", "line break"},
        {"HKCU\\Software\\VNR\\Home", "cr\r", "line break"},
        {"HKCU\\Software\\VNR\\Home", "ls\u2028", "line break"},
        {"HKCU\\Software\\VNR\\Home", "\u0085", "line break"},
        {"HKCU\\Software\\VNR\\Home", "   ", "blanks only"},
        {"HKCU\\Software\\VNR\\Home", "\t\u00A0", "blanks only"},
    };
    for (const auto& c : refused) {
        const RunResult set = RunOn(a, {"set", c.key, c.value, "--sz", "x"});
        EXPECT_EQ(set.code, 2) << c.key << " " << c.value;
        EXPECT_NE(set.err.find(c.says), std::string::npos) << set.err;
        // The same names in a .reg file, UTF-8 as a person writes one.
        const std::string file =
            "Windows Registry Editor Version 5.00\n\n[" + c.key + "]\n\"" + c.value + "\"=\"x\"\n";
        const RunResult imported = RunOn(a, {"import", "-"}, file);
        EXPECT_EQ(imported.code, 1) << c.key << " " << c.value;
        // A line feed ends the .reg line itself, which is refused for that.
        if ((c.key + c.value).find('\n') == std::string::npos) {
            EXPECT_NE(imported.err.find(c.says), std::string::npos) << imported.err;
        }
        EXPECT_NE(imported.err.find("nothing was imported"), std::string::npos) << imported.err;
    }
    // Checked once after all the cases: none of the refused commands and imports made a registry
    // on this device.
    EXPECT_FALSE(HasDatabase(a));
    // Blanks around other characters make a name like any other.
    EXPECT_EQ(RunOn(a, {"set", "HKCU\\Software\\ Home ", " v ", "--sz", "x"}).code, 0);
}

// WriteRaw stores the name directly, without the checks that set and import make. Query and both
// ways of deleting must still accept such a name, or the key could not be removed with this tool.
TEST_F(VnrReg, AKeyOfBlanksOnlyMadeElsewhereCanStillBeFoundAndDeleted) {
    const fs::path a = Device("a");
    vnr::registry::UseFolder(a);
    WriteRaw(u"Software\\VNR\\   ", u"FName", REG_SZ, StoredForm(u"older"));
    EXPECT_EQ(RunOn(a, {"query", "HKCU\\Software\\VNR\\   ", "FName"}).out, "FName\tREG_SZ\tolder\n");
    // Leaving a key out does not make the export fail; it exits with 0 and names the key on
    // standard error.
    const RunResult exported = RunOn(a, {"export", "HKCU\\Software\\VNR", (Folder() / "all.reg").string()});
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(
        exported.err.find("left out of the export: the key \"HKEY_CURRENT_USER\\Software\\VNR\\   \" has "
                          "a name of blanks only"),
        std::string::npos)
        << exported.err;
    // The same name that an import refuses to create is accepted in an entry that deletes it.
    const std::string deleting =
        "Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\Software\\VNR\\   ]\r\n";
    const RunResult imported = RunOn(a, {"import", "-"}, deleting);
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(RunOn(a, {"query", "HKCU\\Software\\VNR"}).out, "");
    // The import has just removed the key, so it is made again to try the delete command on it.
    WriteRaw(u"Software\\VNR\\   ", u"FName", REG_SZ, StoredForm(u"again"));
    EXPECT_EQ(RunOn(a, {"delete", "HKCU\\Software\\VNR\\   "}).code, 0);
    EXPECT_EQ(RunOn(a, {"query", "HKCU\\Software\\VNR"}).out, "");
}

TEST_F(VnrReg, ANameWithALineBreakMadeElsewhereIsLeftOutOfTheExportAndTheRestIsWritten) {
    const fs::path a = Device("a");
    const fs::path b = Device("b");
    FillDevice(a);
    vnr::registry::UseFolder(a);
    WriteRaw(u"Software\\VNR\\bad\nkey", u"FName", REG_SZ, StoredForm(u"hidden"));
    // This key's own name is harmless, but its path contains the break in its parent's name, so it
    // cannot be written either.
    scratch::MakeKey(u"Software\\VNR\\bad\nkey\\below");
    WriteRaw(u"Software\\VNR\\Home", u"bad\rvalue", REG_DWORD, {1, 0, 0, 0});
    const RunResult exported = RunOn(a, {"export", "HKCU\\Software\\VNR", (Folder() / "all.reg").string()});
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(exported.err.find("bad\nkey"), std::string::npos) << exported.err;
    EXPECT_NE(exported.err.find("bad\rvalue"), std::string::npos) << exported.err;
    const RunResult imported = RunOn(b, {"import", (Folder() / "all.reg").string()});
    ASSERT_EQ(imported.code, 0) << imported.err;
    // Every other key and value of the cards came across.
    std::vector<vnr::regfile::Key> expected = TreeOf(a);
    // Cuts the source tree down to what the export should contain: first the keys outside VNR go,
    // which were not asked for, then those whose path does not fit on one line.
    std::erase_if(expected, [](const vnr::regfile::Key& key) {
        return !key.path.starts_with(u"HKEY_CURRENT_USER\\Software\\VNR") ||
               !vnr::regtool::FitsOneLine(key.path);
    });
    for (vnr::regfile::Key& key : expected) {
        std::erase_if(key.values,
                      [](const vnr::regfile::Value& v) { return !vnr::regtool::FitsOneLine(v.name); });
    }
    std::vector<vnr::regfile::Key> got = TreeOf(b);
    // Only keys outside VNR are dropped here. The names are not filtered on this side, so a bad
    // name that did come across would show as a difference.
    std::erase_if(got, [](const vnr::regfile::Key& key) {
        return !key.path.starts_with(u"HKEY_CURRENT_USER\\Software\\VNR");
    });
    EXPECT_EQ(got, expected);
    // Keeps the comparison from passing on two lists that the filters emptied.
    EXPECT_GT(expected.size(), 2u);
}

// What a terminal of its own shows of vnr-reg's standard output and error.
std::string RunOnTerminal(const std::vector<std::string>& arguments) {
    // This is not a method of the fixture and adds no device, so callers have to pass --device
    // themselves.
    return vnr::test::RunProgram(
               VNR_REG_BINARY, {.arguments = arguments, .environment = {}, .folder = {}, .onTerminal = true})
        .out;
}

TEST_F(VnrReg, QueryShowsControlCharactersEscapedOnATerminalAndAsStoredElsewhere) {
    const fs::path a = Device("a");
    vnr::registry::UseFolder(a);
    // The escape character and the bell are control characters that a terminal acts on. They stand
    // in a value name, in its data and, below, in a key name, since the query prints all three.
    WriteRaw(u"Software\\VNR\\Home", u"FName\x1b[31m", REG_SZ, WithNull(u"red\x1b]52;c;aGk=\x07 text"));
    scratch::MakeKey(u"Software\\VNR\\Home\\\x1b[2Jclear");
    const std::string device = "--device=" + a.string();
    const std::string onTerminal = RunOnTerminal({device, "query", "HKCU\\Software\\VNR\\Home"});
    EXPECT_EQ(onTerminal.find('\x1b'), std::string::npos) << onTerminal;
    // Only the control characters inside names and data are escaped. The tabs between the columns
    // and the line end stay real.
    EXPECT_NE(onTerminal.find("FName\\x1b[31m\tREG_SZ\tred\\x1b]52;c;aGk=\\x07 text\n"), std::string::npos)
        << onTerminal;
    // The two backslashes in the output have different roles: the first separates the keys of the
    // path, the second begins the escape \x1b.
    EXPECT_NE(onTerminal.find("HKEY_CURRENT_USER\\Software\\VNR\\Home\\\\x1b[2Jclear\n"), std::string::npos)
        << onTerminal;
    // An error message repeats the name from the command line, so it needs the same escaping as
    // stored data.
    const std::string failed = RunOnTerminal({device, "query", "HKCU\\Software\\VNR\\Home", "no\x1b[5mne"});
    EXPECT_EQ(failed.find('\x1b'), std::string::npos) << failed;
    EXPECT_NE(failed.find("no\\x1b[5mne"), std::string::npos) << failed;

    // With standard output going to a file, the same listing must carry the original bytes.
    const RunResult toFile = RunOn(a, {"query", "HKCU\\Software\\VNR\\Home"});
    EXPECT_EQ(toFile.out,
              "FName\x1b[31m\tREG_SZ\tred\x1b]52;c;aGk=\x07 text\n"
              "HKEY_CURRENT_USER\\Software\\VNR\\Home\\\x1b[2Jclear\n");
}

TEST_F(VnrReg, AnExportToATerminalShowsTextWithControlCharactersEscapedAndAPipeGetsTheBytes) {
    const fs::path a = Device("a");
    vnr::registry::UseFolder(a);
    WriteRaw(u"Software\\VNR\\\x1b]2;owned\x07", u"FName", REG_SZ, WithNull(u"J\x1b[2J\x1b[H"));
    const std::string device = "--device=" + a.string();
    const std::string shown = RunOnTerminal({device, "export", "HKCU\\Software\\VNR", "-"});
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    // ASCII text in UTF-16 has a zero byte in every character, so finding none shows that the
    // terminal got plain text.
    EXPECT_EQ(shown.find('\0'), std::string::npos) << "shown as text, not as UTF-16: " << shown;
    EXPECT_NE(shown.find("Windows Registry Editor Version 5.00\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[HKEY_CURRENT_USER\\Software\\VNR\\\\x1b]2;owned\\x07]\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\"FName\"=\"J\\x1b[2J\\x1b[H\"\n"), std::string::npos) << shown;

    // A file and a pipe get the UTF-16 file exactly.
    const RunResult toFile = RunOn(a, {"export", "HKCU\\Software\\VNR", (Folder() / "out.reg").string()});
    ASSERT_EQ(toFile.code, 0) << toFile.err;
    const std::string written = ReadFile(Folder() / "out.reg");
    // FF FE is the byte order mark of UTF-16 with the low byte first.
    EXPECT_TRUE(written.starts_with("\xFF\xFE"));
    // The literal is split because \0 directly followed by 2 would be read as the single octal
    // escape \02. The length 8 is needed too, since the string would otherwise end at its first
    // null.
    EXPECT_NE(written.find(std::string("\x1b\0[\0"
                                       "2\0J\0",
                                       8)),
              std::string::npos);
    EXPECT_EQ(RunOn(a, {"export", "HKCU\\Software\\VNR", "-"}).out, written);
    std::string piped;
    // The single quotes keep the shell from interpreting the backslashes in the key path. Piping
    // into cat gives vnr-reg a real pipe, where Run gives it a file.
    const std::string command =
        std::string("'") + VNR_REG_BINARY + "' '" + device + "' export 'HKCU\\Software\\VNR' - | cat";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    // Appends by the count read and not up to a null, because the UTF-16 output is full of zero
    // bytes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        piped.append(buffer, n);
    }
    // A pipeline's status is that of its last command, here cat. The comparison after it is what
    // checks the output of vnr-reg.
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(piped, written);
}

TEST_F(VnrReg, ACorruptRegistryIsRefusedAndLeftAsItWas) {
    const fs::path a = Device("a");
    fs::create_directories(a);
    std::string garbage = "this is not a registry at all";
    // Filled up to 8,192 bytes, so the file is neither empty nor short, but it does not begin as
    // an SQLite database must.
    garbage.resize(8192, 'x');
    WriteFile(a / "registry.db", garbage);
    const std::vector<std::vector<std::string>> commands = {
        {"query", "HKCU"},
        {"set", "HKCU\\Software\\X", "v", "--sz", "x"},
        {"delete", "HKCU\\Software\\X"},
        {"export", "-"},
        {"import", "-"},
    };
    // A well-formed file, so that the import is refused because of the registry and not because of
    // its input.
    const std::string file =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n";
    for (const std::vector<std::string>& command : commands) {
        const RunResult result = RunOn(a, command, file);
        EXPECT_EQ(result.code, 1) << command[0];
        EXPECT_NE(result.err.find("registry.db"), std::string::npos) << command[0] << ": " << result.err;
        // Checked after each command, so a change is reported with the command that made it.
        EXPECT_EQ(ReadFile(a / "registry.db"), garbage) << command[0];
    }
}

// What SQLite says of a file opened on its own.
std::string IntegrityOf(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot be opened";
    // Opens without SQLITE_OPEN_CREATE, so a missing file is an error and does not turn into a
    // new, empty and perfectly sound database.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            // The check gives the single row "ok" for a sound database and otherwise describes
            // problems, of which the first row is kept. The text belongs to the statement, so it
            // is copied before the finalize below.
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        } else {
            verdict = sqlite3_errmsg(db);
        }
        sqlite3_finalize(stmt);
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths.
    // The statement has to be finalized first, or the close would be refused.
    sqlite3_close(db);
    return verdict;
}

// A copy restored as the README says: the file alone, as registry.db of a fresh device.
fs::path Restore(const fs::path& copy, const fs::path& device) {
    fs::create_directories(device);
    // copy_file throws if the target exists, so the device must not have a registry yet.
    fs::copy_file(copy, device / "registry.db");
    return device;
}

TEST_F(VnrReg, ABackupIsAWholeRegistryThatNeedsNoOtherFile) {
    FillDevice(Device("a"));
    const fs::path copy = Folder() / "cards.db";
    const RunResult backup = RunOn(Device("a"), {"backup", copy.string()});
    ASSERT_EQ(backup.code, 0) << backup.err;
    EXPECT_EQ(backup.err, "");
    // These are the files SQLite may keep beside a database. One left here would mean that the
    // copy is not complete by itself.
    for (const char* beside : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(fs::exists(copy.string() + beside)) << beside;
    }
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<vnr::regfile::Key> original = TreeOf(Device("a"));
    EXPECT_EQ(TreeOf(Restore(copy, Device("restored"))), original);
    ASSERT_GE(original.size(), 7u);
    // Comes after the copy was restored, so opening the backup itself here cannot influence the
    // tree compared above.
    EXPECT_EQ(IntegrityOf(copy), "ok");
    EXPECT_EQ(RunOn(Device("restored"), {"query", "HKCU\\Software\\VNR\\Home", "FName"}).code, 0);
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The order in which a folder is iterated is unspecified; sorting lets the result be compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(VnrReg, WhatKilledBackupsLeftIsRemovedByTheNextAndARunningOnesCopyIsKept) {
    FillDevice(Device("a"));
    // Adds 300 values of 511 characters, which is about 300 KB of data for each backup to copy.
    for (int i = 0; i < 300; i++) {
        WriteRaw(u"Software\\VNR\\Card" + vnr::Utf8ToUtf16(std::to_string(i)), u"Slogans", REG_SZ,
                 StoredForm(std::u16string(511, u'x')));
    }
    const fs::path folder = Folder() / "backups";
    fs::create_directories(folder);
    // Backups killed at every moment of their run.
    for (int round = 0; round < 10; round++) {
        // The rounds wait 0, 1,500 and so on up to 13,500 microseconds before the kill, so they
        // stop the backup at different points. Run cannot be used, as it waits for the end. With
        // --replace, a round that finished in time does not block the next.
        std::vector<std::string> argv = {VNR_REG_BINARY, "--device",  Device("a").string(),
                                         "backup",       "--replace", (folder / "bk1.db").string()};
        std::vector<char*> pointers;
        for (std::string& word : argv) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ), 0);
        ::usleep(static_cast<useconds_t>(round * 1500));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // Gives a process number that belongs to nobody: the child ends at once and is waited for. It
    // leaves through _exit so that it does not run the test program's own exit handlers.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(gone, &status, 0);
    // As a backup killed before any of the above would have left them, and
    // the copy of one still running.
    const std::string goneCopy = ".bk1.db.copy-" + std::to_string(gone) + "-aB3dE9";
    // This process is alive for the whole test, so its number stands for a backup still at work.
    const std::string runningCopy = ".bk1.db.copy-" + std::to_string(::getpid()) + "-Zz9yX1";
    for (const std::string& name : {goneCopy, goneCopy + "-journal", runningCopy}) {
        WriteFile(folder / name, "a copy half made");
    }
    const RunResult backup = RunOn(Device("a"), {"backup", "--replace", (folder / "bk1.db").string()});
    ASSERT_EQ(backup.code, 0) << backup.err;
    // The exact list proves both halves: everything from the killed rounds and the ended process
    // is gone, and the running one's copy is still there. It sorts first because of its leading
    // dot.
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{runningCopy, "bk1.db"}));
    EXPECT_EQ(IntegrityOf(folder / "bk1.db"), "ok");
}

TEST_F(VnrReg, ABackupReplacesNoFileUnlessAskedToAndNeverTheRegistryItself) {
    FillDevice(Device("a"));
    const fs::path taken = Folder() / "taken.db";
    const fs::path registry = Device("a") / "registry.db";
    // `replaced` says whether the file taken.db must have changed, whatever the command did
    // otherwise.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int code;
        bool replaced;
    } cases[] = {
        {"a file that is there", {"backup", taken.string()}, 1, false},
        {"a file that is there, with --replace", {"backup", "--replace", taken.string()}, 0, true},
        {"--replace after the file", {"backup", taken.string(), "--replace"}, 0, true},
        {"the registry itself", {"backup", "--replace", registry.string()}, 1, false},
        {"no file", {"backup"}, 2, false},
        {"two files", {"backup", taken.string(), taken.string() + "2"}, 2, false},
        {"standard output", {"backup", "-"}, 2, false},
    };
    for (const auto& c : cases) {
        // Written anew for each case, because a case that succeeds replaces it.
        WriteFile(taken, "keep me");
        const std::string registryBefore = ReadFile(registry);
        const RunResult result = RunOn(Device("a"), c.arguments);
        EXPECT_EQ(result.code, c.code) << c.what << ": " << result.err;
        EXPECT_EQ(ReadFile(taken) != "keep me", c.replaced) << c.what;
        EXPECT_TRUE(ReadFile(registry) == registryBefore) << c.what << ": the registry is left as it was";
        if (c.code == 1) {
            EXPECT_TRUE(result.err.starts_with("vnr-reg: registry: ")) << c.what << ": " << result.err;
        }
    }
    // With no registry to copy, the command fails and leaves neither a registry nor a target file.
    const RunResult none = RunOn(Device("fresh"), {"backup", (Folder() / "none.db").string()});
    EXPECT_EQ(none.code, 1);
    EXPECT_FALSE(HasDatabase(Device("fresh"))) << "a backup never makes a registry";
    EXPECT_FALSE(fs::exists(Folder() / "none.db"));
}

// Another process adds keys K0, K1, ... one write each, as fast as it can;
// a copy of one moment holds exactly the first few of them, whole.
TEST_F(VnrReg, ABackupTakenWhileAnotherProcessWritesHoldsOneMomentWhole) {
    const fs::path device = Device("busy");
    vnr::registry::UseFolder(device);
    scratch::MakeKey(u"Software\\Steady");
    constexpr int kBeforeBackup = 20;
    // The pipe lets the writer report that enough keys exist, so the backup starts neither too
    // early nor after a guessed delay.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ready[0]);
        // An SQLite connection must not be carried over a fork, so the child chooses the folder
        // again for itself before it writes.
        vnr::registry::UseFolder(device);
        for (int i = 0;; ++i) {
            HKEY key = nullptr;
            const std::u16string name = u"Software\\Steady\\K" + vnr::Utf8ToUtf16(std::to_string(i));
            if (RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
                ::_exit(1);
            }
            RegCloseKey(key);
            // Reached after K0 to K20 are written, so 21 keys exist when the byte is sent. The
            // loop then goes on without end until the parent kills it.
            if (i == kBeforeBackup) {
                (void)!::write(ready[1], "r", 1);
            }
        }
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its own writing end, so if the writer dies early the read returns 0
    // and the test fails here with a message, where it would otherwise wait for ever.
    ASSERT_EQ(::read(ready[0], &c, 1), 1)
        << "the writer stopped before it wrote " << kBeforeBackup << " keys";
    ::close(ready[0]);
    const fs::path copy = Folder() / "moment.db";
    // The writer is still adding keys while this runs; it is killed only afterwards, before any
    // check that could end the test.
    const RunResult backup = RunOn(device, {"backup", copy.string()});
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_EQ(backup.code, 0) << backup.err;

    EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
    EXPECT_EQ(IntegrityOf(copy), "ok");
    vnr::registry::UseFolder(Restore(copy, Device("restored")));
    const std::vector<std::u16string> names = scratch::SubKeyNames(u"Software\\Steady");
    // More than 20 means at least the 21 keys from K0 to K20, all written before the backup began.
    ASSERT_GT(names.size(), static_cast<std::size_t>(kBeforeBackup))
        << "the copy holds what was written before";
    // The names come in the order they were made, so entry i has to be K followed by i. One
    // missing key would shift all the later ones and fail from there on.
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], u"K" + vnr::Utf8ToUtf16(std::to_string(i)))
            << "no key missing between the first and last";
    }
}

}  // namespace
