// The file behind the registry: when it is made, how it is protected, what
// it looks like to other tools, and how a file that is not a registry is refused.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/registry/Database.h"
#include "tests/common/WithoutOverrides.h"
#include "tests/registry/RegistryFixture.h"
#include "tests/registry/SqliteFile.h"

namespace vnr::registry::test {
namespace {

// Truncates first, so the file ends up holding exactly these bytes. An empty vector leaves a file
// of length zero, which is how the Empty case below is made.
void WriteFile(const std::filesystem::path& file, const std::vector<char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Keeps the permission bits together with set-id and sticky bits. When stat fails the result is
// 0xFFFF, which is larger than 07777 can ever be, so a missing file cannot pass for one with the
// expected mode.
unsigned Mode(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

using Storage = RegistryTest;

// The folder is missing before the calls and must still be missing after them. Without a database
// the root keys act as empty ones: they can be queried and enumerated, and lookups or deletes
// below them report that nothing was found.
TEST_F(Storage, ReadingCallsNeverMakeADatabase) {
    ASSERT_FALSE(std::filesystem::exists(m_folder));
    EXPECT_EQ("", CheckDatabase());
    // A recognisable value in the out-parameter shows whether a failing call wrote to it; the
    // handle must come back as it went in.
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    ExpectResult(ERROR_FILE_NOT_FOUND,
                 RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, KEY_ALL_ACCESS, &key));
    EXPECT_EQ(reinterpret_cast<HKEY>(std::uintptr_t{kSentinel}), key);
    // Here the sentinel works the other way round: the call succeeds, so the zeros checked below
    // have to come from the call itself.
    DWORD subKeys = kSentinel, values = kSentinel;
    ExpectResult(ERROR_SUCCESS,
                 RegQueryInfoKeyW(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                  &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0U, subKeys);
    EXPECT_EQ(0U, values);
    WCHAR name[8];
    // The length counts characters, not bytes, and goes in as the size of the buffer. No more
    // items at index 0 means the key has no sub-keys at all.
    DWORD length = 8;
    ExpectResult(ERROR_NO_MORE_ITEMS,
                 RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    ExpectResult(ERROR_FILE_NOT_FOUND,
                 RegQueryValueExW(HKEY_LOCAL_MACHINE, u"x", nullptr, nullptr, nullptr, nullptr));
    ExpectResult(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"));
    ExpectResult(ERROR_FILE_NOT_FOUND, RegDeleteValueW(HKEY_CURRENT_USER, u"x"));
    EXPECT_FALSE(std::filesystem::exists(m_folder));
}

// The parent asks once while there is no database, and a child process then makes one. The second
// query fails if the parent holds on to its earlier finding that nothing was there.
TEST_F(Storage, ADatabaseMadeByAnotherProcessIsSeen) {
    DWORD subKeys = kSentinel;
    ExpectResult(ERROR_SUCCESS,
                 RegQueryInfoKeyW(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0U, subKeys);
    pid_t child = ::fork();
    if (child == 0) {
        // A SQLite connection must not be carried across a fork, so the child names the folder
        // anew before its first registry call.
        UseFolder(m_folder);
        HKEY key = nullptr;
        // The outcome travels back as the exit status, 0 for success. Leaving through _exit skips
        // the exit handlers and buffered output the child inherited from the test program.
        LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr);
        ::_exit(rc == ERROR_SUCCESS ? 0 : 1);
    }
    // Starting from -1 keeps a waitpid that failed from looking like a child that succeeded. A
    // wait status of 0 means a normal exit with code 0; an exit code of 1 or a death by signal
    // gives another number.
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(0, status);
    ExpectResult(ERROR_SUCCESS,
                 RegQueryInfoKeyW(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1U, subKeys);
}

TEST_F(Storage, TheFirstWriteMakesPrivateFoldersAndFiles) {
    // Three levels are missing below the scratch folder, so the modes checked afterwards cover the
    // parents made on the way as well as the last folder.
    std::filesystem::path folder = m_scratch / "a" / "b" / "device";
    UseFolder(folder);
    HKEY key = Create(u"Software\\VNR");
    SetString(key, u"Email", u"a@b");
    EXPECT_EQ(0700U, Mode(m_scratch / "a"));
    EXPECT_EQ(0700U, Mode(m_scratch / "a" / "b"));
    EXPECT_EQ(0700U, Mode(folder));
    // The walk also takes in what SQLite keeps beside the database, such as the log, which holds
    // registry data just as the main file does. It runs while the key is still open, so those
    // files are there to be looked at.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(0600U, Mode(entry.path())) << entry.path();
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "registry.db"));
    EXPECT_TRUE(std::filesystem::exists(folder / "registry.db-wal"));
    RegCloseKey(key);
}

TEST_F(Storage, WritesOutliveTheConnection) {
    HKEY key = Create(u"Software\\VNR\\Home");
    SetString(key, u"Email", u"a@b");
    RegCloseKey(key);
    // Going to another folder and back makes the registry open the file again, so the value read
    // next comes from the disk and not from the connection that wrote it.
    UseFolder(m_scratch / "elsewhere");
    UseFolder(m_folder);
    key = Open(u"Software\\VNR\\Home", KEY_READ);
    EXPECT_EQ(Bytes(u"a@b"), Read(key, u"Email"));
    RegCloseKey(key);
}

TEST_F(Storage, OtherToolsCanReadTheFile) {
    HKEY key = Create(u"Software\\VNR");
    SetString(key, u"Email", u"a@b");
    RegCloseKey(key);
    // The registry moves away first, so that the other connection looks at a file the registry has
    // finished with.
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ("wal", Query(DatabaseFile(), "PRAGMA journal_mode"));
    // SQLite gives a new database the application id 0, so any other answer shows that the
    // registry has marked the file as its own.
    EXPECT_NE("0", Query(DatabaseFile(), "PRAGMA application_id"));
    // The NewerVersion case below writes 4 into this field, one more than the version expected
    // here.
    EXPECT_EQ("3", Query(DatabaseFile(), "PRAGMA user_version"));
    EXPECT_EQ("UTF-8", Query(DatabaseFile(), "PRAGMA encoding"));
    EXPECT_EQ("VNR", Query(DatabaseFile(), "SELECT name FROM keys WHERE folded = 'VNR'"));
    EXPECT_EQ("Email", Query(DatabaseFile(), "SELECT name FROM vals3 WHERE name = 'Email'"));
    EXPECT_EQ("ok", Query(DatabaseFile(), "PRAGMA integrity_check"));
}

// A registry copied on its own, without the change counter beside it, is read
// and written as usual; the first write makes the counter again.
TEST_F(Storage, ARegistryCopiedWithoutItsCounterWorks) {
    HKEY key = Create(u"Software\\VNR");
    SetString(key, u"Email", u"copied");
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    std::filesystem::path copy = m_scratch / "copy";
    std::filesystem::create_directory(copy);
    // The main file is copied without its log, so the value has to be in the main file by now.
    // Leaving the folder before the copy is what gives the registry the chance to put it there.
    std::filesystem::copy_file(DatabaseFile(), copy / "registry.db");
    UseFolder(copy);
    key = Open(u"Software\\VNR");
    EXPECT_EQ(Bytes(u"copied"), Read(key, u"Email"));
    // This has to be checked before the write that follows: opening the key and reading from it
    // make no counter, and SetString does.
    EXPECT_FALSE(std::filesystem::exists(copy / "registry.db-changes"));
    SetString(key, u"Email", u"changed");
    EXPECT_TRUE(std::filesystem::exists(copy / "registry.db-changes"));
    EXPECT_EQ(Bytes(u"changed"), Read(key, u"Email"));
    RegCloseKey(key);
}

// Ways a file can fail to be a registry. Each is refused without a byte of it changing.
struct RefusalCase {
    // Also becomes the last part of the test's name, where GoogleTest accepts letters, digits and
    // underscores and wants no name twice.
    const char* name;
    // Receives the path the database would have. Its folder already exists, and the registry is
    // pointed at it after this returns.
    std::function<void(const std::filesystem::path& file)> make;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// output would be the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// Makes a real registry for a test to damage. Its twenty values of 1024 bytes come to 20480 bytes,
// more than five pages of 4096 could hold along with their overhead, so the values spread over
// several pages. It ends with the registry pointed elsewhere, which leaves the file free to be
// changed.
void MakeRegistry(const std::filesystem::path& folder) {
    UseFolder(folder);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    std::vector<BYTE> data(1024, 0x41);
    for (int i = 0; i < 20; ++i) {
        // The last character runs from 'a' for i = 0 to 't' for i = 19, so the names go from
        // valuea to valuet. A later test relies on valuet being the last of them.
        std::u16string name = u"value" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        RegSetValueExW(key, name.c_str(), 0, REG_BINARY, data.data(), 1024);
    }
    RegCloseKey(key);
    UseFolder(folder / "elsewhere");
}

// Reads the whole file, replaces a stretch of it and writes it back at the same length. The
// stretch must lie inside the file, since the copy does not make the vector grow.
void Overwrite(const std::filesystem::path& file, std::size_t offset, std::vector<char> bytes) {
    std::vector<char> all = FileBytes(file);
    std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(offset));
    WriteFile(file, all);
}

class Refusal : public RegistryTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, IsRefusedByNameAndLeftAsItWas) {
    std::filesystem::create_directories(m_folder);
    GetParam().make(DatabaseFile());
    UseFolder(m_folder);
    // FileBytes gives an empty vector for anything but a regular file. For the fifo this matters,
    // because opening one for reading would block until a writer came.
    std::vector<char> before = FileBytes(DatabaseFile());

    std::string message = CheckDatabase();
    EXPECT_NE(std::string::npos, message.find(DatabaseFile().string())) << message;

    // One sentinel handle serves both the create and the open below, and neither may touch it when
    // the file is refused.
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0,
                                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key));
    std::vector<BYTE> data = Bytes(u"x");
    ExpectResult(ERROR_REGISTRY_IO_FAILED,
                 RegSetValueExW(HKEY_CURRENT_USER, u"x", 0, REG_SZ, data.data(), 4));
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"));
    EXPECT_EQ(reinterpret_cast<HKEY>(std::uintptr_t{kSentinel}), key);

    // Coming back to it later changes nothing either.
    UseFolder(m_scratch / "elsewhere");
    // The return comes before the capture starts, so the captured text is what the one write says:
    // a single line that names the file.
    UseFolder(m_folder);
    ::testing::internal::CaptureStderr();
    ExpectResult(ERROR_REGISTRY_IO_FAILED,
                 RegSetValueExW(HKEY_CURRENT_USER, u"x", 0, REG_SZ, data.data(), 4));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find(DatabaseFile().string())) << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    // The registry leaves the file before the comparison, so that a write made while closing would
    // show up too.
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ(before, FileBytes(DatabaseFile()));
}

// The cases run from files that are no database, through databases of other programs, to real
// registries that were altered afterwards. Those that start from MakeRegistry pass it the parent
// folder, because it works on folders and the case receives the file.
INSTANTIATE_TEST_SUITE_P(
    Files, Refusal,
    ::testing::Values(
        RefusalCase{"Empty", [](const auto& file) { WriteFile(file, {}); }},
        RefusalCase{"ADirectory", [](const auto& file) { std::filesystem::create_directory(file); }},
        RefusalCase{"AFifo", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        RefusalCase{"ALogThatIsAFifo",
                    [](const auto& file) {
                        MakeRegistry(file.parent_path());
                        // The emptied log a clean close leaves, put out of the way by another program.
                        ASSERT_TRUE(std::filesystem::remove(file.string() + "-wal"));
                        // The database itself stays whole here; the log beside it is what cannot
                        // be used, and that must be enough to refuse the registry.
                        ASSERT_EQ(::mkfifo((file.string() + "-wal").c_str(), 0600), 0);
                    }},
        RefusalCase{"AKeyNamedLikeAPath",
                    [](const auto& file) {
                        MakeRegistry(file.parent_path());
                        // A backslash separates keys in a path, so a key with one in its name
                        // could not be reached by name. The folded text does match the name in
                        // upper case, which leaves the backslash as the one thing wrong with the
                        // row.
                        MakeSqlite(file,
                                   "INSERT INTO keys (parent, name, folded, written) VALUES "
                                   "(1, 'x\\Software', 'X\\SOFTWARE', 0);");
                    }},
        RefusalCase{"Text",
                    [](const auto& file) {
                        // Six bytes are fewer than the 100 of a SQLite header, so this is also a
                        // file too short to be a database.
                        WriteFile(file, {'h', 'e', 'l', 'l', 'o', '\n'});
                    }},
        RefusalCase{"Garbage",
                    [](const auto& file) {
                        std::vector<char> bytes(8192);
                        for (std::size_t i = 0; i < bytes.size(); ++i) {
                            // The pattern depends on nothing but the index, so a failure can be
                            // repeated. Index 0 gives 0 and index 1 gives 7919 >> 3 = 989, which
                            // is 0xDD once cut to a byte; the file therefore does not start with
                            // SQLite's signature.
                            bytes[i] = static_cast<char>((i * 7919) >> 3);
                        }
                        WriteFile(file, bytes);
                    }},
        RefusalCase{"ForeignSqlite",
                    [](const auto& file) {
                        // A sound database that belongs to another program. Its table and row have
                        // to survive the refusal byte for byte.
                        MakeSqlite(file, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('mine');");
                    }},
        RefusalCase{"ForeignSqliteInWalMode",
                    [](const auto& file) {
                        // Closer to a registry than the case before: it is in WAL mode, has an
                        // application id and even has a table called keys.
                        MakeSqlite(
                            file,
                            "PRAGMA journal_mode = WAL; PRAGMA application_id = 42; CREATE TABLE keys (x);");
                    }},
        RefusalCase{"OurMarksOtherTables",
                    [](const auto& file) {
                        // The encoding is set first because SQLite fixes it once a database has
                        // content. The tables carry familiar names but other columns, so the marks
                        // in the header must not be enough for the file to be accepted.
                        MakeSqlite(file,
                                   "PRAGMA encoding = 'UTF-16le'; PRAGMA journal_mode = WAL; "
                                   "PRAGMA application_id = 1448006215; PRAGMA user_version = 1; "
                                   "CREATE TABLE keys (x); CREATE TABLE vals (y);");
                    }},
        RefusalCase{"NewerVersion",
                    [](const auto& file) {
                        MakeRegistry(file.parent_path());
                        // SQLite keeps the user version at byte 60 of the file as four bytes,
                        // highest first, so these make it 4.
                        Overwrite(file, 60, {0, 0, 0, 4});
                    }},
        RefusalCase{"DamagedSchema",
                    [](const auto& file) {
                        MakeRegistry(file.parent_path());
                        // Starts right after the 100-byte header and ends at byte 3100, inside the
                        // first page. The header still describes a registry while the schema table
                        // behind it is ruined.
                        Overwrite(file, 100, std::vector<char>(3000, '\x55'));
                    }},
        RefusalCase{"DamagedKeys",
                    [](const auto& file) {
                        MakeRegistry(file.parent_path());
                        // Covers the whole second page, bytes 4096 to 8191, and leaves the header
                        // and the schema on the first page as they were.
                        Overwrite(file, 4096, std::vector<char>(4096, '\x55'));
                    }},
        RefusalCase{"Truncated",
                    [](const auto& file) {
                        MakeRegistry(file.parent_path());
                        // Keeps the first page alone, so the schema is readable but names tables
                        // whose pages lie past the end of the file.
                        std::filesystem::resize_file(file, 4096);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Storage, DamageFoundWhileReadingRefusesEveryLaterCallOnceAndWritesNothing) {
    MakeRegistry(m_folder);
    HKEY other = nullptr;
    UseFolder(m_folder);
    // This key is made while the registry is whole, so that the same call further down finds it
    // there and has nothing to create.
    ExpectResult(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Other", 0, nullptr, 0,
                                                KEY_ALL_ACCESS, nullptr, &other, nullptr));
    UseFolder(m_scratch / "elsewhere");
    // A value whose stored name is no UTF-8 the registry writes (an overlong form): only reading it
    // shows that.
    ASSERT_TRUE(
        MakeSqlite(DatabaseFile(),
                   "INSERT INTO vals3 (key, id, name, type, data, size) SELECT id, 100, CAST(x'C0AF' AS "
                   "TEXT), 1, x'', 1 FROM keys WHERE folded = 'VNR';"));
    const std::vector<char> before = FileBytes(DatabaseFile());
    UseFolder(m_folder);
    // The added row is well formed as far as SQLite's page structure goes, so the check made on
    // opening finds nothing wrong.
    EXPECT_EQ(CheckDatabase(), "");
    ExpectResult(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Other", 0, nullptr, 0,
                                                KEY_ALL_ACCESS, nullptr, &other, nullptr));
    HKEY key = nullptr;
    ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, KEY_ALL_ACCESS, &key));
    ::testing::internal::CaptureStderr();
    DWORD size = 0;
    // No value is called Fax, yet the answer is an I/O failure and not that it is missing: looking
    // for it goes through the key's stored values and meets the bad name.
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegQueryValueExW(key, u"Fax", nullptr, nullptr, nullptr, &size));
    // Nothing is written after that, not even far from the damage, and it is said once.
    std::vector<BYTE> data = Bytes(u"x");
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegSetValueExW(other, u"v", 0, REG_SZ, data.data(), 4));
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Other"));
    HKEY made = nullptr;
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0,
                                                           KEY_ALL_ACCESS, nullptr, &made, nullptr));
    // Reading is refused as well, through a handle that was opened before the damage came to
    // light.
    ExpectResult(ERROR_REGISTRY_IO_FAILED,
                 RegQueryInfoKeyW(other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr));
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Five calls have failed since the capture began, and together they may produce one line.
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_NE(std::string::npos, said.find(DatabaseFile().string() + " is damaged")) << said;
    RegCloseKey(key);
    RegCloseKey(other);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ(before, FileBytes(DatabaseFile()));
}

// A key row another SQLite client made whose folded name is not its name's
// fold: lookups by name and the list of sub-keys would disagree about it, so
// meeting it is damage, as a name with a backslash is.
TEST_F(Storage, AKeyWhoseFoldedNameIsNotItsNamesIsDamage) {
    const struct {
        // The fold puts a name in upper case, so Fax should be stored as FAX. The first case has
        // the fold of a different name and the second has no fold at all.
        const char* what;
        const char* folded;
    } cases[] = {{"another name", "PAGER"}, {"the name as it is, not folded", "Fax"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases start from a fresh registry, since the bad row of the first would otherwise
        // still be there for the second.
        std::filesystem::remove_all(m_folder);
        MakeRegistry(m_folder);
        const std::string sql =
            std::string("INSERT INTO keys (parent, name, folded, written) SELECT id, 'Fax', '") + c.folded +
            "', 0 FROM keys WHERE folded = 'VNR';";
        MakeSqlite(DatabaseFile(), sql.c_str());
        const std::vector<char> before = FileBytes(DatabaseFile());
        UseFolder(m_folder);
        EXPECT_EQ(CheckDatabase(), "");
        HKEY key = nullptr;
        ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_ALL_ACCESS, &key));
        ::testing::internal::CaptureStderr();
        HKEY sub = nullptr;
        // Opening Software went well because the bad row sits further down, below VNR. Walking on
        // to Fax meets it, and that must be reported as damage and not as a missing key.
        ExpectResult(ERROR_REGISTRY_IO_FAILED, RegOpenKeyExW(key, u"VNR\\Fax", 0, KEY_READ, &sub));
        std::vector<BYTE> data = Bytes(u"x");
        ExpectResult(ERROR_REGISTRY_IO_FAILED, RegSetValueExW(key, u"v", 0, REG_SZ, data.data(), 4));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
        EXPECT_NE(std::string::npos, said.find(DatabaseFile().string() + " is damaged")) << said;
        RegCloseKey(key);
        UseFolder(m_scratch / "elsewhere");
        // Comparing inside EXPECT_TRUE keeps the contents of the file out of the failure message.
        EXPECT_TRUE(before == FileBytes(DatabaseFile())) << "the damaged file was written";
    }
}

TEST_F(Storage, WhatAKilledFirstWriteLeftIsClearedByTheNextWrite) {
    // The leftovers are cleared both by the write that makes the registry and by a write to one
    // that already exists, so both situations are run.
    for (const bool registryMadeSince : {false, true}) {
        std::filesystem::remove_all(m_folder);
        if (registryMadeSince) {
            MakeRegistry(m_folder);
        }
        std::filesystem::create_directories(m_folder);
        // A maker killed at each step: its file alone, with a journal, with its log.
        const std::vector<std::string> leftovers = {
            ".registry.db.new-a1b2c3", ".registry.db.new-d4e5f6",     ".registry.db.new-d4e5f6-journal",
            ".registry.db.new-g7h8i9", ".registry.db.new-g7h8i9-wal", ".registry.db.new-g7h8i9-shm",
        };
        for (const std::string& name : leftovers) {
            WriteFile(m_folder / name, {'x'});
        }
        // A file with an unrelated name in the same folder, there to show that clearing goes by
        // name and does not empty the folder.
        WriteFile(m_folder / "notes.txt", {'k'});
        UseFolder(m_folder);
        // Reading alone clears nothing; a write does.
        HKEY key = nullptr;
        // The result is not checked because it differs between the two rounds: the key is missing
        // in the first and present in the second.
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key);
        EXPECT_TRUE(std::filesystem::exists(m_folder / leftovers[0]));
        ExpectResult(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Fresh", 0, nullptr, 0,
                                                    KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegCloseKey(key);
        for (const std::string& name : leftovers) {
            EXPECT_FALSE(std::filesystem::exists(m_folder / name))
                << name << (registryMadeSince ? " (made since)" : "");
        }
        EXPECT_TRUE(std::filesystem::exists(m_folder / "notes.txt"));
        EXPECT_TRUE(std::filesystem::exists(DatabaseFile()));
        UseFolder(m_scratch / "elsewhere");
    }
}

// A leaf page of the values table, and bytes written over its cells by a
// program of its own, in place, as a stray write would.
// Scribbles over the last leaf of a b-tree: the table of values, or the index
// a key's load reads its values from.
void DamageALeafOf(const std::filesystem::path& file, const std::string& tree) {
    const std::string rootSql = "SELECT rootpage FROM sqlite_schema WHERE name = '" + tree + "'";
    // Query answers with text even when it fails. Neither "(failed)" nor an empty result is a
    // number, so stol throws instead of letting a wrong page be damaged.
    const long root = std::stol(Query(file, rootSql.c_str()));
    const std::vector<char> bytes = FileBytes(file);
    constexpr std::size_t kPage = 4096;
    // SQLite counts pages from 1, so page 3 starts at byte (3 - 1) * 4096 = 8192.
    const auto at = [&](long page) { return static_cast<std::size_t>(page - 1) * kPage; };
    long leaf = root;
    // An interior page of a table (type 5) or an index (type 2) names its rightmost child at bytes 8 to 11.
    if (bytes.at(at(root)) == 5 || bytes.at(at(root)) == 2) {
        // Read as unsigned bytes, because a char of 0x80 or more could be negative and would spoil
        // the number put together below.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at(root) + 8);
        // The highest byte comes first: 00 00 01 02 gives 1 * 256 + 2 = page 258.
        leaf = (long{p[0]} << 24) | (long{p[1]} << 16) | (long{p[2]} << 8) | p[3];
    }
    // Type 13 is a leaf of a table and 10 a leaf of an index. One step down from the root is
    // taken, so a tree with more levels would stop here.
    ASSERT_TRUE(bytes.at(at(leaf)) == 13 || bytes.at(at(leaf)) == 10) << "page " << leaf << " is a leaf";
    const std::vector<char> junk(600, '\x55');
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Skips the 8-byte header, so the page still claims to be a leaf. The cell pointers behind it
    // are overwritten: two bytes of 0x55 make 21845, far outside a page of 4096.
    EXPECT_EQ(::pwrite(fd, junk.data(), junk.size(), static_cast<off_t>(at(leaf) + 8)),
              static_cast<ssize_t>(junk.size()));
    ::close(fd);
}

// The page check reads the whole file, so a file found whole is not read
// again while it stays as it was; a change by anyone, or a copy, is checked.
TEST_F(Storage, TheWholeFileIsCheckedAgainOnlyWhenItChanged) {
    MakeRegistry(m_folder);
    UseFolder(m_scratch / "elsewhere");
    // A file just written is not vouched for: a write within the same tick of
    // the file system's clock might not move its change time.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));

    // The counter is compared with its value at this point, not with zero. Each ++checks below
    // stands for one more reading of the whole file that is expected; a plain checks means that
    // none was.
    std::uint64_t checks = Database::PageChecks();
    UseFolder(m_folder);
    EXPECT_EQ(CheckDatabase(), "");
    EXPECT_EQ(Database::PageChecks(), ++checks) << "no check has vouched for it yet";
    UseFolder(m_scratch / "elsewhere");
    UseFolder(m_folder);
    EXPECT_EQ(CheckDatabase(), "");
    EXPECT_EQ(Database::PageChecks(), checks) << "found whole and unchanged since";
    HKEY key = nullptr;
    ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, KEY_READ, &key));
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");

    const std::filesystem::path copy = m_scratch / "copy";
    std::filesystem::create_directories(copy);
    // The stamp goes along with the database, but the copy has an inode of its own, which is among
    // the things a stamp records, so the stamp does not fit it.
    for (const char* name : {"registry.db", "registry.db-checked"}) {
        std::filesystem::copy_file(m_folder / name, copy / name);
    }
    UseFolder(copy);
    EXPECT_EQ(CheckDatabase(), "");
    EXPECT_EQ(Database::PageChecks(), ++checks) << "a copy with the stamp beside it is another file";
    UseFolder(m_scratch / "elsewhere");

    // The stray write moves the file's change time, so the stamp left by the earlier check no
    // longer matches and the next open reads the whole file.
    DamageALeafOf(DatabaseFile(), "vals3");
    const std::vector<char> damaged = FileBytes(DatabaseFile());
    UseFolder(m_folder);
    const std::string message = CheckDatabase();
    EXPECT_NE(std::string::npos, message.find(DatabaseFile().string() + " is damaged")) << message;
    EXPECT_EQ(Database::PageChecks(), ++checks);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ(damaged, FileBytes(DatabaseFile())) << "a damaged file is left as it is";
}

// Damage that no write made (a fault of the storage) leaves the file's change
// time as it was, so the stamp still matches; once a read meets the damage,
// the stamp no longer vouches for the file and the next open checks it.
TEST_F(Storage, DamageAReadMeetsIsLookedForAgainAtTheNextOpen) {
    MakeRegistry(m_folder);
    UseFolder(m_scratch / "elsewhere");
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    // This open checks the file and leaves a genuine stamp, which the test then replaces with one
    // that fits the damaged file.
    UseFolder(m_folder);
    ASSERT_EQ(CheckDatabase(), "");
    UseFolder(m_scratch / "elsewhere");
    const std::filesystem::path stamp = DatabaseFile().string() + "-checked";
    ASSERT_TRUE(std::filesystem::exists(stamp));

    DamageALeafOf(DatabaseFile(), "vals3");
    struct stat st {};
    // Taken after the damage, because that write moved the change time. The new stamp must carry
    // the current device, inode, size and change time, or the next open would check the pages and
    // find the damage too early.
    ASSERT_EQ(::stat(DatabaseFile().c_str(), &st), 0);
    std::ofstream(stamp, std::ios::trunc)
        << "velnora-checked 1 " << st.st_dev << ' ' << st.st_ino << ' ' << st.st_size << ' '
        << st.st_ctim.tv_sec << ' ' << st.st_ctim.tv_nsec << '\n';

    std::uint64_t checks = Database::PageChecks();
    UseFolder(m_folder);
    EXPECT_EQ(CheckDatabase(), "");
    ASSERT_EQ(Database::PageChecks(), checks) << "the stamp did not vouch for the file";
    HKEY key = nullptr;
    ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, KEY_READ, &key));
    std::vector<BYTE> data(1024);
    DWORD size = static_cast<DWORD>(data.size());
    // MakeRegistry writes valuet last, so it is expected in the rightmost leaf, the one
    // DamageALeafOf wrote over. The buffer holds the full 1024 bytes of the value, so a short
    // buffer cannot be the reason for the failure.
    EXPECT_EQ(RegQueryValueExW(key, u"valuet", nullptr, nullptr, data.data(), &size),
              ERROR_REGISTRY_IO_FAILED);
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    // With the stamp gone nothing vouches for the file, and the open that follows has to check it:
    // the count rises by one.
    EXPECT_FALSE(std::filesystem::exists(stamp));

    UseFolder(m_folder);
    const std::string message = CheckDatabase();
    EXPECT_NE(std::string::npos, message.find(DatabaseFile().string() + " is damaged")) << message;
    EXPECT_EQ(Database::PageChecks(), checks + 1);
    UseFolder(m_scratch / "elsewhere");
}

TEST_F(Storage, AnUnreadableFileIsRefused) {
    MakeRegistry(m_folder);
    ::chmod(DatabaseFile().c_str(), 0);
    const std::string file = DatabaseFile().string();
    // Mode 0 does not keep root from reading a file, so the attempt has to run without that
    // privilege. What comes back is a number, 0 when the message names the file, and so the
    // message itself is printed to stderr for whoever looks into a failure.
    const int refused = vnr::test::WithoutFileModeOverrides([&] {
        UseFolder(m_folder);
        const std::string message = CheckDatabase();
        std::fprintf(stderr, "%s\n", message.c_str());
        return message.find(file) != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(refused, 0) << "the file was not refused with its name (its message is above)";
    ::chmod(DatabaseFile().c_str(), 0600);
}

// A registry that another program keeps locked past the busy timeout is
// reported as locked, not as damaged, and is usable once the lock is gone.
TEST_F(Storage, ARegistryKeptLockedIsNotCalledDamaged) {
    HKEY key = Create(u"Software\\VNR");
    SetString(key, u"Email", u"kept");
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    // Two pipes keep the processes in step: through the first the child reports that it holds the
    // lock, and through the second the parent tells it to let go.
    int locked[2];
    int release[2];
    ASSERT_EQ(0, ::pipe(locked));
    ASSERT_EQ(0, ::pipe(release));
    std::filesystem::path file = DatabaseFile();
    pid_t holder = ::fork();
    if (holder == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // In WAL mode BEGIN EXCLUSIVE alone still lets others read. Exclusive locking mode, set
        // before the file is first used, keeps readers out as well.
        int rc =
            sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
        char token = rc == SQLITE_OK ? 1 : 0;
        ::write(locked[1], &token, 1);
        ::read(release[0], &token, 1);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ::_exit(0);
    }
    char token = 0;
    // Blocks until the child has reported, so the registry is not opened before the lock is in
    // place. A token of 0 would mean that the child could not get it.
    ASSERT_EQ(1, ::read(locked[0], &token, 1));
    ASSERT_EQ(1, token);
    UseFolder(m_folder);
    std::string message = CheckDatabase();
    EXPECT_NE(std::string::npos, message.find(file.string())) << message;
    EXPECT_NE(std::string::npos, message.find("locked")) << message;
    EXPECT_EQ(std::string::npos, message.find("damaged")) << message;
    // A call that would create a key waits for the lock once and says so once.
    HKEY made = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    // Together with the sentinel handle this shows that a create which gives up on a lock leaves
    // both of its results alone.
    DWORD disposition = kSentinel;
    ::testing::internal::CaptureStderr();
    ExpectResult(ERROR_REGISTRY_IO_FAILED,
                 RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &made, &disposition));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_NE(std::string::npos, said.find(file.string())) << said;
    EXPECT_EQ(reinterpret_cast<HKEY>(std::uintptr_t{kSentinel}), made);
    EXPECT_EQ(kSentinel, disposition);
    ::write(release[1], &token, 1);
    int status = -1;
    ::waitpid(holder, &status, 0);
    // The child has been waited for, so its lock is gone. The registry has not been pointed
    // elsewhere in between: the same process has to recover from the earlier failure without being
    // told to.
    EXPECT_EQ("", CheckDatabase());
    key = Open(u"Software\\VNR");
    EXPECT_EQ(Bytes(u"kept"), Read(key, u"Email"));
    RegCloseKey(key);
    for (int fd : {locked[0], locked[1], release[0], release[1]}) {
        ::close(fd);
    }
}

// A write that the disk cannot take fails as a whole, says so once, and leaves
// what was there before. The child limits the size of the files it may write.
TEST_F(Storage, AFullDiskFailsTheWriteAndKeepsTheRest) {
    HKEY key = Create(u"Software\\VNR");
    SetString(key, u"Email", u"kept");
    RegCloseKey(key);
    // The write happens in a child process, so its messages go to a file that the parent can read
    // once the child has ended.
    std::filesystem::path said = m_scratch / "stderr.txt";
    pid_t child = ::fork();
    if (child == 0) {
        std::freopen(said.c_str(), "w", stderr);
        // Going over the size limit raises SIGXFSZ, which would end the process. With the signal
        // ignored the write returns an error instead, and the registry gets to handle it as it
        // would a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        UseFolder(m_folder);
        HKEY card = nullptr;
        // The key is opened before the limit is set, so that the write of the large value is what
        // runs into it.
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, KEY_ALL_ACCESS, &card);
        rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 524288 bytes against a limit of 65536, eight times what any one file may hold, so the
        // value cannot fit in the log or in the main file.
        std::vector<BYTE> big(512 * 1024, 0x42);
        LONG rc = RegSetValueExW(card, u"Photo", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
        // _exit does not flush the streams of the C library, so the message is pushed out to the
        // file first.
        std::fflush(stderr);
        ::_exit(rc == ERROR_REGISTRY_IO_FAILED ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(0, status);
    std::vector<char> text = FileBytes(said);
    std::string line(text.begin(), text.end());
    EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n')) << line;
    EXPECT_NE(std::string::npos, line.find("registry.db")) << line;

    key = Open(u"Software\\VNR");
    EXPECT_EQ(Bytes(u"kept"), Read(key, u"Email"));
    // The photo must be missing altogether, not present in part.
    ExpectResult(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Photo", nullptr, nullptr, nullptr, nullptr));
    // The limit applied to the child alone, so the parent can write again, and the failed write
    // must not have left anything that stands in its way.
    SetString(key, u"Email", u"later");
    EXPECT_EQ(Bytes(u"later"), Read(key, u"Email"));
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ("ok", Query(DatabaseFile(), "PRAGMA integrity_check"));
}

}  // namespace
}  // namespace vnr::registry::test
