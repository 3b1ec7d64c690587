#include "platform/registry/Machine.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/base/Folders.h"
#include "platform/base/PrivateFolder.h"
#include "platform/base/Utf.h"
#include "platform/registry/Diagnostics.h"
#include "platform/registry/Storage.h"

namespace vnr::registry {

namespace {

// Seconds between 1601 and 1970, in the 100-nanosecond steps of a FILETIME.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// Only a file that is not there reads as an empty registry; one that cannot
// even be looked at is opened, so that it is refused with the reason.
bool IsMissing(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::function<void(Machine::CommitStep)>& CommitHook() {
    static std::function<void(Machine::CommitStep)> hook;
    return hook;
}

}  // namespace

void Machine::SetCommitHookForTest(std::function<void(CommitStep)> hook) {
    CommitHook() = std::move(hook);
}

Machine& Machine::Instance() {
    static Machine* machine = new Machine();
    return *machine;
}

Machine::Machine() {
    // A child of fork must not use the parent's SQLite connection; it opens its own.
    pthread_atfork([] { Instance().m_mutex.lock(); }, [] { Instance().m_mutex.unlock(); },
                   [] {
                       Instance().m_mutex.unlock();
                       Instance().CloseAfterFork();
                   });
    // Closing the database at the end of the process checkpoints its log, so
    // that registry.db alone holds every write; a process killed instead
    // loses nothing either, since the next opener replays the log.
    std::atexit([] { Instance().CloseAtExit(); });
}

Machine::CallLock::CallLock(Machine& machine) : m_lock(machine.m_mutex) {
    machine.m_transactionEnded.wait(m_lock, [&machine] {
        return machine.m_owner == std::thread::id() || machine.m_owner == std::this_thread::get_id();
    });
}

void Machine::CloseAfterFork() {
    if (m_db) {
        m_db->CloseAfterFork();
    }
    m_db.reset();
    m_state = State::Closed;
    m_reading = false;
    // The parent's transaction stays the parent's.
    m_writing = m_doomed = false;
    m_owner = std::thread::id();
    m_changed.clear();
    m_pending.clear();
    ForgetCache();
}

void Machine::CloseAtExit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_db && m_state == State::Refused) {
        m_db->CloseWithoutCheckpoint();
    }
    // A transaction still open is rolled back by the close, as a kill would leave it.
    m_db.reset();
    m_state = State::Closed;
    m_reading = m_writing = m_doomed = false;
    m_changed.clear();
    m_pending.clear();
    ForgetCache();
}

void Machine::Reset() {
    m_db.reset();
    m_counter.Detach();
    m_state = State::Closed;
    m_refusal.clear();
    m_leftoversRemoved = false;
    m_handles.Clear();
    m_reading = m_writing = m_doomed = false;
    m_changed.clear();
    m_pending.clear();
    EndTransaction();
    ForgetCache();
}

void Machine::ForgetCache() {
    m_cache.clear();
    NodesDropped();
}

void Machine::Forget(KeyId key) {
    m_cache.erase(key);
    NodesDropped();
}

void Machine::NodesDropped() {
    m_recent = {};
    ++m_cacheGeneration;
}

void Machine::UseFolder(const std::filesystem::path& folder) {
    Reset();
    m_folder = folder;
}

std::filesystem::path Machine::Folder() {
    if (m_folder.empty()) {
        m_folder = DefaultDeviceFolder();
    }
    return m_folder;
}

std::filesystem::path Machine::File() {
    return Folder() / "registry.db";
}
std::filesystem::path Machine::CounterFile() {
    return Folder() / "registry.db-changes";
}

void Machine::Report(const std::string& line) {
    Diagnose(line);
}

LONG Machine::Failed(Database& db) {
    if (db.Damaged()) {
        db.ForgetPageCheck();
        Refuse("registry: " + File().string() + " is damaged (" + db.LastError() +
               "); it is refused and left as it is");
        return ERROR_REGISTRY_IO_FAILED;
    }
    Report("registry: " + File().string() + ": " + db.LastError());
    return ERROR_REGISTRY_IO_FAILED;
}

void Machine::Refuse(const std::string& line) {
    // Said once: every later call is refused before it reaches the file.
    if (m_state != State::Refused) {
        m_state = State::Refused;
        m_refusal = line;
        Report(line);
    }
    ForgetCache();
}

void Machine::CloseRefused() {
    // Closed without a checkpoint, so that not even the log of writes made
    // before the damage showed reaches the damaged file.
    if (m_db && !m_reading && !m_writing) {
        m_db->CloseWithoutCheckpoint();
        m_db.reset();
    }
}

std::uint64_t Machine::Now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochAsFileTime +
           static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() /
                                      100);
}

std::string Machine::Check() {
    if (m_state == State::Closed || m_state == State::Absent) {
        if (IsMissing(File())) {
            m_state = State::Absent;
            return {};
        }
        if (OpenFile(false) != ERROR_SUCCESS) {
            return m_refusal;
        }
    }
    return m_state == State::Refused ? m_refusal : std::string();
}

std::string Machine::CheckWhole() {
    if (std::string refusal = Check(); !refusal.empty()) {
        return refusal;
    }
    if (m_state == State::Absent || !m_db) {
        return "registry: " + File().string() + " does not exist";
    }
    const std::string found = m_db->IntegrityCheck();
    return found.empty() ? std::string() : "registry: " + File().string() + " is damaged:\n" + found;
}

LONG Machine::OpenFile(bool report) {
    std::string message;
    bool busy = false;
    m_db = Database::Open(File(), message, busy);
    if (!m_db && busy) {
        // Not refused: the next call tries again.
        m_refusal = message;
        if (report) {
            Report(message);
        }
        return ERROR_REGISTRY_IO_FAILED;
    }
    if (!m_db) {
        m_state = State::Refused;
        m_refusal = message;
        if (report) {
            Report(message);
        }
        return ERROR_REGISTRY_IO_FAILED;
    }
    m_state = State::Open;
    RepairCounter();
    return ERROR_SUCCESS;
}

bool Machine::CounterTrusted(bool create, ChangeCounter::Look look) {
    // A writer looks at the path before it stamps: its stamps must reach the file every reader maps.
    if (m_counter.Intact(look)) {
        return true;
    }
    if (m_counter.IsAttached()) {
        // Every other process that maps it drops what it trusts at its next look.
        m_counter.Retire();
        m_counter.Detach();
        ForgetCache();
    }
    return m_counter.Attach(CounterFile(), create,
                            create && m_state == State::Open ? ChangeCounter::Settle::Now
                                                             : ChangeCounter::Settle::BeforeStamping);
}

void Machine::RepairCounter() {
    if (!CounterTrusted(false) || (m_counter.Load() & 1) == 0) {
        return;
    }
    // Only with the write lock is an odd number known to be no write under way.
    // A writer holding it now ends the odd number itself.
    if (m_db->TryBeginWrite()) {
        m_counter.Repair();
        m_db->Rollback();
    }
}

LONG Machine::Prepare(bool create) {
    if (m_state == State::Open) {
        if (create) {
            RemoveLeftoversOnce();
        }
        return ERROR_SUCCESS;
    }
    if (m_state == State::Refused) {
        CloseRefused();
        return ERROR_REGISTRY_IO_FAILED;
    }
    std::filesystem::path file = File();
    if (IsMissing(file)) {
        if (!create) {
            m_state = State::Absent;
            return ERROR_SUCCESS;
        }
        std::string problem;
        if (!MakePrivateFolders(Folder(), &problem)) {
            Report("registry: cannot make the folder " + problem);
            return ERROR_REGISTRY_IO_FAILED;
        }
        // The counter comes first, so that whoever finds the database finds it too.
        if (!m_counter.Attach(CounterFile(), true, ChangeCounter::Settle::Never)) {
            Report("registry: " + CounterFile().string() + " cannot be made" + Reason(errno));
            return ERROR_REGISTRY_IO_FAILED;
        }
        if (!Database::Create(file, problem)) {
            Report(problem);
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
    LONG result = OpenFile(true);
    if (result == ERROR_SUCCESS && create) {
        RemoveLeftoversOnce();
    }
    return result;
}

void Machine::RemoveLeftoversOnce() {
    // Before the first write of each process to a folder.
    if (!m_leftoversRemoved) {
        Database::RemoveLeftovers(File());
        m_leftoversRemoved = true;
    }
}

void Machine::ReadScope::Begin() {
    Machine& machine = m_machine;
    m_status = machine.Prepare(false);
    if (m_status != ERROR_SUCCESS || machine.m_state != State::Open) {
        machine.ForgetCache();
        return;
    }
    // A registry copied without its counter is read without the cache until a writer makes one.
    machine.m_counted = machine.CounterTrusted(false);
    if (!machine.m_counted) {
        machine.ForgetCache();
    }
}

void Machine::ReadScope::End() {
    Machine& machine = m_machine;
    if (machine.m_reading && !machine.InSnapshot()) {
        if (!machine.m_db->Commit()) {
            machine.m_db->Rollback();
        }
        machine.m_reading = false;
    }
    if (machine.m_state == State::Refused) {
        machine.CloseRefused();
    }
    // Without stamps to check it against, nothing loaded is kept beyond the call (or the snapshot).
    if (!machine.m_counted && !machine.InSnapshot()) {
        machine.ForgetCache();
    }
}

bool Machine::IsCurrent(KeyId key, const KeyNode& node) const {
    if (node.pending || !m_counter.IsAttached()) {
        return true;
    }
    std::uint64_t stamp = m_counter.Stamp(key);
    if (stamp < node.currentBelow) {
        return true;
    }
    // Loaded while the write that stamped the key was committing: whatever the
    // snapshot caught, no read can yet begin after that write has returned,
    // since it moves the counter on before it returns. So a reader need not
    // load the key again on every read while a commit waits for the disk, as
    // long as every key so trusted comes from one snapshot (BeginLoading sees
    // to that). A writer holding the lock must not rely on this: the commit
    // before it may be done without having said so.
    return !m_writing && node.loadedWhileCommitting != 0 && stamp == node.loadedWhileCommitting &&
           m_counter.Load() == node.loadedWhileCommitting;
}

LONG Machine::Node(KeyId key, const KeyNode*& node) {
    if (m_state == State::Refused) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    if (m_state != State::Open) {
        static const KeyNode kEmptyRoot;
        if (key == kCurrentUserKey || key == kLocalMachineKey) {
            node = &kEmptyRoot;
            return ERROR_SUCCESS;
        }
        return ERROR_KEY_DELETED;
    }
    std::vector<ValueRow> spare;
    if (KeyNode* cached = Cached(key)) {
        if (IsCurrent(key, *cached)) {
            node = cached;
            return ERROR_SUCCESS;
        }
        // The rows loaded before lend their memory to those that replace them.
        spare = std::move(cached->values);
        Forget(key);
    }
    Database& db = *m_db;
    if (m_writing) {
        // With the write lock held, what the database holds is current.
        m_loadNoted = 0;
        m_loadBelow = ChangeCounter::CurrentBelow(m_counter.Load());
    } else if (!m_reading) {
        // Noted before the read transaction takes its snapshot: a commit that
        // this snapshot misses stamps its keys above the number noted.
        m_loadNoted = m_counted ? m_counter.Load() : 0;
        m_loadBelow = ChangeCounter::CurrentBelow(m_loadNoted);
        if (!BeginLoading()) {
            return Failed(db);
        }
    }
    ++m_keysLoaded;
    std::optional<std::uint64_t> written;
    auto loaded = std::make_unique<KeyNode>();
    if (!db.KeyWritten(key, written)) {
        return Failed(db);
    }
    if (!written) {
        return ERROR_KEY_DELETED;
    }
    if (!db.SubKeys(key, loaded->subKeys) || !db.Values(key, loaded->values, std::move(spare))) {
        return Failed(db);
    }
    loaded->written = *written;
    loaded->currentBelow = m_counted ? m_loadBelow : 0;
    loaded->loadedWhileCommitting = (m_loadNoted & 1) != 0 ? m_loadNoted : 0;
    loaded->Index();
    if (m_writing) {
        loaded->pending = true;
        m_pending.push_back(key);
    }
    if (loaded->loadedWhileCommitting != 0) {
        m_loadedWhileCommitting.push_back(key);
    }
    node = loaded.get();
    m_cache.emplace(key, std::move(loaded));
    return ERROR_SUCCESS;
}

bool Machine::BeginLoading() {
    Database& db = *m_db;
    if (!db.BeginRead()) {
        return false;
    }
    m_reading = true;
    if ((m_loadNoted & 1) == 0) {
        return true;
    }
    // A commit is under way, and each read transaction takes a snapshot of
    // its own: the commit may have landed between the one that loaded the
    // keys trusted so far and this one. Keys of two snapshots side by side
    // would show half of it, so those of an earlier snapshot that differs
    // are loaded again when next read.
    std::int64_t version = 0;
    if (!db.DataVersion(version)) {
        return false;
    }
    if (m_loadNoted == m_committingNoted && version == m_committingVersion) {
        return true;
    }
    for (KeyId key : m_loadedWhileCommitting) {
        if (KeyNode* node = Cached(key)) {
            node->loadedWhileCommitting = 0;
        }
    }
    m_loadedWhileCommitting.clear();
    m_committingNoted = m_loadNoted;
    m_committingVersion = version;
    return true;
}

LONG Machine::Walk(KeyId from, std::span<const std::u16string_view> names, KeyId& found) {
    return WalkNames(from, names, found, nullptr);
}

LONG Machine::WalkNames(KeyId from, std::span<const std::u16string_view> names, KeyId& found,
                        WalkMemo* memo) {
    const KeyNode* node = nullptr;
    if (LONG result = Node(from, node); result != ERROR_SUCCESS) {
        return result;
    }
    if (memo != nullptr) {
        memo->walked.push_back({from, node});
    }
    KeyId current = from;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const SubKeyRow* sub = node->FindSubKey(names[i]);
        if (sub == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        current = sub->id;
        if (i + 1 < names.size()) {
            LONG result = Node(current, node);
            if (result != ERROR_SUCCESS) {
                return result == ERROR_KEY_DELETED ? ERROR_FILE_NOT_FOUND : result;
            }
            if (memo != nullptr) {
                memo->walked.push_back({current, node});
            }
        }
    }
    found = current;
    return ERROR_SUCCESS;
}

LONG Machine::WalkPath(KeyId from, std::u16string_view path, std::span<const std::u16string_view> names,
                       KeyId& found) {
    WalkMemo& memo = m_walkMemo;
    memo.generation = ~std::uint64_t{0};
    memo.walked.clear();
    std::uint64_t generation = m_cacheGeneration;
    if (LONG result = WalkNames(from, names, found, &memo); result != ERROR_SUCCESS) {
        return result;
    }
    // Remembered only when no node left the cache meanwhile (a walk that had
    // to load a key is remembered the next time), and never the empty root of
    // a registry not made yet, which is no cached node.
    if (m_state == State::Open && generation == m_cacheGeneration) {
        memo.from = from;
        memo.path.assign(path);
        memo.names = names.size();
        memo.found = found;
        memo.generation = generation;
    }
    return ERROR_SUCCESS;
}

bool Machine::PathRemembered(KeyId from, std::u16string_view path, std::size_t& names) const {
    const WalkMemo& memo = m_walkMemo;
    if (memo.generation != m_cacheGeneration || memo.from != from || !SameUnits(memo.path, path)) {
        return false;
    }
    names = memo.names;
    return true;
}

bool Machine::RecallWalk(KeyId& found) {
    const WalkMemo& memo = m_walkMemo;
    if (m_state != State::Open || memo.generation != m_cacheGeneration) {
        return false;
    }
    for (const WalkMemo::Walked& walked : memo.walked) {
        if (!IsCurrent(walked.key, *walked.node)) {
            return false;
        }
    }
    found = memo.found;
    return true;
}

bool Machine::InOwnTransaction() const {
    // Calls of other threads wait while a transaction is open, so an owner is this thread.
    return m_owner != std::thread::id();
}

void Machine::EndTransaction() {
    if (m_kind == Kind::Snapshot && m_reading && m_db) {
        if (!m_db->Commit()) {
            m_db->Rollback();
        }
        m_reading = false;
    }
    m_owner = std::thread::id();
    m_kind = Kind::Transaction;
    m_joined = 0;
    m_doomed = false;
    m_transactionEnded.notify_all();
}

LONG Machine::BeginTransaction(bool locked) {
    if (InOwnTransaction()) {
        // A transaction begun while the thread's writes are grouped joins the group.
        if (m_kind == Kind::Group && !locked) {
            ++m_joined;
            return ERROR_SUCCESS;
        }
        return ERROR_INVALID_PARAMETER;
    }
    m_owner = std::this_thread::get_id();
    m_kind = Kind::Transaction;
    if (!locked) {
        return ERROR_SUCCESS;
    }
    // The write lock now, by a write that changes nothing: the reads that follow see what it holds back.
    LONG result = Write(true, ERROR_SUCCESS, [](Database&) { return ERROR_SUCCESS; });
    if (result != ERROR_SUCCESS) {
        if (m_writing) {
            AbandonWrite();
        }
        EndTransaction();
    }
    return result;
}

LONG Machine::CommitTransaction() {
    if (!InOwnTransaction() || m_kind == Kind::Snapshot) {
        return ERROR_INVALID_PARAMETER;
    }
    if (m_kind == Kind::Group) {
        if (m_joined == 0) {
            return ERROR_INVALID_PARAMETER;
        }
        // Its writes reach the database with the group's.
        --m_joined;
        return m_doomed ? ERROR_REGISTRY_IO_FAILED : ERROR_SUCCESS;
    }
    return CommitOwn();
}

LONG Machine::CommitOwn() {
    // A call inside it that failed for want of storage leaves nothing to
    // commit, and the commit says so instead of reporting success.
    LONG result = m_doomed ? ERROR_REGISTRY_IO_FAILED : ERROR_SUCCESS;
    if (m_writing) {
        if (m_doomed) {
            AbandonWrite();
        } else {
            result = CommitWrite();
        }
    }
    EndTransaction();
    return result;
}

LONG Machine::RollbackTransaction() {
    if (!InOwnTransaction() || m_kind == Kind::Snapshot) {
        return ERROR_INVALID_PARAMETER;
    }
    if (m_kind == Kind::Group) {
        if (m_joined == 0) {
            return ERROR_INVALID_PARAMETER;
        }
        // What it wrote cannot be told from the rest of the group's writes:
        // none of them reaches the database.
        --m_joined;
        m_doomed = true;
        return ERROR_SUCCESS;
    }
    if (m_writing) {
        AbandonWrite();
    }
    EndTransaction();
    return ERROR_SUCCESS;
}

LONG Machine::BeginGroup() {
    if (InOwnTransaction()) {
        return ERROR_INVALID_PARAMETER;
    }
    m_owner = std::this_thread::get_id();
    m_kind = Kind::Group;
    m_joined = 0;
    return ERROR_SUCCESS;
}

LONG Machine::EndGroup() {
    if (!InOwnTransaction() || m_kind != Kind::Group) {
        return ERROR_INVALID_PARAMETER;
    }
    return CommitOwn();
}

LONG Machine::BeginSnapshot() {
    if (InOwnTransaction()) {
        return ERROR_INVALID_PARAMETER;
    }
    m_owner = std::this_thread::get_id();
    m_kind = Kind::Snapshot;
    LONG result = Prepare(false);
    if (result != ERROR_SUCCESS || m_state != State::Open) {
        // Nothing to read, or nothing readable: every call inside says so itself.
        return ERROR_SUCCESS;
    }
    m_counted = CounterTrusted(false);
    if (!m_counted) {
        ForgetCache();
    }
    // Noted before the snapshot is taken, as for any load (see Node); the
    // snapshot is taken by the first read, at once, so that a key served
    // from the cache later in it, current then, is as the snapshot holds it.
    m_loadNoted = m_counted ? m_counter.Load() : 0;
    m_loadBelow = ChangeCounter::CurrentBelow(m_loadNoted);
    std::optional<std::uint64_t> written;
    if (!BeginLoading() || !m_db->KeyWritten(kCurrentUserKey, written)) {
        result = Failed(*m_db);
        if (m_reading) {
            m_db->Rollback();
            m_reading = false;
        }
        EndTransaction();
        return result;
    }
    return ERROR_SUCCESS;
}

LONG Machine::EndSnapshot() {
    if (!InOwnTransaction() || m_kind != Kind::Snapshot) {
        return ERROR_INVALID_PARAMETER;
    }
    EndTransaction();
    if (!m_counted) {
        ForgetCache();
    }
    return ERROR_SUCCESS;
}

LONG Machine::Write(bool create, LONG whenAbsent, const Work& work, const Follow& follow) {
    bool joined = InOwnTransaction();
    if (joined && m_kind == Kind::Snapshot) {
        return ERROR_ACCESS_DENIED;
    }
    if (joined && m_doomed) {
        // Storage has failed in this transaction and said so; it can only be rolled back.
        return ERROR_REGISTRY_IO_FAILED;
    }
    if (LONG result = Prepare(create); result != ERROR_SUCCESS) {
        m_doomed = m_doomed || (joined && result == ERROR_REGISTRY_IO_FAILED);
        return result;
    }
    if (m_state != State::Open) {
        return whenAbsent;
    }
    Database& db = *m_db;
    const bool began = !m_writing;
    if (began) {
        if (!db.BeginWrite()) {
            m_doomed = m_doomed || joined;
            return Failed(db);
        }
        m_writing = true;
    }
    // Readers elsewhere trust their caches by the stamps, so no write may
    // happen without them. The later calls of a long transaction look at the
    // path once a tick: the commit looks again before it stamps.
    if (!CounterTrusted(true, began ? ChangeCounter::Look::Now : ChangeCounter::Look::WhenDue)) {
        Report("registry: " + CounterFile().string() + " cannot be opened" + Reason(errno));
        if (joined) {
            m_doomed = true;
        } else {
            AbandonWrite();
        }
        return ERROR_REGISTRY_IO_FAILED;
    }
    if (joined && !db.Savepoint()) {
        m_doomed = true;
        return Failed(db);
    }
    m_callChanged.clear();
    LONG result = work(db);
    if (result == ERROR_SUCCESS && joined && !db.Release()) {
        result = Failed(db);
    }
    if (result != ERROR_SUCCESS) {
        m_callChanged.clear();
        if (!joined) {
            AbandonWrite();
        } else {
            db.RollbackToSavepoint();
            m_doomed = result == ERROR_REGISTRY_IO_FAILED;
        }
        return result;
    }
    // Only a key that was current can follow the change; the others are loaded again when read.
    for (KeyId key : m_callChanged) {
        if (KeyNode* node = Cached(key); node != nullptr && !IsCurrent(key, *node)) {
            Forget(key);
        }
    }
    if (follow) {
        follow();
    }
    for (KeyId key : m_callChanged) {
        KeyNode* node = Cached(key);
        if (node == nullptr) {
            continue;
        }
        if (!follow) {
            Forget(key);
        } else if (!node->pending) {
            node->pending = true;
            m_pending.push_back(key);
        }
    }
    m_changed.insert(m_changed.end(), m_callChanged.begin(), m_callChanged.end());
    m_callChanged.clear();
    return joined ? ERROR_SUCCESS : CommitWrite();
}

LONG Machine::CommitWrite() {
    if (m_doomed) {
        AbandonWrite();
        return ERROR_REGISTRY_IO_FAILED;
    }
    Database& db = *m_db;
    std::uint64_t begun = 0;
    if (!m_changed.empty()) {
        // Checked again with the write lock held: stamps must reach the file every reader maps.
        if (!CounterTrusted(true)) {
            Report("registry: " + CounterFile().string() + " cannot be opened" + Reason(errno));
            AbandonWrite();
            return ERROR_REGISTRY_IO_FAILED;
        }
        begun = m_counter.BeginWrite();
        for (KeyId key : m_changed) {
            m_counter.StampKey(key, begun);
        }
        if (CommitHook()) {
            CommitHook()(CommitStep::KeysStamped);
        }
    }
    LONG result = db.Commit() ? ERROR_SUCCESS : Failed(db);
    if (result != ERROR_SUCCESS) {
        db.Rollback();
    }
    if (begun != 0 && result == ERROR_SUCCESS && CommitHook()) {
        CommitHook()(CommitStep::DatabaseCommitted);
    }
    if (begun != 0) {
        m_counter.EndWrite(begun);
    }
    if (result != ERROR_SUCCESS) {
        AbandonWrite();
        return result;
    }
    if (begun != 0 && !m_counter.Intact(ChangeCounter::Look::Now) && CounterTrusted(true)) {
        // The file went while this write committed: the keys are stamped in
        // the one there now, before the write returns, so that no read that
        // begins after it keeps what it changed.
        begun = m_counter.BeginWrite();
        for (KeyId key : m_changed) {
            m_counter.StampKey(key, begun);
        }
        m_counter.EndWrite(begun);
    }
    for (KeyId key : m_pending) {
        if (KeyNode* node = Cached(key)) {
            node->pending = false;
            // Loaded or followed under the write lock: current up to this commit.
            if (begun != 0) {
                node->currentBelow = begun + 1;
            }
        }
    }
    m_pending.clear();
    m_changed.clear();
    m_writing = false;
    return ERROR_SUCCESS;
}

void Machine::AbandonWrite() {
    if (m_db) {
        m_db->Rollback();
    }
    for (KeyId key : m_pending) {
        Forget(key);
    }
    m_pending.clear();
    m_changed.clear();
    m_writing = m_doomed = false;
}

KeyNode* Machine::Cached(KeyId key) {
    // A call looks up the same few keys again and again: the path's keys, then its own key.
    for (const Recent& recent : m_recent) {
        if (recent.node != nullptr && recent.key == key) {
            return recent.node;
        }
    }
    auto found = m_cache.find(key);
    if (found == m_cache.end()) {
        return nullptr;
    }
    m_recent[m_nextRecent] = {key, found->second.get()};
    m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    return found->second.get();
}

void Machine::FollowKeyCreated(KeyId parent, KeyId key, std::u16string_view name, std::uint64_t written) {
    if (KeyNode* node = Cached(parent)) {
        node->AddSubKey(key, name);
        node->written = written;
    }
    // The new key itself is loaded when it is first read: an import of many
    // cards would otherwise hold every card it wrote, values and all.
    if (m_cache.contains(key)) {
        Forget(key);
    }
}

void Machine::FollowKeyDeleted(KeyId parent, KeyId key, std::span<const KeyId> tree, std::uint64_t written) {
    if (KeyNode* node = Cached(parent)) {
        node->RemoveSubKey(key);
        node->written = written;
    }
    for (KeyId gone : tree) {
        Forget(gone);
    }
}

void Machine::FollowValueSet(KeyId key, ValueRow value, std::uint64_t written) {
    if (KeyNode* node = Cached(key)) {
        node->SetValue(std::move(value));
        node->written = written;
    }
}

void Machine::FollowValueDeleted(KeyId key, const std::u16string& folded, std::uint64_t written) {
    if (KeyNode* node = Cached(key)) {
        node->RemoveValue(folded);
        node->written = written;
    }
}

}  // namespace vnr::registry
