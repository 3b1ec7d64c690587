// The calling thread's transaction: the writing calls made inside it reach
// the database together or not at all, each call failing on its own, and
// writes that fail or change nothing leave the shared counter where it was.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/Utf.h"
#include "platform/registry/ChangeCounter.h"
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

class Transactions : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        m_card = Create(u"Software\\VNR\\Home");
        SetString(m_card, u"Email", u"old");
    }
    void TearDown() override {
        RollbackTransaction();
        RegCloseKey(m_card);
        RegistryTest::TearDown();
    }
    // What a fresh look at the database shows, past this process's cache.
    std::vector<BYTE> ReadAfresh(const std::u16string& name) {
        UseFolder(m_folder);
        HKEY key = Open(u"Software\\VNR\\Home", KEY_READ);
        std::vector<BYTE> data = Read(key, name);
        RegCloseKey(key);
        m_card = Open(u"Software\\VNR\\Home");
        return data;
    }
    HKEY m_card = nullptr;
};

TEST_F(Transactions, CommittedWritesAreThereTogetherAndReadableInside) {
    ExpectResult(ERROR_SUCCESS, BeginTransaction());
    ExpectResult(ERROR_SUCCESS, RegDeleteValueW(m_card, u"Email"));
    SetString(m_card, u"Email", u"new");
    SetString(m_card, u"Fax", u"123");
    EXPECT_EQ(Bytes(u"new"), Read(m_card, u"Email")) << "a read inside sees the transaction's writes";
    ExpectResult(ERROR_SUCCESS, CommitTransaction());
    EXPECT_EQ(Bytes(u"new"), ReadAfresh(u"Email"));
    EXPECT_EQ(Bytes(u"123"), ReadAfresh(u"Fax"));
}

TEST_F(Transactions, ARolledBackTransactionLeavesNothing) {
    ExpectResult(ERROR_SUCCESS, BeginTransaction());
    ExpectResult(ERROR_SUCCESS, RegDeleteValueW(m_card, u"Email"));
    SetString(m_card, u"Fax", u"123");
    RegCloseKey(Create(u"Software\\VNR\\Work"));
    ExpectResult(ERROR_SUCCESS, RollbackTransaction());
    // This process's cache took the writes as they were made; it must forget them.
    EXPECT_EQ(Bytes(u"old"), Read(m_card, u"Email"));
    EXPECT_TRUE(Read(m_card, u"Fax").empty());
    HKEY work = nullptr;
    ExpectResult(ERROR_FILE_NOT_FOUND,
                 RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Work", 0, KEY_READ, &work));
    EXPECT_EQ(Bytes(u"old"), ReadAfresh(u"Email"));
    EXPECT_TRUE(ReadAfresh(u"Fax").empty());
}

TEST_F(Transactions, ACallThatFailsInsideLeavesTheOthersToCommit) {
    ExpectResult(ERROR_SUCCESS, BeginTransaction());
    ExpectResult(ERROR_FILE_NOT_FOUND, RegDeleteValueW(m_card, u"Never written"));
    SetString(m_card, u"Email", u"new");
    ExpectResult(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Missing"));
    ExpectResult(ERROR_SUCCESS, CommitTransaction());
    EXPECT_EQ(Bytes(u"new"), ReadAfresh(u"Email"));
}

// Another program holds the write lock past the busy timeout: the first
// write inside the transaction fails for want of storage, and so must every
// later call and the commit, with nothing written.
TEST_F(Transactions, AFirstWriteThatFailsForStorageFailsTheCommitToo) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((m_folder / "registry.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ExpectResult(ERROR_SUCCESS, BeginTransaction());
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegDeleteValueW(m_card, u"Email"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const BYTE data[] = {'n', 0, 0, 0};
    ExpectResult(ERROR_REGISTRY_IO_FAILED, RegSetValueExW(m_card, u"Email", 0, REG_SZ, data, sizeof(data)));
    ExpectResult(ERROR_REGISTRY_IO_FAILED, CommitTransaction());
    EXPECT_EQ(Bytes(u"old"), ReadAfresh(u"Email"));
    ExpectResult(ERROR_SUCCESS, BeginTransaction());
    SetString(m_card, u"Email", u"new");
    ExpectResult(ERROR_SUCCESS, CommitTransaction());  // the next transaction starts afresh
    EXPECT_EQ(Bytes(u"new"), ReadAfresh(u"Email"));
}

TEST_F(Transactions, TheScopeRollsBackUnlessCommitted) {
    {
        Transaction transaction;
        SetString(m_card, u"Email", u"dropped");
    }
    EXPECT_EQ(Bytes(u"old"), ReadAfresh(u"Email"));
    {
        Transaction transaction;
        SetString(m_card, u"Email", u"kept");
        ExpectResult(ERROR_SUCCESS, transaction.Commit());
    }
    EXPECT_EQ(Bytes(u"kept"), ReadAfresh(u"Email"));
}

TEST_F(Transactions, BeginTwiceOrEndingNoneIsRefused) {
    ExpectResult(ERROR_INVALID_PARAMETER, CommitTransaction());
    ExpectResult(ERROR_INVALID_PARAMETER, RollbackTransaction());
    ExpectResult(ERROR_SUCCESS, BeginTransaction());
    ExpectResult(ERROR_INVALID_PARAMETER, BeginTransaction());
    ExpectResult(ERROR_SUCCESS, CommitTransaction());
    ExpectResult(ERROR_INVALID_PARAMETER, CommitTransaction());
}

// Whether a thread of this process is asleep (blocked on a lock or a wait).
// The state /proc gives a thread or process ('S' asleep, 'Z' ended), '?' when it cannot be read.
char StateIn(const std::string& statFile) {
    std::ifstream stat(statFile);
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : '?';
}

bool Asleep(pid_t thread) {
    return StateIn("/proc/self/task/" + std::to_string(thread) + "/stat") == 'S';
}

// Another thread's write does not join the transaction: begun while it is
// open, it waits for it to end, so a rollback cannot take it away, and both
// threads see it afterwards beside what was there before.
TEST_F(Transactions, AnotherThreadsWriteIsNotPartOfIt) {
    ExpectResult(ERROR_SUCCESS, BeginTransaction());
    SetString(m_card, u"Email", u"in the transaction");
    std::atomic<pid_t> writerThread{0};
    std::atomic<LONG> other{-1};
    std::vector<BYTE> otherSawEmail;
    std::vector<BYTE> otherSawFax;
    std::thread writer([&] {
        std::vector<BYTE> data = Bytes(u"from the other thread");
        writerThread.store(static_cast<pid_t>(::syscall(SYS_gettid)));
        other.store(RegSetValueExW(m_card, u"Fax", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())));
        otherSawEmail = Read(m_card, u"Email");
        otherSawFax = Read(m_card, u"Fax");
    });
    // The transaction stays open until the writer is blocked in its call, or
    // has returned from it, which it must not have.
    while (writerThread.load() == 0 || (other.load() == -1 && !Asleep(writerThread.load()))) {
        std::this_thread::yield();
    }
    EXPECT_EQ(-1, other.load()) << "the other thread's write did not wait for the transaction to end";
    ExpectResult(ERROR_SUCCESS, RollbackTransaction());
    writer.join();
    ExpectResult(ERROR_SUCCESS, other.load());
    EXPECT_EQ(Bytes(u"old"), otherSawEmail);
    EXPECT_EQ(Bytes(u"from the other thread"), otherSawFax);
    EXPECT_EQ(Bytes(u"old"), Read(m_card, u"Email"));
    EXPECT_EQ(Bytes(u"from the other thread"), Read(m_card, u"Fax"));
    EXPECT_EQ(Bytes(u"from the other thread"), ReadAfresh(u"Fax"));
    EXPECT_EQ(Bytes(u"old"), ReadAfresh(u"Email"));
}

// Forks a child that writes Email of the card and exits with the result;
// it writes a byte to aboutToWrite (when given) just before the write.
pid_t WriteInChild(const std::filesystem::path& folder, std::u16string_view text, int aboutToWrite = -1) {
    const pid_t child = ::fork();
    if (child == 0) {
        UseFolder(folder);
        HKEY key = nullptr;
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_ALL_ACCESS, &key);
        std::vector<BYTE> data = Bytes(text);
        if (aboutToWrite >= 0 && ::write(aboutToWrite, "w", 1) != 1) {
            ::_exit(255);
        }
        if (rc == ERROR_SUCCESS) {
            rc = RegSetValueExW(key, u"Email", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
        }
        ::_exit(static_cast<int>(rc));
    }
    return child;
}

int ExitOf(pid_t child, int options = 0) {
    int status = 0;
    if (::waitpid(child, &status, options) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 256;
}

// A locked transaction holds the write lock from its beginning: another
// process's write waits until it ends, so that nothing lands between what it
// read and what it wrote.
TEST_F(Transactions, ALockedOneKeepsOtherWritersOutFromItsBeginning) {
    ExpectResult(ERROR_SUCCESS, BeginTransaction(TransactionReads::Locked));
    const std::vector<BYTE> seen = Read(m_card, u"Email");
    int aboutToWrite[2];
    ASSERT_EQ(0, ::pipe2(aboutToWrite, O_CLOEXEC));
    const pid_t child = WriteInChild(m_folder, u"from another process", aboutToWrite[1]);
    ::close(aboutToWrite[1]);
    char byte = 0;
    ASSERT_EQ(1, ::read(aboutToWrite[0], &byte, 1));
    ::close(aboutToWrite[0]);
    // The other process cannot be done while the lock is held. Once it has
    // begun its write, it is left until it is asleep (waiting for the lock)
    // or has ended, which it must not have; its write must land after the
    // commit all the same.
    const std::string stat = "/proc/" + std::to_string(child) + "/stat";
    for (char state = StateIn(stat); state != 'S' && state != 'Z'; state = StateIn(stat)) {
        std::this_thread::yield();
    }
    EXPECT_EQ(-1, ExitOf(child, WNOHANG)) << "the other process wrote inside the transaction";
    EXPECT_EQ(Bytes(u"old"), seen);
    SetString(m_card, u"Email", u"decided on what was read");
    ExpectResult(ERROR_SUCCESS, CommitTransaction());
    EXPECT_EQ(0, ExitOf(child));
    EXPECT_EQ(Bytes(u"from another process"), ReadAfresh(u"Email")) << "the other write came after";
}

TEST_F(Transactions, ALockedOneThatCannotTakeTheLockLeavesNoneOpen) {
    int locked[2];
    int letGo[2];
    ASSERT_EQ(0, ::pipe2(locked, O_CLOEXEC));
    ASSERT_EQ(0, ::pipe2(letGo, O_CLOEXEC));
    const pid_t child = ::fork();
    if (child == 0) {
        // Holds the write lock, past the busy timeout, until told to let go.
        ::close(locked[0]);
        ::close(letGo[1]);
        sqlite3* db = nullptr;
        const bool holds = sqlite3_open_v2((m_folder / "registry.db").c_str(), &db, SQLITE_OPEN_READWRITE,
                                           nullptr) == SQLITE_OK &&
                           sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (::write(locked[1], holds ? "1" : "0", 1) != 1 || !holds) {
            ::_exit(1);
        }
        char byte = 0;
        while (::read(letGo[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(locked[1]);
    ::close(letGo[0]);
    char holds = 0;
    ASSERT_EQ(1, ::read(locked[0], &holds, 1));
    ::close(locked[0]);
    ASSERT_EQ('1', holds) << "the other process could not take the lock";
    ExpectResult(ERROR_REGISTRY_IO_FAILED, BeginTransaction(TransactionReads::Locked));
    ExpectResult(ERROR_INVALID_PARAMETER, CommitTransaction());  // none was left open
    ::close(letGo[1]);
    EXPECT_EQ(0, ExitOf(child));
    SetString(m_card, u"Email", u"after");
    EXPECT_EQ(Bytes(u"after"), ReadAfresh(u"Email"));
}

// The group the message loop opens: the writes of one message reach the
// database in one commit; a transaction the program begins inside joins it.
TEST_F(Transactions, AGroupCommitsItsWritesAndTheTransactionsInsideItTogether) {
    ExpectResult(ERROR_SUCCESS, BeginWriteGroup());
    SetString(m_card, u"Email", u"new");
    {
        Transaction inner;
        ExpectResult(ERROR_SUCCESS, inner.Status());
        SetString(m_card, u"Fax", u"123");
        ExpectResult(ERROR_SUCCESS, inner.Commit());
    }
    ExpectResult(ERROR_INVALID_PARAMETER, BeginWriteGroup());
    // Not committed yet: a process that looks now finds the old values.
    const pid_t child = ::fork();
    if (child == 0) {
        UseFolder(m_folder);
        HKEY key = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_READ, &key);
        const bool old = Read(key, u"Email") == Bytes(u"old") && Read(key, u"Fax").empty();
        ::_exit(old ? 0 : 1);
    }
    EXPECT_EQ(0, ExitOf(child)) << "another process saw the group before its end";
    ExpectResult(ERROR_SUCCESS, EndWriteGroup());
    ExpectResult(ERROR_INVALID_PARAMETER, EndWriteGroup());
    EXPECT_EQ(Bytes(u"new"), ReadAfresh(u"Email"));
    EXPECT_EQ(Bytes(u"123"), ReadAfresh(u"Fax"));
}

TEST_F(Transactions, ATransactionRolledBackInsideAGroupKeepsTheGroupsWritesOut) {
    ExpectResult(ERROR_SUCCESS, BeginWriteGroup());
    SetString(m_card, u"Email", u"new");
    {
        Transaction inner;
        SetString(m_card, u"Fax", u"123");
    }
    ExpectResult(ERROR_REGISTRY_IO_FAILED, EndWriteGroup());
    EXPECT_EQ(Bytes(u"old"), ReadAfresh(u"Email"));
    EXPECT_TRUE(ReadAfresh(u"Fax").empty());
}

// A snapshot reads one moment: what another process commits meanwhile shows
// only after it, and writes inside it are refused.
TEST_F(Transactions, ASnapshotReadsOneMomentWhateverOthersCommit) {
    SetString(m_card, u"Fax", u"old fax");
    {
        ReadSnapshot snapshot;
        ExpectResult(ERROR_SUCCESS, snapshot.Status());
        EXPECT_EQ(Bytes(u"old"), Read(m_card, u"Email"));
        EXPECT_EQ(0, ExitOf(WriteInChild(m_folder, u"new")));
        EXPECT_EQ(Bytes(u"old"), Read(m_card, u"Email")) << "a commit made during the snapshot shows in it";
        EXPECT_EQ(Bytes(u"old fax"), Read(m_card, u"Fax"));
        std::vector<BYTE> data = Bytes(u"x");
        ExpectResult(ERROR_ACCESS_DENIED,
                     RegSetValueExW(m_card, u"Fax", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())));
        ExpectResult(ERROR_INVALID_PARAMETER, BeginTransaction());
    }
    EXPECT_EQ(Bytes(u"new"), Read(m_card, u"Email"));
    EXPECT_EQ(Bytes(u"old fax"), Read(m_card, u"Fax"));
}

// A reader thread, reading two values that every commit changes together,
// never finds them of two commits, while another process commits many times.
TEST_F(Transactions, AReaderThreadNeverSeesHalfOfACommit) {
    HKEY work = Create(u"Software\\VNR\\Work");
    SetString(m_card, u"Email", u"0");
    SetString(work, u"Email", u"0");
    RegCloseKey(work);
    const pid_t writer = ::fork();
    if (writer == 0) {
        UseFolder(m_folder);
        for (int i = 1; i <= 200; ++i) {
            std::vector<BYTE> data = Bytes(Utf8ToUtf16(std::to_string(i)));
            Transaction transaction;
            for (const char16_t* card : {u"Software\\VNR\\Home", u"Software\\VNR\\Work"}) {
                HKEY key = nullptr;
                RegOpenKeyExW(HKEY_CURRENT_USER, card, 0, KEY_ALL_ACCESS, &key);
                RegSetValueExW(key, u"Email", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
                RegCloseKey(key);
            }
            transaction.Commit();
        }
        ::_exit(0);
    }
    std::atomic<int> halves{0};
    std::atomic<int> distinct{0};
    std::thread reader([&] {
        std::vector<BYTE> last;
        while (ExitOf(writer, WNOHANG) == -1) {
            ReadSnapshot snapshot;
            HKEY home = Open(u"Software\\VNR\\Home", KEY_READ);
            HKEY other = Open(u"Software\\VNR\\Work", KEY_READ);
            const std::vector<BYTE> first = Read(home, u"Email");
            const std::vector<BYTE> second = Read(other, u"Email");
            RegCloseKey(home);
            RegCloseKey(other);
            halves += first != second ? 1 : 0;
            distinct += first != last ? 1 : 0;
            last = first;
        }
    });
    reader.join();
    EXPECT_EQ(0, halves.load());
    EXPECT_GT(distinct.load(), 2) << "the reader never saw the writer's commits, so the test shows nothing";
}

// Other processes' caches stay as they are after a write that failed or
// changed nothing: the counter and every key's stamp are where they were.
struct NoChange {
    const char* what;
    LONG expected;
    LONG (*call)(HKEY card);
};

class WritesThatChangeNothing : public Transactions, public ::testing::WithParamInterface<NoChange> {};

TEST_P(WritesThatChangeNothing, MoveNoCounterOrStamp) {
    ChangeCounter counter;
    ASSERT_TRUE(counter.Attach(m_folder / "registry.db-changes", false));
    std::vector<std::uint64_t> before;
    for (std::int64_t key = 0; key < 64; ++key) {
        before.push_back(counter.Stamp(key));
    }
    std::uint64_t number = counter.Load();
    ExpectResult(GetParam().expected, GetParam().call(m_card));
    EXPECT_EQ(number, counter.Load());
    for (std::int64_t key = 0; key < 64; ++key) {
        EXPECT_EQ(before[static_cast<std::size_t>(key)], counter.Stamp(key)) << "key " << key;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registry, WritesThatChangeNothing,
    ::testing::Values(
        NoChange{"DeleteMissingValue", ERROR_FILE_NOT_FOUND,
                 [](HKEY card) { return RegDeleteValueW(card, u"Never written"); }},
        NoChange{"DeleteMissingKey", ERROR_FILE_NOT_FOUND,
                 [](HKEY) { return RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Missing"); }},
        NoChange{"CreateAKeyThatIsThere", ERROR_SUCCESS,
                 [](HKEY) {
                     HKEY key = nullptr;
                     LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, nullptr, 0,
                                               KEY_ALL_ACCESS, nullptr, &key, nullptr);
                     RegCloseKey(key);
                     return rc;
                 }},
        NoChange{"WriteThroughAReadOnlyHandle", ERROR_ACCESS_DENIED,
                 [](HKEY) {
                     HKEY key = nullptr;
                     RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_READ, &key);
                     BYTE data[2] = {};
                     LONG rc = RegSetValueExW(key, u"Email", 0, REG_SZ, data, 2);
                     RegCloseKey(key);
                     return rc;
                 }},
        NoChange{"ATransactionRolledBack", ERROR_SUCCESS,
                 [](HKEY card) {
                     Transaction transaction;
                     BYTE data[2] = {};
                     RegSetValueExW(card, u"Email", 0, REG_SZ, data, 2);
                     RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Home");
                     return RollbackTransaction();
                 }}),
    [](const ::testing::TestParamInfo<NoChange>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vnr::registry::test
