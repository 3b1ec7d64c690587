// A registry.db that is damaged, or that is not a file at all, is refused by
// vnr-reg and by the card program with one line naming it, and is never
// written to: the file is byte for byte what it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/Backup.h"
#include "platform/registry/Registry.h"
#include "tests/store/ScratchRegistry.h"

// POSIX leaves it to the program to declare environ. It is handed to posix_spawn so that the
// children run in the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The code stays -1 unless the program exited by itself, so a crash or a failed start cannot pass
// for an expected 0 or 1.
struct RunResult {
    int code = -1;
    std::string err;
};

// Read in binary so that two readings can be compared byte for byte. A path that cannot be opened
// reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts lines, not occurrences: a line that holds the text twice adds one. A last line without
// its line feed counts too. In "a\nb a", looking for "a", the first pass takes "a" and moves start
// to 2, the second finds no line feed, takes "b a" up to the end, and the count is 2.
int CountLines(const std::string& text, const std::string& containing) {
    int count = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        count += text.substr(start, end - start).find(containing) != std::string::npos;
        start = end + 1;
    }
    return count;
}

// Runs a program to its end and keeps its exit code and error text. Input and errors go through
// files in the scratch folder, not pipes, so neither side can block on a full pipe while this one
// waits. The arguments are taken by value because argv needs writable strings.
RunResult RunProgram(const fs::path& scratch, std::vector<std::string> arguments,
                     const std::string& input = "") {
    const fs::path in = scratch / "stdin";
    const fs::path err = scratch / "stderr";
    // The temporary stream is closed at the end of this statement, so the input is complete on
    // disk before the child opens it.
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // These pointers go into the strings of arguments, which must not be changed or resized
        // until the spawn is done.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    // After a failed spawn there is no child to wait for. A program ended by a signal fails
    // WIFEXITED and keeps the code at -1.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.code = WEXITSTATUS(status);
    }
    result.err = ReadFile(err);
    return result;
}

// Every way of meeting the registry: vnr-reg's commands and the card program.
std::vector<std::vector<std::string>> EveryUse(const fs::path& device, const fs::path& scratch) {
    const std::string d = device.string();
    // The card program gets its commands from this file, which must be written before the commands
    // below are run.
    std::ofstream(scratch / "script") << "dump\n";
    return {
        {VNR_REG_BINARY, "--device", d, "query", "HKCU\\Software\\VNR"},
        {VNR_REG_BINARY, "--device", d, "query",
         "HKCU\\Software\\VNR\\Card 7 of the sales team in the northern region", "Company"},
        {VNR_REG_BINARY, "--device", d, "set", "HKCU\\Software\\VNR\\Home", "FName", "--sz", "x"},
        {VNR_REG_BINARY, "--device", d, "set", "HKLM\\Software\\Other", "v", "--dword", "1"},
        {VNR_REG_BINARY, "--device", d, "delete",
         "HKCU\\Software\\VNR\\Card 3 of the sales team in the northern region"},
        {VNR_REG_BINARY, "--device", d, "export", "-"},
        {VNR_REG_BINARY, "--device", d, "import", "-"},
        {VNR_PROGRAM, "--device", d, "--headless", "--script", (scratch / "script").string()},
    };
}

// A valid file that would create one key. Fed to "import -" on standard input, it makes sure that
// an import which was let through would have something to write.
const char kImport[] = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\New]\r\n";

// Keeps the registry under test in a device folder of its own inside the scratch folder, so a test
// can remove it and start over for the next case. The usual order is Fill, then damage done
// directly to the file, then the programs or the backup run on it.
class DamagedRegistry : public scratch::ScratchRegistry {
protected:
    fs::path Device() const { return Folder() / "device"; }
    fs::path File() const { return Device() / "registry.db"; }

    // Cards enough to spread every table and index over several pages.
    void Fill() {
        vnr::registry::UseFolder(Device());
        // 150 cards with two values apiece make 300 values. The tests that damage a page need at
        // least two leaf pages in the tree they pick.
        for (int card = 0; card < 150; card++) {
            const std::string name =
                "Card " + std::to_string(card) + " of the sales team in the northern region";
            // Widening char by char is right here because the name is plain ASCII.
            const std::u16string key = u"Software\\VNR\\" + std::u16string(name.begin(), name.end());
            for (const char16_t* name : {u"FName", u"Company"}) {
                scratch::WriteRaw(key, name, REG_SZ,
                                  scratch::StoredForm(std::u16string(name) + u" of a card"));
            }
        }
        // Closing checkpoints every write into registry.db itself.
        vnr::registry::UseFolder(Folder() / "elsewhere");
    }

    // Lists the leaf pages of one table or index by asking dbstat, SQLite's virtual table of how
    // pages are used, which has to be compiled into the library. The file is opened read-only so
    // that looking does not alter it. If the query fails the list stays empty, and the callers'
    // demand for two pages stops the test.
    std::vector<int> LeafPages(const std::string& tree) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY pageno",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, tree.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<int> pages;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            pages.push_back(sqlite3_column_int(stmt, 0));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return pages;
    }

    // Overwrites one whole page with noise, leaving the others alone. The generator is seeded with
    // the page number, so the same page gets the same bytes in another run. The file is opened for
    // both reading and writing, since opening it for writing alone would empty it.
    void Scribble(int page) {
        std::fstream file(File(), std::ios::binary | std::ios::in | std::ios::out);
        unsigned char size[2] = {};
        // SQLite's file header holds the page size at offset 16, high byte first: the bytes 0x10
        // 0x00 give 4096.
        file.seekg(16);
        file.read(reinterpret_cast<char*>(size), 2);
        const int pageSize = size[0] << 8 | size[1];
        std::mt19937 random(static_cast<unsigned>(page));
        std::string bytes(static_cast<std::size_t>(pageSize), '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        // Pages are numbered from 1, so with 4096-byte pages, page 3 starts at byte 8192.
        file.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Takes the file's bytes once, before the first use, and compares after each one, so the
    // message names the first use that changed it. Both the commands that write and those that
    // merely read have to fail.
    void ExpectRefusedByEveryUse(const std::string& what) {
        const std::string before = ReadFile(File());
        for (const std::vector<std::string>& use : EveryUse(Device(), Folder())) {
            const RunResult result = RunProgram(Folder(), use, kImport);
            const std::string shown = what + ": " + use[0].substr(use[0].rfind('/') + 1) + " " + use.back();
            EXPECT_EQ(result.code, 1) << shown << "\n" << result.err;
            // Exactly one line may name the file: none would leave the user guessing, and two
            // would mean that the same failure was reported twice.
            EXPECT_EQ(CountLines(result.err, File().string()), 1) << shown << "\n" << result.err;
            EXPECT_NE(result.err.find("damaged"), std::string::npos) << shown << "\n" << result.err;
            // EXPECT_EQ would print both databases on a failure, which comparing inside
            // EXPECT_TRUE avoids.
            EXPECT_TRUE(ReadFile(File()) == before) << shown << ": the file was changed";
        }
    }
};

// Takes one tree at a time, because a tree that a given query does not walk could be damaged
// without that query meeting it. The name sqlite_autoindex_keys_1 is the one SQLite gives to the
// index it makes itself for a constraint on keys.
TEST_F(DamagedRegistry, DamagedPagesAreRefusedByEveryUseAndNeverWritten) {
    const struct {
        const char* what;
        const char* tree;
    } cases[] = {
        {"a leaf of the value table", "vals3"},
        {"a leaf of the key table", "keys"},
        {"a leaf of the index of key names", "sqlite_autoindex_keys_1"},
        {"a leaf of the index a key's sub-keys are loaded from", "keys_in_order"},
    };
    for (const auto& c : cases) {
        // Starting from nothing keeps the damage of the previous case out of this one.
        fs::remove_all(Device());
        Fill();
        const std::vector<int> pages = LeafPages(c.tree);
        // A tree with a single leaf has that leaf as its root, and the case would then be about a
        // damaged root.
        ASSERT_GE(pages.size(), 2u) << c.what << ": the registry is too small to show it";
        // The middle leaf need not hold the key that a use asks for, so the refusal cannot hang on
        // a query happening to read it.
        Scribble(pages[pages.size() / 2]);
        ExpectRefusedByEveryUse(c.what);
    }
}

// The backup refuses a damaged registry by itself, whoever calls it, and
// leaves the file as it was.
TEST_F(DamagedRegistry, ABackupOfADamagedRegistryIsRefusedAndLeavesItAsItWas) {
    for (const char* tree : {"vals3", "sqlite_autoindex_keys_1"}) {
        SCOPED_TRACE(tree);
        fs::remove_all(Device());
        Fill();
        const std::vector<int> pages = LeafPages(tree);
        ASSERT_GE(pages.size(), 2u) << "the registry is too small to show it";
        Scribble(pages[pages.size() / 2]);
        const std::string before = ReadFile(File());
        const fs::path copy = Folder() / "copy.db";
        // The backup runs inside this process, unlike the uses above, so the registry has to be
        // pointed at the damaged folder first and moved away again before the file is compared.
        vnr::registry::UseFolder(Device());
        const std::string said = vnr::registry::BackUpRegistry(copy, vnr::registry::ExistingTarget::Keep);
        vnr::registry::UseFolder(Folder() / "elsewhere");
        EXPECT_NE(said.find(File().string()), std::string::npos) << said;
        EXPECT_NE(said.find("damaged"), std::string::npos) << said;
        // A refused backup must not leave a partial copy that could be mistaken for a good one.
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_TRUE(ReadFile(File()) == before) << "the file was changed";
    }
}

// The rows added here are sound to SQLite, so its own check of the file has nothing to object to,
// and the refusal has to come from reading the names and data. Sizes are one past their limits:
// 260 characters for 259, 16384 for 16383, and 1048577 bytes for 1048576. The last case stores two
// bytes under a size of 1. In SQLite, printf('%.260c', 'k') repeats the character 260 times.
TEST_F(DamagedRegistry, ANameOrDataThatBreaksTheRulesIsRefusedAsDamage) {
    const struct {
        const char* what;
        const char* sql;
    } cases[] = {
        {"a backslash in a key's own name",
         "INSERT INTO keys (parent, name, folded, written) SELECT id, 'x\\Card 1', 'X\\CARD 1', 0 FROM keys "
         "WHERE folded = 'VNR'"},
        {"an empty key name",
         "INSERT INTO keys (parent, name, folded, written) SELECT id, '', '', 0 FROM keys WHERE folded = "
         "'VNR'"},
        {"a key name past 259 characters",
         "INSERT INTO keys (parent, name, folded, written) SELECT id, printf('%.260c', 'k'), "
         "printf('%.260c', "
         "'K'), 0 FROM keys WHERE folded = 'VNR'"},
        {"a value name past 16,383 characters",
         "INSERT INTO vals3 (key, id, name, type, data, size) SELECT id, 1, printf('%.16384c', 'v'), 1, x'', "
         "1 "
         "FROM keys WHERE folded = 'VNR'"},
        {"data past 1 MiB",
         "INSERT INTO vals3 (key, id, name, type, data, size) SELECT id, 1, 'big', 3, x'01', 1048577 "
         "FROM keys WHERE folded = 'VNR'"},
        {"stored bytes past the value's size",
         "INSERT INTO vals3 (key, id, name, type, data, size) SELECT id, 1, 'long', 3, x'0102', 1 "
         "FROM keys WHERE folded = 'VNR'"},
    };
    for (const auto& c : cases) {
        fs::remove_all(Device());
        Fill();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, &error), SQLITE_OK) << c.what << ": " << error;
        // Closed before the programs run and before the bytes are taken below, so that the
        // comparison starts from a file that already holds the bad row.
        sqlite3_close(db);
        // Every use that lists the card root meets the key.
        std::ofstream(Folder() / "script") << "dump\n";
        const std::string d = Device().string();
        const std::vector<std::vector<std::string>> listings = {
            {VNR_REG_BINARY, "--device", d, "query", "HKCU\\Software\\VNR"},
            {VNR_REG_BINARY, "--device", d, "export", "HKCU\\Software", "-"},
            {VNR_PROGRAM, "--device", d, "--headless", "--script", (Folder() / "script").string()},
        };
        // Taken after the insert: the bad row is part of what has to be left unchanged.
        const std::string before = ReadFile(File());
        for (const std::vector<std::string>& use : listings) {
            const RunResult result = RunProgram(Folder(), use);
            // The fourth argument names the use in the message: query, export, or --headless for
            // the card program.
            EXPECT_EQ(result.code, 1) << c.what << ": " << use[3] << "\n" << result.err;
            EXPECT_EQ(CountLines(result.err, "damaged"), 1) << c.what << ": " << result.err;
            EXPECT_TRUE(ReadFile(File()) == before) << c.what << ": " << use[3] << " changed the file";
        }
    }
}

// Opening a FIFO for reading waits until something opens it for writing, which nothing does here.
// RunProgram has no time limit, so a program that opened it that way would hang the test instead
// of failing it.
TEST_F(DamagedRegistry, ARegistryThatIsNoFileIsRefusedAtOnce) {
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*make)(const fs::path&);
    } cases[] = {
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(Device());
        fs::create_directories(Device());
        c.make(File());
        for (const std::vector<std::string>& use : EveryUse(Device(), Folder())) {
            const RunResult result = RunProgram(Folder(), use, kImport);
            EXPECT_EQ(result.code, 1) << c.what << ": " << use[3] << "\n" << result.err;
            EXPECT_NE(result.err.find("is not a regular file"), std::string::npos)
                << c.what << ": " << result.err;
        }
    }
}

// Starts a first write, kills it partway, and then demands that an ordinary write to the same
// device works and clears up. The spawn is written out here because RunProgram waits for the end
// and leaves no moment to kill.
TEST_F(DamagedRegistry, FirstWritesKilledAtAnyMomentLeaveNothingTheNextWriteKeeps) {
    // Killed after 0 to 3 milliseconds, which lands anywhere from before the
    // folder is made to after the registry is in place.
    int killedBeforeTheEnd = 0;
    // Each round has its own device folder, so the write being killed is a first write every time.
    for (int round = 0; round < 60; round++) {
        const fs::path device = Folder() / ("kill-" + std::to_string(round));
        std::vector<std::string> set = {VNR_REG_BINARY,        "--device", device.string(), "set",
                                        "HKCU\\Software\\VNR", "FName",    "--sz",          "x"};
        std::vector<char*> argv;
        for (std::string& argument : set) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Whole milliseconds cycle through 0 to 3 and a varying part below one millisecond is
        // added. Round 10 waits 2 * 1000 + 370 = 2370 microseconds.
        usleep(static_cast<useconds_t>(round % 4) * 1000 + static_cast<useconds_t>(round * 37 % 1000));
        // SIGKILL cannot be caught, so the program gets no chance to tidy up. If it has already
        // ended, it still holds its pid until waitpid below, and the signal cannot hit another
        // process.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        killedBeforeTheEnd += WIFSIGNALED(status);

        const RunResult next = RunProgram(Folder(), {VNR_REG_BINARY, "--device", device.string(), "set",
                                                     "HKCU\\Software\\VNR", "LName", "--sz", "y"});
        EXPECT_EQ(next.code, 0) << next.err;
        // Files with this prefix are what an interrupted first write may leave beside registry.db.
        // After the next write has succeeded, none may remain.
        for (const auto& entry : fs::directory_iterator(device)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".registry.db.new-"))
                << "round " << round << ": " << entry.path().filename();
        }
    }
    // If the writes had all finished before their signal, the rounds would have shown nothing
    // about being interrupted.
    EXPECT_GT(killedBeforeTheEnd, 0) << "no write was killed before it ended";
}

}  // namespace
