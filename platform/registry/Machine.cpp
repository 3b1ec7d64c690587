#include "platform/registry/Machine.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/base/Folders.h"
#include "platform/base/PrivateFolder.h"
#include "platform/base/Utf.h"
#include "platform/registry/Diagnostics.h"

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

}  // namespace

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
}

void Machine::CloseAfterFork() {
    if (m_db) {
        m_db->CloseAfterFork();
    }
    m_db.reset();
    m_state = State::Closed;
    m_reading = false;
    ForgetCache();
}

void Machine::Reset() {
    m_db.reset();
    m_counter.Detach();
    m_state = State::Closed;
    m_refusal.clear();
    m_handles.Clear();
    m_reading = false;
    ForgetCache();
}

void Machine::ForgetCache() {
    m_cache.clear();
    m_cacheVersion = kNoVersion;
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
    Report("registry: " + File().string() + ": " + db.LastError());
    return ERROR_REGISTRY_IO_FAILED;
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
    return ERROR_SUCCESS;
}

LONG Machine::Prepare(bool create) {
    if (m_state == State::Open) {
        return ERROR_SUCCESS;
    }
    if (m_state == State::Refused) {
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
        if (!m_counter.Attach(CounterFile(), true)) {
            Report("registry: " + CounterFile().string() + " cannot be made (" + std::strerror(errno) + ")");
            return ERROR_REGISTRY_IO_FAILED;
        }
        if (!Database::Create(file, problem)) {
            Report(problem);
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
    return OpenFile(true);
}

Machine::ReadScope::ReadScope(Machine& machine) : m_machine(machine), m_status(machine.Prepare(false)) {
    if (m_status != ERROR_SUCCESS || machine.m_state != State::Open) {
        machine.ForgetCache();
        return;
    }
    ChangeCounter& counter = machine.m_counter;
    // A registry copied without its counter is read without the cache until a writer makes one.
    if (!counter.IsAttached()) {
        counter.Attach(machine.CounterFile(), false);
    }
    m_counted = counter.IsAttached();
    m_start = m_counted ? counter.Load() : kNoVersion;
    if (!m_counted || m_start != machine.m_cacheVersion) {
        machine.ForgetCache();
    }
    machine.m_loaded = false;
}

Machine::ReadScope::~ReadScope() {
    Machine& machine = m_machine;
    if (machine.m_reading) {
        if (!machine.m_db->Commit()) {
            machine.m_db->Rollback();
        }
        machine.m_reading = false;
    }
    if (!machine.m_loaded) {
        return;
    }
    machine.m_loaded = false;
    // What was loaded is known to be current only if no writer took the
    // lock while it was read: the same even number before and after.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    bool settled = m_counted && (m_start & 1) == 0 && machine.m_counter.Load() == m_start;
    if (settled) {
        machine.m_cacheVersion = m_start;
    } else {
        machine.ForgetCache();
    }
}

LONG Machine::Node(KeyId key, const KeyNode*& node) {
    if (m_state != State::Open) {
        static const KeyNode kEmptyRoot;
        if (key == kCurrentUserKey || key == kLocalMachineKey) {
            node = &kEmptyRoot;
            return ERROR_SUCCESS;
        }
        return ERROR_KEY_DELETED;
    }
    if (KeyNode* cached = Cached(key)) {
        node = cached;
        return ERROR_SUCCESS;
    }
    Database& db = *m_db;
    if (!m_reading) {
        if (!db.BeginRead()) {
            return Failed(db);
        }
        m_reading = true;
    }
    m_loaded = true;
    std::optional<std::uint64_t> written;
    auto loaded = std::make_unique<KeyNode>();
    if (!db.KeyWritten(key, written)) {
        return Failed(db);
    }
    if (!written) {
        return ERROR_KEY_DELETED;
    }
    if (!db.SubKeys(key, loaded->subKeys) || !db.Values(key, loaded->values)) {
        return Failed(db);
    }
    loaded->written = *written;
    loaded->Index();
    node = loaded.get();
    m_cache.emplace(key, std::move(loaded));
    return ERROR_SUCCESS;
}

LONG Machine::Walk(KeyId from, std::span<const std::u16string_view> names, KeyId& found) {
    const KeyNode* node = nullptr;
    if (LONG result = Node(from, node); result != ERROR_SUCCESS) {
        return result;
    }
    KeyId current = from;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const SubKeyRow* sub = node->FindSubKey(FoldCase(names[i]));
        if (sub == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        current = sub->id;
        if (i + 1 < names.size()) {
            LONG result = Node(current, node);
            if (result != ERROR_SUCCESS) {
                return result == ERROR_KEY_DELETED ? ERROR_FILE_NOT_FOUND : result;
            }
        }
    }
    found = current;
    return ERROR_SUCCESS;
}

LONG Machine::Write(bool create, LONG whenAbsent, const Work& work, const Follow& follow) {
    if (LONG result = Prepare(create); result != ERROR_SUCCESS) {
        return result;
    }
    if (m_state != State::Open) {
        return whenAbsent;
    }
    // Readers elsewhere trust their caches until the counter moves, so no
    // write may happen without one.
    if (!m_counter.IsAttached() && !m_counter.Attach(CounterFile(), true)) {
        Report("registry: " + CounterFile().string() + " cannot be opened (" + std::strerror(errno) + ")");
        return ERROR_REGISTRY_IO_FAILED;
    }
    Database& db = *m_db;
    if (!db.BeginWrite()) {
        return Failed(db);
    }
    // With the lock held and the number even and ours, the cache is what the database holds.
    bool current = m_counter.Load() == m_cacheVersion;
    std::uint64_t begun = m_counter.BeginWrite();
    LONG result = work(db);
    if (result == ERROR_SUCCESS && !db.Commit()) {
        result = Failed(db);
    }
    if (result != ERROR_SUCCESS) {
        db.Rollback();
    }
    bool alone = m_counter.EndWrite(begun);
    if (result == ERROR_SUCCESS && current && alone && follow) {
        follow();
        m_cacheVersion = begun + 1;
    } else {
        ForgetCache();
    }
    return result;
}

KeyNode* Machine::Cached(KeyId key) {
    auto found = m_cache.find(key);
    return found != m_cache.end() ? found->second.get() : nullptr;
}

void Machine::FollowKeyCreated(KeyId parent, KeyId key, std::u16string_view name, std::uint64_t written) {
    if (KeyNode* node = Cached(parent)) {
        node->AddSubKey({key, std::u16string(name)});
        node->written = written;
    }
    auto made = std::make_unique<KeyNode>();
    made->written = written;
    m_cache[key] = std::move(made);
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
