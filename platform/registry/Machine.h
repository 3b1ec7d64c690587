// One machine's registry as this process sees it: the chosen folder, the
// database in it, the shared change counter with its key stamps, and the
// cache of keys.
//
// Reads are served from the cache, which holds whole keys (their sub-keys and
// values, in order); each key is trusted only while its stamp in the shared
// file says that no process has changed it since it was loaded, so another
// process's write makes this one load again only the keys that write changed.
// Writes go to the database, each in one transaction (or, inside a thread's
// transaction, in that one), stamp the keys they change and move the counter
// on; this process's cache takes the same change, so it stays current.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/registry/ChangeCounter.h"
#include "platform/registry/Database.h"
#include "platform/registry/HandleTable.h"
#include "platform/registry/KeyNode.h"

namespace vnr::registry {

class Machine {
public:
    static Machine& Instance();

    // Every registry call holds one for its whole length. While a thread has
    // a transaction open, calls of other threads wait for it to end.
    class CallLock {
    public:
        explicit CallLock(Machine& machine);
        CallLock(const CallLock&) = delete;
        CallLock& operator=(const CallLock&) = delete;

    private:
        std::unique_lock<std::mutex> m_lock;
    };

    HandleTable& Handles() { return m_handles; }

    void UseFolder(const std::filesystem::path& folder);
    std::filesystem::path Folder();
    std::string Check();
    std::string CheckWhole();
    std::uint64_t KeysLoaded() const { return m_keysLoaded; }

    // The calling thread's transaction, group of writes and snapshot (see Registry.h).
    LONG BeginTransaction(bool locked);
    LONG CommitTransaction();
    LONG RollbackTransaction();
    LONG BeginGroup();
    LONG EndGroup();
    LONG BeginSnapshot();
    LONG EndSnapshot();

    // Reading. A call that reads holds one ReadScope while it uses nodes;
    // nodes stay valid until the scope ends.
    class ReadScope {
    public:
        // An open registry with its stamps, the usual case, needs nothing more.
        explicit ReadScope(Machine& machine) : m_machine(machine), m_status(ERROR_SUCCESS) {
            if (machine.m_state == State::Open && (machine.InSnapshot() || machine.m_counter.Intact())) {
                machine.m_counted = true;
            } else {
                Begin();
            }
        }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;
        ~ReadScope() {
            if ((m_machine.m_reading && !m_machine.InSnapshot()) || m_machine.m_state == State::Refused ||
                !m_machine.m_counted) {
                End();
            }
        }
        LONG Status() const { return m_status; }

    private:
        void Begin();
        void End();

        Machine& m_machine;
        LONG m_status;
    };
    // ERROR_KEY_DELETED when the key no longer exists.
    LONG Node(KeyId key, const KeyNode*& node);
    // Follows names down from a key; ERROR_FILE_NOT_FOUND when one is missing.
    LONG Walk(KeyId from, std::span<const std::u16string_view> names, KeyId& found);
    // The same for the names of path, which it remembers when found: callers
    // open the same few paths over and over, and the last one found is found
    // again without splitting it or looking up its names, while every key
    // whose sub-keys it read is still cached and current.
    LONG WalkPath(KeyId from, std::u16string_view path, std::span<const std::u16string_view> names,
                  KeyId& found);
    // Whether path, exactly as given, is the one remembered from the key from,
    // and how many names it holds. Checks nothing else: RecallWalk says
    // whether it still leads where it did.
    bool PathRemembered(KeyId from, std::u16string_view path, std::size_t& names) const;
    // Inside a ReadScope, after PathRemembered: the key it led to, when every
    // key walked through is still the one cached then and current.
    bool RecallWalk(KeyId& found);

    // Writing. The work runs inside one write transaction (or a savepoint of
    // the thread's transaction), names with Changed every key whose rows it
    // changes, and returns its result; anything but ERROR_SUCCESS undoes it.
    // With no database yet, create makes one; otherwise the result is
    // whenAbsent. After a successful write, follow makes the same change to
    // the cached keys that were current; keys it does not follow are dropped.
    using Work = std::function<LONG(Database&)>;
    using Follow = std::function<void()>;
    LONG Write(bool create, LONG whenAbsent, const Work& work, const Follow& follow = nullptr);
    void Changed(KeyId key) { m_callChanged.push_back(key); }
    // Changes for follow: each edits the key only when it is cached.
    void FollowKeyCreated(KeyId parent, KeyId key, std::u16string_view name, std::uint64_t written);
    void FollowKeyDeleted(KeyId parent, KeyId key, std::span<const KeyId> tree, std::uint64_t written);
    void FollowValueSet(KeyId key, ValueRow value, std::uint64_t written);
    void FollowValueDeleted(KeyId key, const std::u16string& folded, std::uint64_t written);
    // For work: reports the database's last error and gives ERROR_REGISTRY_IO_FAILED.
    LONG Failed(Database& db);

    static std::uint64_t Now();

    // For tests of what other processes read while a commit is under way:
    // called in each commit that changed keys, with the write lock held, once
    // its keys are stamped and once the database has committed (the counter
    // still odd). Unset, as it is unless a test sets it, nothing is called.
    enum class CommitStep { KeysStamped, DatabaseCommitted };
    static void SetCommitHookForTest(std::function<void(CommitStep)> hook);

private:
    enum class State { Closed, Absent, Open, Refused };

    Machine();
    LONG Prepare(bool create);
    LONG OpenFile(bool report);
    void RepairCounter();
    // Whether the counter can be trusted now. When its file is in doubt
    // (removed, cut short, rewound, retired by another process), every cached
    // key goes, the file is retired for the others that map it, and it is
    // mapped again (made again, with create) before anything is trusted.
    bool CounterTrusted(bool create) {
        return CounterTrusted(create, create ? ChangeCounter::Look::Now : ChangeCounter::Look::WhenDue);
    }
    bool CounterTrusted(bool create, ChangeCounter::Look look);
    void Reset();
    void CloseAtExit();
    void ForgetCache();
    void Forget(KeyId key);
    // Nodes have left the cache: whatever points at them is dropped.
    void NodesDropped();
    KeyNode* Cached(KeyId key);
    // Walk, noting in the memo (when given) each key whose sub-keys it read.
    struct WalkMemo;
    LONG WalkNames(KeyId from, std::span<const std::u16string_view> names, KeyId& found, WalkMemo* memo);
    bool IsCurrent(KeyId key, const KeyNode& node) const;
    bool BeginLoading();
    LONG CommitWrite();
    void AbandonWrite();
    bool InOwnTransaction() const;
    bool InSnapshot() const { return m_kind == Kind::Snapshot && InOwnTransaction(); }
    LONG CommitOwn();
    void EndTransaction();
    void Report(const std::string& line);
    // Damage found: refuses every later call, said in one line.
    void Refuse(const std::string& line);
    void CloseRefused();
    void RemoveLeftoversOnce();
    void CloseAfterFork();
    std::filesystem::path File();
    std::filesystem::path CounterFile();

    std::mutex m_mutex;
    std::condition_variable m_transactionEnded;
    HandleTable m_handles;
    std::filesystem::path m_folder;
    State m_state = State::Closed;
    std::string m_refusal;
    bool m_leftoversRemoved = false;
    std::unique_ptr<Database> m_db;
    ChangeCounter m_counter;

    std::unordered_map<KeyId, std::unique_ptr<KeyNode>> m_cache;
    // The keys looked up last, in front of the map; emptied whenever a node leaves the map.
    struct Recent {
        KeyId key = 0;
        KeyNode* node = nullptr;
    };
    std::array<Recent, 4> m_recent{};
    std::size_t m_nextRecent = 0;
    // Moves on whenever a node leaves the cache, so that a pointer taken before is known stale.
    std::uint64_t m_cacheGeneration = 0;
    // The last path found by WalkPath, and the keys whose sub-keys it read.
    struct WalkMemo {
        KeyId from = 0;
        std::u16string path;
        std::size_t names = 0;
        KeyId found = 0;
        struct Walked {
            KeyId key;
            const KeyNode* node;
        };
        std::vector<Walked> walked;
        std::uint64_t generation = ~std::uint64_t{0};
    };
    WalkMemo m_walkMemo;
    bool m_reading = false;         // a read transaction is open for loading nodes
    bool m_counted = false;         // the current scope can trust the stamps
    std::uint64_t m_loadBelow = 0;  // what nodes loaded in the current read transaction are current below
    std::uint64_t m_loadNoted = 0;  // the counter noted before that transaction
    std::uint64_t m_keysLoaded = 0;
    // The keys trusted while the counter reads an odd number (see IsCurrent):
    // all from one snapshot, the one of this data version.
    std::vector<KeyId> m_loadedWhileCommitting;
    std::uint64_t m_committingNoted = 0;
    std::int64_t m_committingVersion = 0;

    // The thread's transaction; its database transaction begins with its first write.
    // A group is one the window system opens around each message; a snapshot
    // keeps one read transaction open for the whole of it.
    enum class Kind { Transaction, Group, Snapshot };
    std::thread::id m_owner;
    Kind m_kind = Kind::Transaction;
    int m_joined = 0;                  // transactions begun inside the group and not yet ended
    bool m_writing = false;            // a database write transaction is open
    bool m_doomed = false;             // storage failed inside it: it can only be rolled back
    std::vector<KeyId> m_callChanged;  // keys the running call changed
    std::vector<KeyId> m_changed;      // keys the open write changed
    std::vector<KeyId> m_pending;      // cached keys that hold what the open write has not committed
};

}  // namespace vnr::registry
