// ContactStore: the device's contacts and its infrared folder, kept in
// contacts.db of the device folder (SQLite, WAL, prepared statements only).
//
// A saved contact stays until it is deleted, across processes and runs. The
// infrared folder is a queue of saved contacts waiting to be sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/pim/ContactRecord.h"

struct sqlite3;

namespace vnr::pim {

class ContactStore {
public:
    struct QueuedContact {
        std::int64_t seq;
        std::int64_t id;
        ContactRecord contact;
    };

    // Opens, or creates (folder 0700, file 0600), <deviceFolder>/contacts.db.
    // A file that is not a contact store is refused untouched: null, with a
    // message in *error.
    static std::shared_ptr<ContactStore> Open(const std::filesystem::path& deviceFolder,
                                              std::string* error = nullptr);

    ContactStore(const ContactStore&) = delete;
    ContactStore& operator=(const ContactStore&) = delete;
    ~ContactStore();

    // Operations
    std::optional<std::int64_t> Insert(const ContactRecord& contact);
    // False when the contact is not in the store (any more).
    bool Update(std::int64_t id, const ContactRecord& contact);
    // Removes the contact and its place in the infrared folder.
    bool Remove(std::int64_t id);
    // False when the contact is not in the store; a contact is queued once.
    bool QueueForInfrared(std::int64_t id);
    bool Dequeue(std::int64_t seq);

    // Attributes
    std::optional<std::vector<std::int64_t>> ContactIds();
    std::optional<ContactRecord> Load(std::int64_t id);
    // In the order the contacts were queued.
    std::optional<std::vector<QueuedContact>> InfraredQueue();

private:
    explicit ContactStore(sqlite3* db) : m_db(db) {}
    bool Execute(const char* sql);

    std::mutex m_mutex;
    sqlite3* m_db;
};

}  // namespace vnr::pim
