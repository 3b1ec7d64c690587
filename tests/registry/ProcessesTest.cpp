// Several processes on one registry: a writer killed at any moment, writers
// at the same time, and readers whose caches must see what others wrote.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <sstream>
#include <string>

#include "platform/base/Utf.h"
#include "platform/registry/ChangeCounter.h"
#include "platform/registry/Machine.h"
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

// Forks a child that runs body with the registry of folder and exits with its result.
pid_t Spawn(const std::filesystem::path& folder, const std::function<int()>& body) {
    // The child works on its own copy of the parent's memory, so body may capture locals of the
    // test by reference, but what it changes there never reaches the parent. Its results come back
    // through the exit status, a pipe or the registry itself.
    pid_t child = ::fork();
    if (child == 0) {
        // The folder is chosen before body runs, so body's registry calls go to it. The child then
        // leaves through _exit, which keeps it from running on into the rest of the test. Only the
        // low eight bits of body's result survive, so a failure must be nonzero in those bits.
        UseFolder(folder);
        ::_exit(body());
    }
    return child;
}

// Returns the raw wait status, not the exit code: a child that returned 0 gives 0, one that
// returned 1 gives 256, one killed by SIGKILL is told apart with WIFSIGNALED.
int Wait(pid_t child) {
    // Starts at -1 so that a failed waitpid cannot pass for a child that ended well.
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

std::u16string Name(const std::string& text) {
    return Utf8ToUtf16(text);
}

// Pads the text with zeros to the 1024 bytes that WriteCard and SetIn store. Tests compare whole
// values, so an expected card value must go through here too; a bare Bytes(text) would differ in
// length. Longer text would be cut at 1024 bytes.
std::vector<BYTE> CardValue(std::u16string_view text) {
    std::vector<BYTE> data = Bytes(text);
    data.resize(1024, 0);
    return data;
}

// One card the way the card store writes it: the key, then a 1024-byte value.
LONG WriteCard(const std::u16string& card, const std::u16string& email) {
    HKEY key = nullptr;
    // Opens the key if it is there and makes it, with the keys above it, if not. So the same
    // function adds a card, overwrites one, and makes a card below another, as with Work\Notes.
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, (u"Software\\VNR\\" + card).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    std::vector<BYTE> data = CardValue(email);
    // The size passed must stay equal to the length CardValue pads to, or the call would read past
    // the vector or store less than ExpectCard compares.
    rc = RegSetValueExW(key, u"Email", 0, REG_SZ, data.data(), 1024);
    RegCloseKey(key);
    return rc;
}

// Gives "ok" for a sound file, otherwise the first problem SQLite reports, the error text if the
// check cannot run, or "(cannot open)". Callers first move this process to another folder, so that
// the file is looked at without the registry open here.
std::string IntegrityOf(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::string result = "(cannot open)";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        // Copied into the string before the statement is finalized, since the column's text is
        // gone after that.
        result = sqlite3_step(stmt) == SQLITE_ROW
                     ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                     : sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
    }
    // Runs even when the open failed, because SQLite usually hands out a handle then too, and it
    // has to be released.
    sqlite3_close(db);
    return result;
}

// Everything the calls report of a key and of all below it, as text.
void Snapshot(HKEY key, const std::string& path, std::ostringstream& out) {
    // One line for the key with its counts and longest lengths, then its values, then each sub-key
    // in turn, depth first. Two snapshots are equal only if the order of enumeration is the same
    // as well, so a cached list in another order than the database's shows up as a difference.
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                         &maxData, nullptr, nullptr) != ERROR_SUCCESS) {
        // Written into the text rather than reported as a failure, so that the comparison of two
        // snapshots shows it.
        out << path << " cannot be asked\n";
        return;
    }
    out << path << " keys=" << subKeys << " maxKey=" << maxSubKey << " values=" << values
        << " maxName=" << maxName << " maxData=" << maxData << "\n";
    for (DWORD i = 0; i < values; ++i) {
        WCHAR name[64];
        DWORD length = 64;
        // Sized by the longest data the key reported. The extra byte keeps the buffer from being
        // empty when the key has no values with data.
        std::vector<BYTE> data(maxData + 1);
        DWORD size = maxData + 1;
        // A value that cannot be read, for instance because its name does not fit in the 64 units,
        // is left out here but still counted on the key's line above.
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS) {
            // The size comes back in bytes, so half of it is the number of UTF-16 units. Going
            // through c_str() ends the text at its first zero, so a 1024-byte card value holding
            // "home" prints as those four letters without its padding.
            out << "  " << Utf16ToUtf8(std::u16string(name, length)) << " = "
                << Utf16ToUtf8(
                       std::u16string(reinterpret_cast<const char16_t*>(data.data()), size / 2).c_str())
                << "\n";
        }
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        WCHAR name[MAX_PATH];
        DWORD length = MAX_PATH;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            // The sub-key is missing from the text while the count on the key's line still
            // includes it.
            continue;
        }
        std::u16string subName(name, length);
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            // The sub-key's handle stays open while everything below it is walked, so as many
            // handles are open at once as the tree is deep.
            Snapshot(sub, path + "\\" + Utf16ToUtf8(subName), out);
            RegCloseKey(sub);
        }
    }
}

// Walks all of HKEY_CURRENT_USER through the registry calls, so it shows what this process would
// be served, cached keys included, and not what the file holds.
std::string Snapshot() {
    std::ostringstream out;
    Snapshot(HKEY_CURRENT_USER, "HKCU", out);
    return out.str();
}

class Processes : public RegistryTest {
protected:
    // The default argument for where is evaluated at the call, so a failure names the line of the
    // test and not a line in here. A helper that wraps this one has to pass its own where on to
    // keep that.
    void ExpectCard(const std::u16string& card, const std::u16string& email,
                    std::source_location where = std::source_location::current()) {
        HKEY key = nullptr;
        ExpectResult(ERROR_SUCCESS,
                     RegOpenKeyExW(HKEY_CURRENT_USER, (u"Software\\VNR\\" + card).c_str(), 0, KEY_READ, &key),
                     where);
        // Still null if the open failed. That failure has been reported already, so the value is
        // not read as well.
        if (key != nullptr) {
            // All 1024 bytes are compared, so a value cut short or with something other than zeros
            // in its padding fails too.
            if (Read(key, u"Email") != CardValue(email)) {
                ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                    << "card " << Utf16ToUtf8(card) << " lost its value";
            }
            RegCloseKey(key);
        }
    }
    // Unlike WriteCard this stores the text unpadded, which is why ExpectTextOpenedTwice compares
    // with Bytes(text) and not with CardValue.
    void WriteText(const std::u16string& path, std::u16string_view text) {
        HKEY key = Create(path);
        SetString(key, u"Text", text);
        RegCloseKey(key);
    }
    // Opened twice, so that the second open finds the path remembered.
    void ExpectTextOpenedTwice(const std::u16string& path, std::u16string_view text,
                               std::source_location where = std::source_location::current()) {
        for (int open = 0; open < 2; ++open) {
            HKEY key = Open(path);
            if (Read(key, u"Text") != Bytes(text)) {
                ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                    << Utf16ToUtf8(path) << " does not hold " << Utf16ToUtf8(text) << " at open " << open;
            }
            RegCloseKey(key);
        }
    }
};

// A child writes cards without end and reports each through a pipe once its call has returned; the
// parent kills it partway, four times over. Each reported card must be there afterwards.
TEST_F(Processes, AKilledWriterLosesNoAcknowledgedWrite) {
    // Gathered over all the rounds and checked after the last one, so a card of round 0 must also
    // survive the three later kills and what follows them.
    std::vector<std::u16string> acknowledged;
    for (int round = 0; round < 4; ++round) {
        int pipeFds[2];
        ASSERT_EQ(0, ::pipe(pipeFds));
        pid_t child = Spawn(m_folder, [&] {
            ::close(pipeFds[0]);
            // No end condition: the child leaves this loop when it is killed or when a call fails.
            // The card's value is its own name, so a value stored under the wrong card would be
            // noticed.
            for (std::uint32_t i = 0;; ++i) {
                std::u16string card = Name("r" + std::to_string(round) + "-" + std::to_string(i));
                if (WriteCard(card, card) != ERROR_SUCCESS) {
                    return 1;
                }
                // Acknowledged only once the call has returned success.
                if (::write(pipeFds[1], &i, sizeof i) != sizeof i) {
                    return 2;
                }
            }
        });
        ::close(pipeFds[1]);
        std::uint32_t i = 0;
        std::uint32_t seen = 0;
        // Gives 10, 23, 36 and 49 reports before the kill, so that the four rounds stop at
        // different points in the growth of the file.
        std::uint32_t killAt = 10 + static_cast<std::uint32_t>(round) * 13;
        // Ends when the child is dead and the pipe is drained, which needs the parent's own write
        // end closed first. Numbers the child still sent between reaching killAt and dying are
        // read as well and count as acknowledged.
        while (::read(pipeFds[0], &i, sizeof i) == sizeof i) {
            acknowledged.push_back(Name("r" + std::to_string(round) + "-" + std::to_string(i)));
            // Compared with == so that the signal is sent once, although the loop goes on reading
            // what is left in the pipe.
            if (++seen == killAt) {
                ::kill(child, SIGKILL);
            }
        }
        ::close(pipeFds[0]);
        int status = Wait(child);
        // A child that returned 1 or 2 ended on a failed call, not by the kill, and the round
        // would then prove nothing about kills.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself: " << status;
    }
    // At least 10 + 23 + 36 + 49 = 118 cards are looked up here.
    for (const std::u16string& card : acknowledged) {
        ExpectCard(card, card);
    }
    // Writing on after the kills works, and the file is sound.
    ExpectResult(ERROR_SUCCESS, WriteCard(u"after", u"after"));
    ExpectCard(u"after", u"after");
    // Leaves the registry before SQLite opens its file directly, so that this process has no
    // connection of its own on it.
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ("ok", IntegrityOf(DatabaseFile()));
}

// Three processes each add 120 cards and also set 120 values in the one key all of them share, so
// they contend both for the database and for the same key.
TEST_F(Processes, WritersAtTheSameTimeLoseNothing) {
    constexpr int kWrites = 120;
    // Used as a starting gate and never written to: the children wait for its end of file, which
    // comes when the last copy of the write end is closed.
    int gate[2];
    ASSERT_EQ(0, ::pipe(gate));
    std::vector<pid_t> children;
    for (int writer = 0; writer < 3; ++writer) {
        children.push_back(Spawn(m_folder, [&, writer] {
            ::close(gate[1]);
            // Stays unused: the read returns 0 when the parent closes the write end after the
            // third fork. Each child must close its own inherited copy first, or that end of file
            // would never come.
            char go = 0;
            ::read(gate[0], &go, 1);  // all start together, on a registry none of them has made yet
            for (int i = 0; i < kWrites; ++i) {
                std::u16string name = Name("w" + std::to_string(writer) + "-" + std::to_string(i));
                if (WriteCard(name, name) != ERROR_SUCCESS) {
                    return 1;
                }
                HKEY shared = nullptr;
                // Opened and closed anew for each value, so that the open of a key the other
                // writers are changing is exercised 120 times per child.
                if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, KEY_ALL_ACCESS, &shared) !=
                    ERROR_SUCCESS) {
                    return 2;
                }
                std::vector<BYTE> data = CardValue(name);
                LONG rc = RegSetValueExW(shared, name.c_str(), 0, REG_SZ, data.data(), 1024);
                RegCloseKey(shared);
                if (rc != ERROR_SUCCESS) {
                    return 3;
                }
            }
            return 0;
        }));
    }
    ::close(gate[0]);
    ::close(gate[1]);
    // Exit codes tell the step apart: 1 for the card, 2 for opening the shared key, 3 for the
    // value in it. Wait shows them times 256.
    for (pid_t child : children) {
        EXPECT_EQ(0, Wait(child));
    }
    HKEY shared = Open(u"Software\\VNR", KEY_READ);
    DWORD subKeys = 0;
    DWORD values = 0;
    ExpectResult(ERROR_SUCCESS, RegQueryInfoKeyW(shared, nullptr, nullptr, nullptr, &subKeys, nullptr,
                                                 nullptr, &values, nullptr, nullptr, nullptr, nullptr));
    // Exactly 3 x 120 = 360. Fewer means a lost write; more means one name was made twice by
    // writers that did not see each other.
    EXPECT_EQ(3U * kWrites, subKeys);
    EXPECT_EQ(3U * kWrites, values);
    for (int writer = 0; writer < 3; ++writer) {
        for (int i = 0; i < kWrites; ++i) {
            std::u16string name = Name("w" + std::to_string(writer) + "-" + std::to_string(i));
            ExpectCard(name, name);
            EXPECT_EQ(CardValue(name), Read(shared, name)) << Utf16ToUtf8(name);
        }
    }
    RegCloseKey(shared);
}

TEST_F(Processes, ReadsSeeWhatAnotherProcessWrote) {
    // This handle and root stay open to the end, so the later checks go through keys this process
    // has already opened and read, not through fresh ones.
    HKEY card = Create(u"Software\\VNR\\Home");
    SetString(card, u"Email", u"one");
    HKEY root = Open(u"Software\\VNR", KEY_READ);
    // These two reads load the value and the list of sub-keys before the other process changes
    // both; without them the later reads would have nothing old to serve.
    EXPECT_EQ(Bytes(u"one"), Read(card, u"Email"));
    EXPECT_EQ((std::vector<std::u16string>{u"Home"}), SubKeyNames(root));

    ASSERT_EQ(0, Wait(Spawn(m_folder, [] {
                  HKEY key = nullptr;
                  RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_ALL_ACCESS, &key);
                  std::vector<BYTE> data = Bytes(u"two");
                  // Joined with |, so the child's result is 0 only if both calls succeeded.
                  return RegSetValueExW(key, u"Email", 0, REG_SZ, data.data(),
                                        static_cast<DWORD>(data.size())) |
                         WriteCard(u"Work", u"w");
              })));
    EXPECT_EQ(Bytes(u"two"), Read(card, u"Email"));
    EXPECT_EQ((std::vector<std::u16string>{u"Home", u"Work"}), SubKeyNames(root));

    ASSERT_EQ(0,
              Wait(Spawn(m_folder, [] { return RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Home"); })));
    DWORD size = 0;
    // The open handle reports that its key was deleted, whereas opening the same name from root
    // below finds nothing there. The two cases have different error codes and callers can tell
    // them apart.
    ExpectResult(ERROR_KEY_DELETED, RegQueryValueExW(card, u"Email", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ((std::vector<std::u16string>{u"Work"}), SubKeyNames(root));
    HKEY gone = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    ExpectResult(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(root, u"Home", 0, KEY_READ, &gone));
    RegCloseKey(card);
    RegCloseKey(root);
}

// A child of fork must not use the connection it inherits, nor trip over it
// when it opens the same registry again, however often it does, while the
// parent goes on using the registry too.
TEST_F(Processes, AForkedChildUsesTheRegistryAsItsOwn) {
    constexpr int kRounds = 15;
    // Written and read before the fork, so that the parent has the registry open and the child
    // really inherits a connection.
    ExpectResult(ERROR_SUCCESS, WriteCard(u"Home", u"parent"));
    ExpectCard(u"Home", u"parent");
    std::filesystem::path other = m_scratch / "other";
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(0, ::pipe(toParent));
    ASSERT_EQ(0, ::pipe(toChild));
    pid_t child = Spawn(m_folder, [&] {
        char start = 0;
        // The child does nothing until the parent has left the folder, so that the parent's
        // closing of the shared registry comes before the child's first use of it.
        if (::read(toChild[0], &start, 1) != 1) {
            return 3;
        }
        for (int round = 0; round < kRounds; ++round) {
            std::u16string text = Name("child " + std::to_string(round));
            // Going through another folder makes the child close and open m_folder again in every
            // round. m_folder comes last, so the child still has it open while the parent takes
            // its turn.
            for (const std::filesystem::path& folder : {other, m_folder}) {
                UseFolder(folder);
                if (WriteCard(u"Home", text) != ERROR_SUCCESS) {
                    return 1;
                }
            }
            char token = 0;
            // The two processes take turns: the child reports the round and then blocks until the
            // parent has read the card, so the value the parent expects cannot be overwritten
            // under it.
            if (::write(toParent[1], &round, sizeof round) != sizeof round ||
                ::read(toChild[0], &token, 1) != 1) {
                return 2;
            }
        }
        return 0;
    });
    ::close(toParent[1]);
    ::close(toChild[0]);
    // The parent closes the registry the child inherited, which checkpoints it
    // and removes its log, and opens it afresh each round.
    UseFolder(m_scratch / "elsewhere");
    char start = 1;
    ::write(toChild[1], &start, 1);
    int round = 0;
    while (::read(toParent[0], &round, sizeof round) == sizeof round) {
        UseFolder(m_folder);
        ExpectCard(u"Home", Name("child " + std::to_string(round)));
        UseFolder(m_scratch / "elsewhere");
        char token = 1;
        ::write(toChild[1], &token, 1);
        // The child sends nothing after its last round, so the parent stops here rather than
        // reading once more.
        if (round + 1 == kRounds) {
            break;
        }
    }
    EXPECT_EQ(0, Wait(child));
    // 14 here means that all 15 rounds were seen; a child that gave up early would leave a smaller
    // number.
    EXPECT_EQ(kRounds - 1, round);
    UseFolder(m_folder);
    ExpectResult(ERROR_SUCCESS, WriteCard(u"Home", u"parent again"));
    ExpectCard(u"Home", u"parent again");
    UseFolder(m_scratch / "elsewhere");
    EXPECT_EQ("ok", IntegrityOf(DatabaseFile()));
    ::close(toParent[0]);
    ::close(toChild[1]);
}

// Another program holding the write lock for a while delays a write; it does not lose it.
TEST_F(Processes, AWriteWaitsForAnotherWriterToFinish) {
    HKEY card = Create(u"Software\\VNR\\Home");
    SetString(card, u"Email", u"before");
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    std::filesystem::path file = DatabaseFile();
    pid_t holder = Spawn(m_folder, [&] {
        sqlite3* db = nullptr;
        // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would take it at the first
        // write, and as this child writes nothing, nobody would have to wait.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return 1;
        }
        // Sent only with the lock held, so the parent's write below starts against a lock that is
        // already taken. The lock is kept for 400 ms after that.
        char go = 1;
        ::write(ready[1], &go, 1);
        ::usleep(400 * 1000);
        // The transaction is empty, so the commit just lets the lock go and the value read at the
        // end can only be the parent's.
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 2;
    });
    char go = 0;
    ASSERT_EQ(1, ::read(ready[0], &go, 1));
    SetString(card, u"Email", u"after");
    EXPECT_EQ(0, Wait(holder));
    EXPECT_EQ(Bytes(u"after"), Read(card, u"Email"));
    ::close(ready[0]);
    ::close(ready[1]);
    RegCloseKey(card);
}

// Every write the writer has acknowledged is visible to the very next read here.
TEST_F(Processes, AReadNeverMissesAnAcknowledgedWrite) {
    HKEY card = Create(u"Software\\VNR\\Home");
    // A number from the start, because the loop below turns whatever it reads into one.
    SetString(card, u"Count", u"0");
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe(pipeFds));
    constexpr std::uint32_t kWrites = 150;
    pid_t child = Spawn(m_folder, [&] {
        ::close(pipeFds[0]);
        HKEY key = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_ALL_ACCESS, &key);
        for (std::uint32_t i = 1; i <= kWrites; ++i) {
            std::vector<BYTE> data = CardValue(Name(std::to_string(i)));
            if (RegSetValueExW(key, u"Count", 0, REG_SZ, data.data(), 1024) != ERROR_SUCCESS ||
                ::write(pipeFds[1], &i, sizeof i) != sizeof i) {
                return 1;
            }
        }
        return 0;
    });
    ::close(pipeFds[1]);
    std::uint32_t acknowledged = 0;
    int stale = 0;
    while (::read(pipeFds[0], &acknowledged, sizeof acknowledged) == sizeof acknowledged) {
        // Read through the handle opened before the child started, so a cached value would be the
        // easy answer; it has to give way to each write.
        std::vector<BYTE> data = Read(card, u"Count");
        std::u16string text(reinterpret_cast<const char16_t*>(data.data()));
        // Only an older value counts as stale. The child does not wait for the parent, so after
        // report 7 a read may well give 9, but 6 would mean that an acknowledged write was missed.
        if (std::stoul(Utf16ToUtf8(text)) < acknowledged) {
            ++stale;
        }
    }
    ::close(pipeFds[0]);
    EXPECT_EQ(0, Wait(child));
    EXPECT_EQ(0, stale);
    // The last report has to be 150, which shows that the loop ran over all the writes and did not
    // end early with nothing stale found.
    EXPECT_EQ(kWrites, acknowledged);
    RegCloseKey(card);
}

// Other processes' writes make this process load again only the keys they changed.
TEST_F(Processes, AWriteToOneCardReloadsThatCardAlone) {
    ExpectResult(ERROR_SUCCESS, WriteCard(u"A", u"a one"));
    ExpectResult(ERROR_SUCCESS, WriteCard(u"B", u"b one"));
    ExpectCard(u"A", u"a one");
    ExpectCard(u"B", u"b one");
    // Taken after both cards have been read, so that they and the keys above them are loaded and
    // any later rise comes from loading again.
    std::uint64_t loaded = KeysLoaded();
    ExpectCard(u"B", u"b one");
    ASSERT_EQ(loaded, KeysLoaded()) << "a warm read loads nothing, or this test shows nothing";

    ASSERT_EQ(0, Wait(Spawn(m_folder, [] { return WriteCard(u"A", u"a two"); })));
    ExpectCard(u"B", u"b one");
    EXPECT_EQ(loaded, KeysLoaded()) << "card B was loaded again after a write to card A";
    ExpectCard(u"A", u"a two");
    // One more and not two: setting a value in a card that exists changes neither the keys above
    // it nor its neighbour.
    EXPECT_EQ(loaded + 1, KeysLoaded()) << "card A alone is loaded again";

    ASSERT_EQ(0, Wait(Spawn(m_folder, [] { return WriteCard(u"B", u"b two"); })));
    ExpectCard(u"B", u"b two");
    ExpectCard(u"A", u"a two");
    // One for A and one for B. Reading A last shows that the write to B did not throw A out again.
    EXPECT_EQ(loaded + 2, KeysLoaded());
}

// A path opened again after a key on its way changed leads to the key there
// now, whichever process made the change: the way found before is not trusted
// past it.
TEST_F(Processes, APathOpenedAgainLeadsToTheKeyThereNow) {
    struct Case {
        const char* what;
        bool otherProcess;
        bool makeAgain;
    };
    const Case cases[] = {
        {"this process deletes a key on the way", false, false},
        {"this process deletes a key on the way and makes it again", false, true},
        {"another process deletes a key on the way", true, false},
        {"another process deletes a key on the way and makes it again", true, true},
    };
    const std::u16string path = u"Software\\VNR\\Home\\Notes";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Runs at the start of each case because the case before may have deleted the path or left
        // "two" in it.
        WriteText(path, u"one");
        // The second open makes sure that the way to the key is remembered before the change
        // comes.
        ExpectTextOpenedTwice(path, u"one");
        // One function for both kinds of case: called directly it changes the registry from this
        // process, given to Spawn it does so from another. It returns 0 on success, as an exit
        // code must.
        auto change = [&each, &path]() -> int {
            // Deletes Home, in the middle of the path, and not Notes at its end; Notes is expected
            // to go with it.
            LONG rc = RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Home");
            if (rc != ERROR_SUCCESS || !each.makeAgain) {
                return rc;
            }
            HKEY made = nullptr;
            rc = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &made, nullptr);
            if (rc == ERROR_SUCCESS) {
                std::vector<BYTE> data = Bytes(u"two");
                rc = RegSetValueExW(made, u"Text", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
                RegCloseKey(made);
            }
            return rc;
        };
        if (each.otherProcess) {
            ASSERT_EQ(0, Wait(Spawn(m_folder, change)));
        } else {
            ExpectResult(ERROR_SUCCESS, change());
        }
        HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key);
        if (each.makeAgain) {
            ExpectResult(ERROR_SUCCESS, rc);
            // The key made again holds "two", so a path still leading to the deleted key could not
            // pass by giving its "one".
            EXPECT_EQ(Bytes(u"two"), Read(key, u"Text"));
            RegCloseKey(key);
        } else {
            // The open starts from HKEY_CURRENT_USER, which still exists, so the answer is that
            // the name was not found and not that a key was deleted.
            ExpectResult(ERROR_FILE_NOT_FOUND, rc);
        }
    }
}

// A path found again and again inside a transaction that is then rolled
// back: the keys the transaction made are gone, the one it deleted is back.
TEST_F(Processes, APathFoundInARolledBackTransactionLeadsToWhatIsThereAfter) {
    WriteText(u"Software\\VNR\\Home", u"one");
    ExpectResult(ERROR_SUCCESS, BeginTransaction());
    ExpectResult(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Home"));
    // The first path was there before and is made again as a new key; the second is entirely new.
    // Both are remembered inside the transaction, and both lead to keys that the rollback takes
    // away.
    for (const char16_t* path : {u"Software\\VNR\\Home", u"Software\\VNR\\Work\\Notes"}) {
        WriteText(path, u"two");
        ExpectTextOpenedTwice(path, u"two");
    }
    ExpectResult(ERROR_SUCCESS, RollbackTransaction());
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    ExpectResult(ERROR_FILE_NOT_FOUND,
                 RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Work\\Notes", 0, KEY_READ, &key));
    HKEY back = Open(u"Software\\VNR\\Home");
    // "one" shows that this is the key from before the transaction; "two" would be the one that
    // was made and rolled back.
    EXPECT_EQ(Bytes(u"one"), Read(back, u"Text"));
    RegCloseKey(back);
}

// A path found again from an open key that another process deleted and made
// again: the open key is the deleted one, so nothing is found through it,
// not even the sub-key of the same name the other process made.
TEST_F(Processes, APathFoundAgainFromAKeyAnotherProcessMadeAgainFindsNothing) {
    WriteText(u"Software\\VNR\\Home\\Notes", u"one");
    HKEY home = Open(u"Software\\VNR\\Home");
    // Two opens relative to home, so that the way to Notes is remembered as starting from this
    // handle.
    for (int open = 0; open < 2; ++open) {
        HKEY again = nullptr;
        ExpectResult(ERROR_SUCCESS, RegOpenKeyExW(home, u"Notes", 0, KEY_READ, &again));
        RegCloseKey(again);
    }
    ASSERT_EQ(0, Wait(Spawn(m_folder, [] {
                  LONG rc = RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Home");
                  HKEY made = nullptr;
                  if (rc == ERROR_SUCCESS) {
                      rc = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home\\Notes", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &made, nullptr);
                      RegCloseKey(made);
                  }
                  return rc;
              })));
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{kSentinel});
    // The start of the path is gone, and that is what is reported. A not-found answer would
    // suggest that home is still a live key without a Notes.
    ExpectResult(ERROR_KEY_DELETED, RegOpenKeyExW(home, u"Notes", 0, KEY_READ, &key));
    RegCloseKey(home);
}

// Writes of another process that change whole keys and lists of sub-keys: what
// the cache serves afterwards is what a fresh look at the database shows.
struct OtherWrite {
    const char* what;
    // A plain function pointer, so a lambda used here must capture nothing. Its result becomes the
    // child's exit code, 0 for success.
    int (*write)();
};

// Sets a value in a key that must exist already, with the same padding as a card. A missing key
// gives the error of the open and, unlike in WriteCard, nothing is made.
LONG SetIn(const char16_t* path, const char16_t* name, std::u16string_view text) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_SUCCESS) {
        std::vector<BYTE> data = CardValue(text);
        rc = RegSetValueExW(key, name, 0, REG_SZ, data.data(), 1024);
        RegCloseKey(key);
    }
    return rc;
}

// A commit of three keys, seen by a reader while it is under way: the writer
// is held once it has stamped its keys (its database commit not yet made),
// and again once the database has committed (the counter still odd). Keys
// read meanwhile are not loaded again on every read, yet the reader never
// holds one key's old value beside another's new one.
TEST_F(Processes, AReaderNeverSeesHalfOfAnotherProcesssCommit) {
    const std::u16string cards[] = {u"A", u"B", u"C"};
    for (const std::u16string& card : cards) {
        // Written and read one by one, so that all three cards are cached as "old" when the other
        // process starts its commit.
        ExpectResult(ERROR_SUCCESS, WriteCard(card, u"old"));
        ExpectCard(card, u"old");
    }
    // Through held the writer says which step it has reached; through go the parent lets it
    // continue. The writer stays blocked in its hook in between, so the reads below happen at a
    // known point of the commit.
    int held[2];
    int go[2];
    ASSERT_EQ(0, ::pipe(held));
    ASSERT_EQ(0, ::pipe(go));
    pid_t child = Spawn(m_folder, [&] {
        // Set in the child, so it holds up the child's commit alone and not the parent's own
        // registry.
        Machine::SetCommitHookForTest([&](Machine::CommitStep step) {
            char said = step == Machine::CommitStep::KeysStamped ? 's' : 'c';
            char answer = 0;
            if (::write(held[1], &said, 1) != 1 || ::read(go[0], &answer, 1) != 1) {
                ::_exit(3);
            }
        });
        // Makes the three writes one commit, so the hook stops them together. Written singly, a
        // reader could rightly see one card new and another old.
        Transaction all;
        LONG rc = ERROR_SUCCESS;
        for (const std::u16string& card : cards) {
            rc |= SetIn((u"Software\\VNR\\" + card).c_str(), u"Email", u"new");
        }
        rc |= all.Commit();
        return static_cast<int>(rc);
    });
    auto email = [this](const std::u16string& card) {
        HKEY key = nullptr;
        std::u16string text = u"(missing)";
        if (RegOpenKeyExW(HKEY_CURRENT_USER, (u"Software\\VNR\\" + card).c_str(), 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            std::vector<BYTE> data = Read(key, u"Email");
            // Keeps four UTF-16 units: the three letters of "old" or "new" and a zero to end them.
            // A longer test text would lose its end and its terminator here.
            data.resize(8, 0);
            text = reinterpret_cast<const char16_t*>(data.data());
            RegCloseKey(key);
        }
        return Utf16ToUtf8(text);
    };
    // An ASSERT inside this lambda leaves the lambda only; the test itself goes on after it.
    auto heldAt = [&](char expected) {
        char step = 0;
        ASSERT_EQ(1, ::read(held[0], &step, 1));
        ASSERT_EQ(expected, step);
    };
    auto resume = [&] {
        char answer = 'g';
        ASSERT_EQ(1, ::write(go[1], &answer, 1));
    };
    heldAt('s');
    EXPECT_EQ("old", email(u"A")) << "the commit is not made yet";
    EXPECT_EQ("old", email(u"B"));
    // Taken after A and B have been read once during the held commit. C is left out on purpose, so
    // that its first read comes after the database has committed.
    const std::uint64_t loaded = KeysLoaded();
    EXPECT_EQ("old", email(u"A"));
    EXPECT_EQ("old", email(u"B"));
    EXPECT_EQ(loaded, KeysLoaded()) << "keys are loaded again on every read while a commit waits";
    resume();
    heldAt('c');
    // C is loaded afresh, in a snapshot that holds the commit.
    EXPECT_EQ("new", email(u"C"));
    EXPECT_EQ("new", email(u"A")) << "card A is served as it was before the commit that changed card C";
    EXPECT_EQ("new", email(u"B"));
    resume();
    EXPECT_EQ(0, Wait(child));
    for (const std::u16string& card : cards) {
        ExpectCard(card, u"new");
    }
}

class KeysChangedElsewhere : public Processes, public ::testing::WithParamInterface<OtherWrite> {};

TEST_P(KeysChangedElsewhere, AreServedAsTheDatabaseHoldsThem) {
    ExpectResult(ERROR_SUCCESS, WriteCard(u"Home", u"home"));
    ExpectResult(ERROR_SUCCESS, WriteCard(u"Work", u"work"));
    ExpectResult(ERROR_SUCCESS, WriteCard(u"Work\\Notes", u"notes"));
    // Gives the key above the cards a value of its own, so that a change to it can be told from a
    // change to the cards.
    ExpectResult(ERROR_SUCCESS, SetIn(u"Software\\VNR", u"Department", u"default card"));
    std::string before = Snapshot();
    // The first snapshot fills the cache and the second must match it, which rules out differences
    // that come from the walk itself.
    ASSERT_EQ(before, Snapshot());
    ASSERT_EQ(0, Wait(Spawn(m_folder, GetParam().write)));
    // Has to be taken before the folder is chosen again, while the keys loaded for the first
    // snapshot can still be served.
    std::string cached = Snapshot();
    UseFolder(m_folder);  // drops the cache: the next look reads the database afresh
    std::string fresh = Snapshot();
    EXPECT_EQ(fresh, cached);
    EXPECT_NE(before, fresh) << "the other process changed nothing, so the test shows nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Registry, KeysChangedElsewhere,
    ::testing::Values(
        OtherWrite{"ACardDeletedAndMadeAgain",
                   [] {
                       return static_cast<int>(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Work") |
                                               WriteCard(u"Work", u"made again"));
                   }},
        OtherWrite{"ASubKeyAdded", [] { return static_cast<int>(WriteCard(u"Home\\Extra", u"extra")); }},
        OtherWrite{
            "ASubKeyDeleted",
            [] { return static_cast<int>(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR\\Work\\Notes")); }},
        OtherWrite{"AValueDeleted",
                   [] {
                       HKEY key = nullptr;
                       LONG rc =
                           RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_ALL_ACCESS, &key);
                       rc |= RegDeleteValueW(key, u"Email");
                       RegCloseKey(key);
                       return static_cast<int>(rc);
                   }},
        OtherWrite{"TheCardRootDeletedAndMadeAgainEmpty",
                   [] {
                       HKEY key = nullptr;
                       // Takes all the cards below it along. The key made next has the same path
                       // but is another key, so a cached list of the old one's sub-keys must not
                       // be served for it.
                       LONG rc = RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\VNR");
                       rc |= RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\VNR", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr);
                       RegCloseKey(key);
                       return static_cast<int>(rc);
                   }},
        OtherWrite{"AValueOfTheDefaultCardSet",
                   [] { return static_cast<int>(SetIn(u"Software\\VNR", u"Department", u"changed")); }},
        OtherWrite{"SeveralCardsAddedAtOnce",
                   [] {
                       LONG rc = ERROR_SUCCESS;
                       // Five new sub-keys of one key, so the cached list is behind by several
                       // entries and not just one.
                       for (int i = 0; i < 5; ++i) {
                           rc |= WriteCard(Name("New " + std::to_string(i)), u"new");
                       }
                       return static_cast<int>(rc);
                   }}),
    [](const ::testing::TestParamInfo<OtherWrite>& info) { return std::string(info.param.what); });

// The counter's file handled by another program while this process has a
// card cached: removed, cut short, rewound in place, or replaced by a copy
// taken before. Another process then changes the card, stamping whatever file
// it finds. This process neither dies of it (a cut file faulted where it was
// mapped) nor serves the card it had cached: it drops every cached key, and
// once it has the file again, its reads are cached again.
struct CounterMishap {
    const char* what;
    // Gets the live counter file and a copy taken earlier. A handler may use the copy up, as the
    // one that renames it does.
    void (*handle)(const std::filesystem::path& file, const std::filesystem::path& older);
};

class CounterInDoubt : public Processes, public ::testing::WithParamInterface<CounterMishap> {};

TEST_P(CounterInDoubt, DropsEveryCachedKey) {
    const std::filesystem::path file = m_folder / "registry.db-changes";
    const std::filesystem::path older = m_folder / "older-changes";
    ExpectResult(ERROR_SUCCESS, WriteCard(u"Home", u"first"));
    // Copied after the first write and before the nine that follow, so the copy is certain to be
    // behind the live file.
    std::filesystem::copy_file(file, older);
    for (int i = 0; i < 8; ++i) {
        ExpectResult(ERROR_SUCCESS, WriteCard(u"Home", Name("write " + std::to_string(i))));
    }
    ExpectResult(ERROR_SUCCESS, WriteCard(u"Home", u"home"));
    ExpectCard(u"Home", u"home");
    std::uint64_t loaded = KeysLoaded();
    ExpectCard(u"Home", u"home");
    // Without a card that is served from the cache beforehand, the test could not show that the
    // cache was dropped.
    ASSERT_EQ(loaded, KeysLoaded()) << "the card is not cached to begin with";

    // Runs in this process while it has the registry open; only then does another process write,
    // with the counter file as the handler left it.
    GetParam().handle(file, older);
    ASSERT_EQ(0, Wait(Spawn(m_folder, [] { return static_cast<int>(WriteCard(u"Home", u"changed")); })));
    ExpectCard(u"Home", u"changed");
    // Counted again from here, because the read before it had to load. What must not rise is the
    // number after this point.
    loaded = KeysLoaded();
    ExpectCard(u"Home", u"changed");
    EXPECT_EQ(loaded, KeysLoaded()) << "reads are not cached again";
}

INSTANTIATE_TEST_SUITE_P(
    Registry, CounterInDoubt,
    ::testing::Values(
        CounterMishap{"Removed", [](const std::filesystem::path& file,
                                    const std::filesystem::path&) { std::filesystem::remove(file); }},
        CounterMishap{"CutShort",
                      [](const std::filesystem::path& file, const std::filesystem::path&) {
                          std::filesystem::resize_file(file, 0);
                      }},
        CounterMishap{"CutShortAndReadBeforeTheOtherWrites",
                      [](const std::filesystem::path& file, const std::filesystem::path&) {
                          // Leaves part of the file in place, and the open that follows makes this
                          // process meet the cut file before any other process has written.
                          std::filesystem::resize_file(file, 100);
                          HKEY key = nullptr;
                          RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0, KEY_READ, &key);
                          RegCloseKey(key);
                      }},
        CounterMishap{"RewoundInPlace",
                      [](const std::filesystem::path& file, const std::filesystem::path& older) {
                          // Overwriting puts the old contents into the existing file, so a process
                          // that has it open sees its numbers go back.
                          std::filesystem::copy_file(older, file,
                                                     std::filesystem::copy_options::overwrite_existing);
                      }},
        CounterMishap{"ReplacedByAnOlderCopy",
                      [](const std::filesystem::path& file, const std::filesystem::path& older) {
                          // The rename puts another file under the same name. A process that has
                          // the former one open keeps that one, while the next process finds the
                          // copy.
                          std::filesystem::rename(older, file);
                      }}),
    [](const ::testing::TestParamInfo<CounterMishap>& info) { return std::string(info.param.what); });

// A writer that stamped its keys, committed and died before its last counter
// step leaves the counter odd, and its write unannounced. The next process
// that takes the write lock (to open the registry, or to write) moves the
// counter on: then this process sees the write, and its reads are cached again.
struct Repairer {
    const char* what;
    int (*body)();
};

class AfterAWriterDied : public Processes, public ::testing::WithParamInterface<Repairer> {};

TEST_P(AfterAWriterDied, TheNextProcessRepairsTheCounterAndReadsAreCachedAgain) {
    ExpectResult(ERROR_SUCCESS, WriteCard(u"Home", u"home"));
    ExpectCard(u"Home", u"home");
    // A second attachment to the registry's own counter file, through which the test plays the
    // writer that dies.
    ChangeCounter counter;
    ASSERT_TRUE(counter.Attach(m_folder / "registry.db-changes", false));
    // Begins a write and never ends it, which leaves the counter at this odd value, as the check
    // before the spawn confirms.
    std::uint64_t died = counter.BeginWrite();
    for (std::int64_t key = 0; key < 256; ++key) {
        counter.StampKey(key, died);
    }
    // The row is changed through SQLite directly, past the registry calls, which would have moved
    // the counter themselves.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db,
                                 "UPDATE vals3 SET data = ?1 WHERE name = 'Email' AND key = (SELECT id "
                                 "FROM keys WHERE folded = 'HOME')",
                                 -1, &update, nullptr));
    // Padded like any card value, because ExpectCard compares all 1024 bytes.
    std::vector<BYTE> changed = CardValue(u"changed");
    // SQLITE_STATIC means that SQLite does not copy the bytes, so changed must stay alive and
    // untouched until the statement has run.
    sqlite3_bind_blob(update, 1, changed.data(), static_cast<int>(changed.size()), SQLITE_STATIC);
    // An update that matches no row is done as well; that Home's row was really changed shows in
    // the later check for "changed".
    ASSERT_EQ(SQLITE_DONE, sqlite3_step(update));
    sqlite3_finalize(update);
    sqlite3_close(db);
    ASSERT_EQ(died, counter.Load());

    ASSERT_EQ(0, Wait(Spawn(m_folder, GetParam().body)));
    // Even means that no write is under way. Whatever the child did, it must have moved the
    // counter on from the value the dead writer left.
    EXPECT_EQ(0U, counter.Load() % 2) << "the counter is still odd";
    ExpectCard(u"Home", u"changed");
    std::uint64_t loaded = KeysLoaded();
    ExpectCard(u"Home", u"changed");
    ExpectCard(u"Home", u"changed");
    EXPECT_EQ(loaded, KeysLoaded()) << "reads are not cached again";
}

INSTANTIATE_TEST_SUITE_P(
    Registry, AfterAWriterDied,
    ::testing::Values(Repairer{"AnOpener",
                               [] {
                                   HKEY key = nullptr;
                                   // This child makes no change to any key: opening the registry
                                   // must be enough to put the counter right.
                                   LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VNR\\Home", 0,
                                                           KEY_READ, &key);
                                   RegCloseKey(key);
                                   return static_cast<int>(rc);
                               }},
                      Repairer{"AWriter", [] { return static_cast<int>(WriteCard(u"Work", u"w")); }}),
    [](const ::testing::TestParamInfo<Repairer>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vnr::registry::test
