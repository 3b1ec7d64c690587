// One machine's registry as this process sees it: the chosen folder, the
// database in it, the shared change counter and the cache of keys.
//
// Reads are served from the cache, which holds whole keys (their sub-keys and
// values, in order) and is trusted only while the change counter still shows
// the number it was loaded at. Writes go to the database, each in one
// transaction, and move the counter on, which empties every other process's
// cache; this process's cache takes the same change, so it stays current.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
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

    // Every registry call holds this for its whole length.
    std::mutex& Mutex() { return m_mutex; }
    HandleTable& Handles() { return m_handles; }

    void UseFolder(const std::filesystem::path& folder);
    std::filesystem::path Folder();
    std::string Check();

    // Reading. A call that reads holds one ReadScope while it uses nodes;
    // nodes stay valid until the scope ends.
    class ReadScope {
    public:
        explicit ReadScope(Machine& machine);
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;
        ~ReadScope();
        LONG Status() const { return m_status; }

    private:
        Machine& m_machine;
        LONG m_status;
        std::uint64_t m_start = 0;
        bool m_counted = false;
    };
    // ERROR_KEY_DELETED when the key no longer exists.
    LONG Node(KeyId key, const KeyNode*& node);
    // Follows names down from a key; ERROR_FILE_NOT_FOUND when one is missing.
    LONG Walk(KeyId from, std::span<const std::u16string_view> names, KeyId& found);

    // Writing. The work runs inside one write transaction and returns its
    // result; anything but ERROR_SUCCESS rolls the transaction back. With no
    // database yet, create makes one; otherwise the result is whenAbsent.
    // After a successful write, follow makes the same change to the cache;
    // it runs only when the cache was current and no other writer came
    // between, and then the cache stays current. Without it, the cache is
    // dropped.
    using Work = std::function<LONG(Database&)>;
    using Follow = std::function<void()>;
    LONG Write(bool create, LONG whenAbsent, const Work& work, const Follow& follow = nullptr);
    // Changes for follow: each edits the key only when it is cached.
    void FollowKeyCreated(KeyId parent, KeyId key, std::u16string_view name, std::uint64_t written);
    void FollowValueSet(KeyId key, ValueRow value, std::uint64_t written);
    void FollowValueDeleted(KeyId key, const std::u16string& folded, std::uint64_t written);
    // For work: reports the database's last error and gives ERROR_REGISTRY_IO_FAILED.
    LONG Failed(Database& db);

    static std::uint64_t Now();

private:
    enum class State { Closed, Absent, Open, Refused };
    static constexpr std::uint64_t kNoVersion = ~std::uint64_t{0};

    Machine();
    LONG Prepare(bool create);
    LONG OpenFile(bool report);
    void Reset();
    void ForgetCache();
    KeyNode* Cached(KeyId key);
    void Report(const std::string& line);
    void CloseAfterFork();
    std::filesystem::path File();
    std::filesystem::path CounterFile();

    std::mutex m_mutex;
    HandleTable m_handles;
    std::filesystem::path m_folder;
    State m_state = State::Closed;
    std::string m_refusal;
    std::unique_ptr<Database> m_db;
    ChangeCounter m_counter;

    std::unordered_map<KeyId, std::unique_ptr<KeyNode>> m_cache;
    std::uint64_t m_cacheVersion = kNoVersion;
    bool m_reading = false;  // a read transaction is open for loading nodes
    bool m_loaded = false;   // nodes were loaded in the current scope
};

}  // namespace vnr::registry
