// How values lie in the file: the bytes before a value's trailing zeros and
// its whole size, read back whole; and a file of the first version, which
// kept every byte, read as it is and brought up to date by the first write.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/ChangeCounter.h"
#include "platform/registry/Database.h"
#include "tests/registry/RegistryFixture.h"
#include "tests/registry/SqliteFile.h"

namespace vnr::registry::test {
namespace {

class ValueStorage : public RegistryTest {
protected:
    void ExpectFirstVersionValues(HKEY key);
};

// "length(data) size" of the value of Software\VNR\Home with the given folded name (ASCII). Names
// are text in a file made in UTF-8 and blobs of UTF-16 in one brought up from the first version.
std::string StoredAndSize(const std::filesystem::path& file, const std::string& folded) {
    const std::string sql =
        "SELECT length(data) || ' ' || size FROM vals3 WHERE upper(CAST(name AS TEXT)) = '" + folded + "'";
    return Query(file, sql.c_str());
}

TEST_F(ValueStorage, TrailingZerosStayOutOfTheFileAndAreReadBack) {
    std::vector<BYTE> card(1024, 0);
    card[0] = 'a';
    card[2] = 'b';
    std::vector<BYTE> longest(1024 * 1024, 0);
    longest.back() = 1;
    const struct {
        const char16_t* name;
        const char* folded;
        std::vector<BYTE> data;
        const char* stored;
    } cases[] = {
        {u"Empty", "EMPTY", {}, "0 0"},
        {u"Zero", "ZERO", {0}, "0 1"},
        {u"Zeros", "ZEROS", std::vector<BYTE>(1024 * 1024, 0), "0 1048576"},
        {u"Card", "CARD", card, "3 1024"},
        {u"Inside", "INSIDE", {0, 7, 0, 0, 9, 0}, "5 6"},
        {u"NoZeros", "NOZEROS", {1, 2, 3}, "3 3"},
        {u"Longest", "LONGEST", longest, "1048576 1048576"},
    };
    HKEY key = Create(u"Software\\VNR\\Home");
    for (const auto& c : cases) {
        ExpectResult(ERROR_SUCCESS, RegSetValueExW(key, c.name, 0, REG_BINARY, c.data.data(),
                                                   static_cast<DWORD>(c.data.size())));
    }
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    for (const auto& c : cases) {
        EXPECT_EQ(c.stored, StoredAndSize(DatabaseFile(), c.folded)) << c.folded;
    }
    // Read from the file afresh, and written again over a longer value.
    UseFolder(m_folder);
    key = Open(u"Software\\VNR\\Home");
    for (const auto& c : cases) {
        EXPECT_EQ(c.data, Read(key, c.name)) << c.folded;
    }
    const std::vector<BYTE> shorter = {5, 0, 0};
    ExpectResult(ERROR_SUCCESS, RegSetValueExW(key, u"NoZeros", 0, REG_BINARY, shorter.data(), 3));
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ("1 3", StoredAndSize(DatabaseFile(), "NOZEROS"));
    UseFolder(m_folder);
    key = Open(u"Software\\VNR\\Home");
    EXPECT_EQ(shorter, Read(key, u"NoZeros"));
    RegCloseKey(key);
}

// A row whose size its stored bytes do not fit is damage where a read meets
// it, not only where the page check at open looks (it is skipped here: the
// stamp of the last check is made to vouch for the file as it is).
TEST_F(ValueStorage, ASizeTheStoredBytesDoNotFitIsRefusedWhenRead) {
    const struct {
        const char* what;
        const char* data;
        const char* size;
        const char* said;
    } cases[] = {
        {"bytes past the size", "x'0102'", "1", "holds more bytes than its size"},
        {"a size past 1 MiB", "x'01'", "1048577", "is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseFolder(m_scratch / "elsewhere");
        std::filesystem::remove_all(m_folder);
        UseFolder(m_folder);
        RegCloseKey(Create(u"Software\\VNR\\Home"));
        UseFolder(m_scratch / "elsewhere");
        const std::string sql = std::string(
                                    "INSERT INTO vals3 (key, id, name, type, data, size) SELECT id, 1, "
                                    "'Bad', 3, ") +
                                c.data + ", " + c.size + " FROM keys WHERE folded = 'HOME'";
        ASSERT_TRUE(MakeSqlite(DatabaseFile(), sql.c_str()));
        struct stat st {};
        ASSERT_EQ(0, ::stat(DatabaseFile().c_str(), &st));
        std::ofstream(DatabaseFile().string() + "-checked", std::ios::trunc)
            << "velnora-checked 1 " << st.st_dev << ' ' << st.st_ino << ' ' << st.st_size << ' '
            << st.st_ctim.tv_sec << ' ' << st.st_ctim.tv_nsec << '\n';
        const std::uint64_t checks = Database::PageChecks();
        UseFolder(m_folder);
        ASSERT_EQ("", CheckDatabase());
        ASSERT_EQ(checks, Database::PageChecks()) << "the stamp did not vouch for the file";
        HKEY key = Open(u"Software\\VNR\\Home");
        ::testing::internal::CaptureStderr();
        DWORD size = 0;
        ExpectResult(ERROR_REGISTRY_IO_FAILED,
                     RegQueryValueExW(key, u"Bad", nullptr, nullptr, nullptr, &size));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find(c.said)) << said;
        RegCloseKey(key);
    }
}

// A registry as the first version made it: every byte of a value in `data`.
// Value 9 was deleted, so the counter of ids stands above every id left.
constexpr const char* kFirstVersionRegistry =
    "PRAGMA encoding = 'UTF-16le'; PRAGMA journal_mode = WAL; PRAGMA application_id = 1447973447; "
    "PRAGMA user_version = 1; "
    "CREATE TABLE keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, written INTEGER NOT NULL, UNIQUE (parent, folded)); "
    "CREATE TABLE vals (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "UNIQUE (key, folded)); "
    "INSERT INTO keys VALUES (1, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0), "
    "(2, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0), (3, 1, 'Software', 'SOFTWARE', 0), "
    "(4, 3, 'VNR', 'VNR', 0), (5, 4, 'Home', 'HOME', 0); "
    "INSERT INTO vals VALUES (1, 5, 'Email', 'EMAIL', 1, x'610040006200' || zeroblob(1018)), "
    "(3, 5, 'Zeros', 'ZEROS', 3, zeroblob(16)), (4, 5, 'Empty', 'EMPTY', 3, x''), "
    "(5, 5, 'Count', 'COUNT', 4, x'07000000'), (6, 5, 'Inside', 'INSIDE', 3, x'00010000'), "
    "(9, 5, 'Gone', 'GONE', 3, x'01'); "
    "DELETE FROM vals WHERE id = 9;";

std::vector<BYTE> CardText(std::u16string_view text) {
    std::vector<BYTE> data = Bytes(text);
    data.resize(1024, 0);
    return data;
}

// What the registry reads of the key made by kFirstVersionRegistry, first in its order.
void ValueStorage::ExpectFirstVersionValues(HKEY key) {
    std::vector<std::u16string> names = ValueNames(key);
    names.resize(std::min<std::size_t>(names.size(), 5));
    EXPECT_EQ((std::vector<std::u16string>{u"Email", u"Zeros", u"Empty", u"Count", u"Inside"}), names);
    DWORD type = 0;
    EXPECT_EQ(CardText(u"a@b"), Read(key, u"Email", &type));
    EXPECT_EQ(DWORD{REG_SZ}, type);
    EXPECT_EQ(std::vector<BYTE>(16, 0), Read(key, u"Zeros"));
    EXPECT_EQ(std::vector<BYTE>{}, Read(key, u"Empty"));
    EXPECT_EQ((std::vector<BYTE>{7, 0, 0, 0}), Read(key, u"Count", &type));
    EXPECT_EQ(DWORD{REG_DWORD}, type);
    EXPECT_EQ((std::vector<BYTE>{0, 1, 0, 0}), Read(key, u"Inside"));
}

TEST_F(ValueStorage, AFileOfTheFirstVersionIsReadAsItIsAndBroughtUpToDateByTheFirstWrite) {
    std::filesystem::create_directories(m_folder);
    ASSERT_TRUE(MakeSqlite(DatabaseFile(), kFirstVersionRegistry));
    const std::vector<char> before = FileBytes(DatabaseFile());
    UseFolder(m_folder);
    ASSERT_EQ("", CheckDatabase());
    HKEY key = Open(u"Software\\VNR\\Home");
    ExpectFirstVersionValues(key);
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_TRUE(before == FileBytes(DatabaseFile())) << "reading changed the file";

    UseFolder(m_folder);
    key = Open(u"Software\\VNR\\Home");
    SetString(key, u"New", u"after");
    RegCloseKey(key);
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ("3", Query(DatabaseFile(), "PRAGMA user_version"));
    EXPECT_EQ("",
              Query(DatabaseFile(), "SELECT group_concat(name) FROM sqlite_schema WHERE tbl_name = 'vals'"));
    // The indexes a key is loaded from, as a new registry has them.
    EXPECT_EQ("keys_in_order",
              Query(DatabaseFile(),
                    "SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema WHERE type = "
                    "'index' AND sql IS NOT NULL ORDER BY name)"));
    EXPECT_EQ("5 1024", StoredAndSize(DatabaseFile(), "EMAIL"));
    EXPECT_EQ("2 4", StoredAndSize(DatabaseFile(), "INSIDE"));
    // A new value takes the next id of its key, past every id the first version left, so the order of
    // creation holds.
    EXPECT_EQ("7", Query(DatabaseFile(), "SELECT id FROM vals3 WHERE CAST(name AS TEXT) = 'New'"));
    EXPECT_EQ("ok", Query(DatabaseFile(), "PRAGMA integrity_check"));
    UseFolder(m_folder);
    ASSERT_EQ("", CheckDatabase());
    key = Open(u"Software\\VNR\\Home");
    ExpectFirstVersionValues(key);
    EXPECT_EQ(u"New", ValueNames(key).back());
    EXPECT_EQ(Bytes(u"after"), Read(key, u"New"));
    RegCloseKey(key);
}

// A program of an older build that has the file open when it is brought up to
// date must not go on writing rows of the old layout: its statements fail.
TEST_F(ValueStorage, AProgramOfTheFirstLayoutStillRunningCannotUseTheValuesAfterTheUpgrade) {
    std::filesystem::create_directories(m_folder);
    ASSERT_TRUE(MakeSqlite(DatabaseFile(), kFirstVersionRegistry));
    sqlite3* older = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(DatabaseFile().c_str(), &older));
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(older, "UPDATE vals SET data = x'0102' WHERE folded = 'EMAIL'",
                                            -1, &update, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(older, "SELECT data FROM vals WHERE folded = 'EMAIL'", -1,
                                            &select, nullptr));
    UseFolder(m_folder);
    HKEY key = Open(u"Software\\VNR\\Home");
    SetString(key, u"New", u"after");
    RegCloseKey(key);
    EXPECT_NE(SQLITE_DONE, sqlite3_step(update));
    EXPECT_NE(SQLITE_ROW, sqlite3_step(select));
    sqlite3_finalize(update);
    sqlite3_finalize(select);
    sqlite3_close(older);
    UseFolder(m_scratch / "elsewhere");
    UseFolder(m_folder);
    key = Open(u"Software\\VNR\\Home");
    ExpectFirstVersionValues(key);
    RegCloseKey(key);
}

TEST_F(ValueStorage, AnUpgradeStillInTheLogAfterAKillIsOpenedAsThisVersion) {
    std::filesystem::create_directories(m_folder);
    ASSERT_TRUE(MakeSqlite(DatabaseFile(), kFirstVersionRegistry));
    pid_t child = ::fork();
    if (child == 0) {
        UseFolder(m_folder);
        HKEY home = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_ALL_ACCESS, &home);
        const std::vector<BYTE> data = Bytes(u"after");
        const LONG rc = RegSetValueExW(home, u"New", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
        ::_exit(rc == ERROR_SUCCESS ? 0 : 1);  // no close, so no checkpoint
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(0, status);
    // The header in the file still says version 1; the log holds the upgrade.
    ASSERT_EQ(1, FileBytes(DatabaseFile()).at(63));
    UseFolder(m_folder);
    ASSERT_EQ("", CheckDatabase());
    HKEY key = Open(u"Software\\VNR\\Home");
    ExpectFirstVersionValues(key);
    EXPECT_EQ(Bytes(u"after"), Read(key, u"New"));
    RegCloseKey(key);
}

// Programs started together on a registry of the first version each find it
// so; the first to write brings it up to date, and the others must not do it
// again over what it made.
TEST_F(ValueStorage, ProgramsWritingToAFileOfTheFirstVersionTogetherUpgradeItOnce) {
    constexpr int kPrograms = 4;
    for (int round = 0; round < 10; ++round) {
        UseFolder(m_scratch / "elsewhere");
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ASSERT_TRUE(MakeSqlite(DatabaseFile(), kFirstVersionRegistry));
        int go[2];
        ASSERT_EQ(0, ::pipe(go));
        std::vector<pid_t> programs;
        for (int i = 0; i < kPrograms; ++i) {
            pid_t child = ::fork();
            if (child == 0) {
                ::close(go[1]);
                UseFolder(m_folder);
                HKEY home = nullptr;
                RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_ALL_ACCESS, &home);
                char byte = 0;
                if (::read(go[0], &byte, 1) != 0) {
                    ::_exit(2);
                }
                const std::u16string name = u"Program" + std::u16string(1, static_cast<char16_t>(u'0' + i));
                const std::vector<BYTE> data = Bytes(name);
                const LONG rc = RegSetValueExW(home, name.c_str(), 0, REG_SZ, data.data(),
                                               static_cast<DWORD>(data.size()));
                UseFolder(m_scratch / "elsewhere");
                ::_exit(rc == ERROR_SUCCESS ? 0 : 1);
            }
            programs.push_back(child);
        }
        ::close(go[0]);
        ::close(go[1]);  // all start at once
        for (pid_t child : programs) {
            int status = -1;
            ::waitpid(child, &status, 0);
            EXPECT_EQ(0, status) << "round " << round;
        }
        EXPECT_EQ("5 1024", StoredAndSize(DatabaseFile(), "EMAIL")) << "round " << round;
        UseFolder(m_folder);
        HKEY key = Open(u"Software\\VNR\\Home");
        ExpectFirstVersionValues(key);
        for (int i = 0; i < kPrograms; ++i) {
            const std::u16string name = u"Program" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            EXPECT_EQ(Bytes(name), Read(key, name)) << "round " << round;
        }
        RegCloseKey(key);
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(ValueStorage, AnUpgradeStoppedByAFullDiskLeavesTheFirstVersionWhole) {
    std::filesystem::create_directories(m_folder);
    ASSERT_TRUE(MakeSqlite(DatabaseFile(), kFirstVersionRegistry));
    {
        // The change counter is there, as beside any registry that was written, so that only the upgrade's
        // writes meet the limit.
        ChangeCounter counter;
        ASSERT_TRUE(counter.Attach(m_folder / "registry.db-changes", true));
    }
    UseFolder(m_scratch / "elsewhere");
    const std::vector<char> before = FileBytes(DatabaseFile());
    const std::filesystem::path said = m_scratch / "said.txt";
    pid_t child = ::fork();
    if (child == 0) {
        std::freopen(said.c_str(), "w", stderr);
        std::signal(SIGXFSZ, SIG_IGN);
        // Another reader keeps the log and its index made, so that only the upgrade's writes meet the limit.
        sqlite3* reader = nullptr;
        sqlite3_open(DatabaseFile().c_str(), &reader);
        sqlite3_exec(reader, "SELECT count(*) FROM vals", nullptr, nullptr, nullptr);
        UseFolder(m_folder);
        HKEY home = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_ALL_ACCESS, &home);
        rlimit limit{8192, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<BYTE> data = Bytes(u"after");
        const LONG failed =
            RegSetValueExW(home, u"New", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
        std::fflush(stderr);
        limit.rlim_cur = RLIM_INFINITY;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The same program reads the first version on, as it was.
        BYTE count[4] = {};
        DWORD size = sizeof count;
        const LONG read = RegQueryValueExW(home, u"Count", nullptr, nullptr, count, &size);
        ::_exit(failed == ERROR_REGISTRY_IO_FAILED && read == ERROR_SUCCESS && size == 4 && count[0] == 7
                    ? 0
                    : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(0, status);
    std::vector<char> text = FileBytes(said);
    const std::string message(text.begin(), text.end());
    EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
    EXPECT_NE(std::string::npos, message.find(DatabaseFile().string())) << message;
    EXPECT_EQ("1", Query(DatabaseFile(), "PRAGMA user_version"));
    EXPECT_TRUE(before == FileBytes(DatabaseFile())) << "the file was changed";

    UseFolder(m_folder);
    HKEY key = Open(u"Software\\VNR\\Home");
    ExpectFirstVersionValues(key);
    SetString(key, u"New", u"after");
    EXPECT_EQ(Bytes(u"after"), Read(key, u"New"));
    RegCloseKey(key);
}

}  // namespace
}  // namespace vnr::registry::test
