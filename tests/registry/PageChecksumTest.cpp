// Page checksums: kept in every page of a registry, checked on every read,
// so that a byte changed anywhere is found before anything is written; a
// log damaged after a kill refused, not cut short; a registry made without
// them given them; and SQLite's full check on demand for what they cannot
// see.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/registry/PageChecksums.h"
#include "platform/registry/Schema.h"
#include "tests/registry/RegistryFixture.h"
#include "tests/registry/SqliteFile.h"

namespace vnr::registry::test {
namespace {

class PageChecksums : public RegistryTest {
protected:
    // Cards enough to spread every table and index over several pages, closed as a program leaves them.
    void MakeCards(int cards = 80) {
        UseFolder(m_folder);
        for (int i = 0; i < cards; ++i) {
            HKEY key =
                Create(u"Software\\VNR\\Card " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                       Utf8ToUtf16(std::to_string(i)));
            SetString(key, u"FName", u"Anna of card " + Utf8ToUtf16(std::to_string(i)));
            SetString(key, u"Company", u"Northwind Traders");
            RegCloseKey(key);
        }
        UseFolder(m_scratch / "elsewhere");
    }

    // The pages of one b-tree, as SQLite's own statistics list them, read without the checks.
    std::vector<int> Pages(const std::string& tree, const char* type) {
        sqlite3* db = nullptr;
        std::vector<int> pages;
        if (sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY pageno",
                               -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, tree.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, type, -1, SQLITE_TRANSIENT);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                pages.push_back(sqlite3_column_int(stmt, 0));
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return pages;
    }

    static void Flip(const std::filesystem::path& file, std::size_t at) {
        std::vector<char> bytes = FileBytes(file);
        ASSERT_LT(at, bytes.size());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        WriteFile(file, bytes);
    }

    static void WriteFile(const std::filesystem::path& file, const std::vector<char>& bytes) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    // The file and its log as a writer killed after six commits of Email left them.
    struct KilledWriter {
        std::vector<char> file;
        std::vector<char> log;
        std::size_t pageSize = 0;
        std::size_t Frame(std::size_t index) const { return 32 + index * (pageSize + 24); }
        std::size_t Frames() const { return (log.size() - 32) / (pageSize + 24); }
        bool EndsCommit(std::size_t index) const {
            const char* field = log.data() + Frame(index) + 4;
            return field[0] != 0 || field[1] != 0 || field[2] != 0 || field[3] != 0;
        }
    };

    KilledWriter KillWriterAfterCommits() {
        MakeCards(10);
        const pid_t child = ::fork();
        if (child == 0) {
            UseFolder(m_folder);
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Last", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr);
            LONG rc = ERROR_SUCCESS;
            for (int i = 0; i < 6; ++i) {
                const std::vector<BYTE> data = Bytes(u"write " + Utf8ToUtf16(std::to_string(i)));
                rc |= RegSetValueExW(key, u"Email", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
            }
            ::_exit(rc == ERROR_SUCCESS ? 0 : 1);  // no close, so no checkpoint
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(0, status);
        KilledWriter left{FileBytes(DatabaseFile()), FileBytes(DatabaseFile().string() + "-wal")};
        left.pageSize = (static_cast<unsigned char>(left.file.at(16)) << 8) |
                        static_cast<unsigned char>(left.file.at(17));
        EXPECT_GE(left.Frames(), 6u);
        return left;
    }

    // The file and its log put back, without the log's index, as after the machine started again.
    void PutBack(const std::vector<char>& file, const std::vector<char>& log) {
        WriteFile(DatabaseFile(), file);
        WriteFile(DatabaseFile().string() + "-wal", log);
        std::filesystem::remove(DatabaseFile().string() + "-shm");
    }

    // Opening and a write elsewhere are both refused as damage, and the file stays as it was.
    void ExpectRefusedUntouched(const std::string& what) {
        const std::vector<char> before = FileBytes(DatabaseFile());
        const std::vector<char> log = FileBytes(DatabaseFile().string() + "-wal");
        UseFolder(m_folder);
        const std::string message = CheckDatabase();
        EXPECT_NE(message.find("is damaged"), std::string::npos) << what << ": " << message;
        HKEY key = nullptr;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_REGISTRY_IO_FAILED)
            << what;
        ::testing::internal::GetCapturedStderr();
        UseFolder(m_scratch / "elsewhere");
        EXPECT_TRUE(before == FileBytes(DatabaseFile())) << what << ": the file was changed";
        EXPECT_TRUE(log == FileBytes(DatabaseFile().string() + "-wal")) << what << ": the log was changed";
    }
};

TEST_F(PageChecksums, EveryPageOfANewRegistryHoldsItsChecksumAndOtherToolsStillReadIt) {
    MakeCards();
    const std::vector<char> bytes = FileBytes(DatabaseFile());
    ASSERT_EQ(bytes.at(20), kChecksumBytes);
    const std::size_t pageSize =
        (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    ASSERT_EQ(bytes.size() % pageSize, 0u);
    ASSERT_GT(bytes.size() / pageSize, 5u);
    for (std::size_t at = 0; at < bytes.size(); at += pageSize) {
        EXPECT_TRUE(PageChecksumHolds(reinterpret_cast<const unsigned char*>(bytes.data() + at), pageSize))
            << "page " << at / pageSize + 1;
    }
    // SQLite without the checks reads the file as it is.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, "unix"), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Bytes that SQLite's own look at the pages passes: a value's text, a name
// in an index, a row's header, the checksum itself.
TEST_F(PageChecksums, AByteChangedAnywhereIsFoundBeforeAnythingIsWritten) {
    MakeCards();
    const std::vector<char> pristine = FileBytes(DatabaseFile());
    const std::size_t pageSize =
        (static_cast<unsigned char>(pristine[16]) << 8) | static_cast<unsigned char>(pristine[17]);
    const struct {
        const char* what;
        const char* tree;
        const char* type;
        std::size_t offset;  // from the page's end
    } cases[] = {
        {"a value's text", "vals3", "leaf", 60},
        {"a value's row near the page's start", "vals3", "leaf", pageSize - 16},
        {"a name in the index a key's sub-keys are loaded from", "keys_in_order", "leaf", 40},
        {"a name in the index of key names", "sqlite_autoindex_keys_1", "leaf", 30},
        {"a key's row", "keys", "leaf", 50},
        {"a pointer of an inner page", "vals3", "internal", pageSize - 20},
        {"the checksum itself", "vals3", "leaf", 3},
    };
    for (const auto& c : cases) {
        WriteFile(DatabaseFile(), pristine);
        const std::vector<int> pages = Pages(c.tree, c.type);
        ASSERT_FALSE(pages.empty()) << c.what << ": the registry is too small to show it";
        const int page = pages[pages.size() / 2];
        Flip(DatabaseFile(), static_cast<std::size_t>(page) * pageSize - c.offset);
        ExpectRefusedUntouched(c.what);
    }
}

// A writer killed after its commits leaves them in the log alone; the next
// program recovers them. A log damaged since is refused, not cut short where
// the damage lies, which would drop every commit from there on in silence.
TEST_F(PageChecksums, ADamagedLogIsRefusedInsteadOfCutShort) {
    const KilledWriter left = KillWriterAfterCommits();
    const std::size_t frames = left.Frames();
    // The last commit before the log's last one, which ends a commit too.
    std::size_t earlierCommit = frames - 1;
    while (earlierCommit > 0 && !left.EndsCommit(--earlierCommit)) {
    }
    ASSERT_TRUE(left.EndsCommit(earlierCommit));
    ASSERT_LT(earlierCommit, frames - 1);
    const struct {
        const char* what;
        std::size_t at;
    } cases[] = {
        {"the page of the first frame", left.Frame(0) + 24 + 100},
        {"the page of a frame that ends a commit, another following", left.Frame(earlierCommit) + 24 + 200},
        {"the page number of a frame in the middle", left.Frame(frames / 2) + 3},
        {"the salt of the last frame", left.Frame(frames - 1) + 9},
        {"the checksum of the log's header", 26},
    };
    for (const auto& c : cases) {
        std::vector<char> log = left.log;
        log.at(c.at) = static_cast<char>(log.at(c.at) ^ 0x10);
        PutBack(left.file, log);
        ExpectRefusedUntouched(c.what);
    }
    // The log as the writer left it is recovered whole.
    PutBack(left.file, left.log);
    UseFolder(m_folder);
    ASSERT_EQ("", CheckDatabase());
    HKEY key = Open(u"Software\\VNR\\Last");
    EXPECT_EQ(Bytes(u"write 5"), Read(key, u"Email"));
    RegCloseKey(key);
}

// A frame's header is written before its page. A writer killed between the
// two, over the frames of a log restarted after a checkpoint, leaves a frame
// that ends a commit of this log with an older page under it: that commit
// was never finished, and the log is recovered without it.
TEST_F(PageChecksums, ACommitWhosePageWasNotWrittenIsDroppedAndTheLogRecovered) {
    const KilledWriter left = KillWriterAfterCommits();
    const std::size_t last = left.Frames() - 1;
    ASSERT_TRUE(left.EndsCommit(last));
    // The log with its last frame's page as an earlier write of the same page left it.
    std::size_t earlier = last;
    while (earlier > 0 &&
           std::memcmp(left.log.data() + left.Frame(--earlier), left.log.data() + left.Frame(last), 4) != 0) {
    }
    ASSERT_LT(earlier, last);
    ASSERT_EQ(0, std::memcmp(left.log.data() + left.Frame(earlier), left.log.data() + left.Frame(last), 4));
    std::vector<char> torn = left.log;
    std::memcpy(torn.data() + left.Frame(last) + 24, left.log.data() + left.Frame(earlier) + 24,
                left.pageSize);
    // The same, followed by frames of the log before the restart: every byte of their salt differs.
    std::vector<char> overOlder = torn;
    for (std::size_t i = 0; i < 2; ++i) {
        std::vector<char> older(left.log.begin() + static_cast<std::ptrdiff_t>(left.Frame(i)),
                                left.log.begin() + static_cast<std::ptrdiff_t>(left.Frame(i + 1)));
        for (std::size_t at = 8; at < 16; ++at) {
            older[at] = static_cast<char>(older[at] ^ 0x5A);
        }
        overOlder.insert(overOlder.end(), older.begin(), older.end());
    }
    const struct {
        const char* what;
        const std::vector<char>& log;
    } cases[] = {
        {"at the log's end", torn},
        {"over the frames of the log before", overOlder},
    };
    for (const auto& c : cases) {
        PutBack(left.file, c.log);
        UseFolder(m_folder);
        EXPECT_EQ("", CheckDatabase()) << c.what;
        HKEY key = Open(u"Software\\VNR\\Last");
        EXPECT_EQ(Bytes(u"write 4"), Read(key, u"Email")) << c.what << ": the commits before it are kept";
        HKEY card = Open(u"Software\\VNR\\Card A0");
        EXPECT_EQ(Bytes(u"Anna of card 0"), Read(card, u"FName")) << c.what;
        RegCloseKey(card);
        SetString(key, u"Email", u"after");
        EXPECT_EQ(Bytes(u"after"), Read(key, u"Email")) << c.what;
        RegCloseKey(key);
        UseFolder(m_scratch / "elsewhere");
    }
}

TEST_F(PageChecksums, ARegistryOfThisLayoutMadeWithoutThemGetsThemAtItsNextOpen) {
    MakeCards(20);
    // The same rows in a file made the way the build before page checksums made it.
    const std::filesystem::path made = m_folder / "made.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(made.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix"),
                  SQLITE_OK);
        const std::string sql =
            std::string("PRAGMA encoding = 'UTF-8'; PRAGMA journal_mode = WAL; BEGIN; ") +
            "PRAGMA application_id = " + std::to_string(schema::kApplicationId) +
            "; PRAGMA user_version = 3; " + schema::kKeysTable + "; " + schema::kValuesTable + "; " +
            schema::kKeysIndex + "; ATTACH '" + DatabaseFile().string() +
            "' AS made; INSERT INTO keys SELECT * FROM made.keys; INSERT INTO vals3 SELECT * "
            "FROM made.vals3; COMMIT; DETACH made; PRAGMA wal_checkpoint(TRUNCATE);";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::filesystem::rename(made, DatabaseFile());
    ASSERT_EQ(0, FileBytes(DatabaseFile()).at(20));
    // In WAL mode, as every registry is: its header's read and write versions say so.
    ASSERT_EQ(2, FileBytes(DatabaseFile()).at(18));
    ASSERT_EQ(2, FileBytes(DatabaseFile()).at(19));
    UseFolder(m_folder);
    ASSERT_EQ("", CheckDatabase());
    UseFolder(m_scratch / "elsewhere");
    const std::vector<char> bytes = FileBytes(DatabaseFile());
    ASSERT_EQ(kChecksumBytes, bytes.at(20));
    EXPECT_EQ(2, bytes.at(18)) << "still in WAL mode";
    const std::size_t pageSize =
        (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    for (std::size_t at = 0; at < bytes.size(); at += pageSize) {
        EXPECT_TRUE(PageChecksumHolds(reinterpret_cast<const unsigned char*>(bytes.data() + at), pageSize))
            << "page " << at / pageSize + 1;
    }
    UseFolder(m_folder);
    HKEY key = Open(u"Software\\VNR\\Card T19");
    EXPECT_EQ(Bytes(u"Anna of card 19"), Read(key, u"FName"));
    RegCloseKey(key);
    EXPECT_EQ("", CheckWholeDatabase());
}

// Rows that disagree with their index on pages whose checksums hold (what a
// program that keeps the checksums could write) pass the check at open; the
// full check finds them.
TEST_F(PageChecksums, TheFullCheckFindsAnIndexThatDisagreesWithItsTable) {
    MakeCards();
    std::vector<char> bytes = FileBytes(DatabaseFile());
    const std::size_t pageSize =
        (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    const std::vector<int> pages = Pages("keys_in_order", "leaf");
    ASSERT_FALSE(pages.empty());
    // A name in the index changed by one letter, its page's checksum made again.
    char* page = bytes.data() + static_cast<std::size_t>(pages.front() - 1) * pageSize;
    char* name = static_cast<char*>(memmem(page, pageSize, "Card ", 5));
    ASSERT_NE(name, nullptr);
    name[5] = static_cast<char>(name[5] == 'Z' ? 'Y' : 'Z');
    const std::uint64_t sum = PageChecksum(reinterpret_cast<const unsigned char*>(page), pageSize);
    std::memcpy(page + pageSize - kChecksumBytes, &sum, sizeof sum);
    WriteFile(DatabaseFile(), bytes);

    UseFolder(m_folder);
    EXPECT_EQ("", CheckDatabase()) << "the pages are whole";
    const std::string found = CheckWholeDatabase();
    EXPECT_NE(found.find(DatabaseFile().string() + " is damaged"), std::string::npos) << found;
    EXPECT_NE(found.find("keys_in_order"), std::string::npos) << found;
}

}  // namespace
}  // namespace vnr::registry::test
