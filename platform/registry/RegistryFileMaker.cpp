/*
 * Builds a new registry database under a temporary name in the target's own folder and publishes
 * it with link() once it is complete. Makers and the cleanup both hold an exclusive lock on the
 * folder, so leftovers are removed only while no maker is at work. Making runs in a fixed order:
 * lock, clear leftovers, look for a finished file, build with SQLite, close, link, drop the
 * temporary name, sync the folder. A failure before the link fills the message and leaves the
 * target name untouched.
 */
#include "platform/registry/RegistryFileMaker.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/base/FileDescriptor.h"
#include "platform/registry/PageChecksums.h"
#include "platform/registry/Schema.h"
#include "platform/registry/Storage.h"

namespace vnr::registry {

namespace {

// Makers of a first registry in one folder take turns: each one clears what a
// maker killed half-way left (its temporary file with its log files) before
// making its own, and none can clear a file another maker is still using.
class CreationLock {
public:
    // Locks the folder itself, so no lock file has to be made or cleared away. flock() waits while
    // another holder is at work, and the kernel drops the lock when a killed process's descriptor
    // goes.
    explicit CreationLock(const std::filesystem::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        m_locked = m_fd.IsOpen() && ::flock(m_fd.Get(), LOCK_EX) == 0;
    }
    bool Locked() const { return m_locked; }

private:
    FileDescriptor m_fd;  // closing it releases the lock
    bool m_locked = false;
};

void RemoveStale(const std::filesystem::path& file) {
    // For registry.db the prefix is ".registry.db.new-", which matches ".registry.db.new-a1B2c3"
    // and also its "-wal" and "-shm" companions.
    const std::string prefix = "." + file.filename().string() + ".new-";
    std::error_code error;
    // Names are gathered first and removed afterwards, because deleting entries during a directory
    // walk can disturb the walk.
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            stale.push_back(entry.path());
        }
    }
    for (const std::filesystem::path& path : stale) {
        std::filesystem::remove(path, error);
    }
}

}  // namespace

// Waits for a maker in progress to finish; if the folder cannot be opened or locked, nothing is
// removed and nothing is reported.
void RemoveMakerLeftovers(const std::filesystem::path& file) {
    CreationLock lock(file.parent_path());
    if (lock.Locked()) {
        RemoveStale(file);
    }
}

bool MakeRegistryFile(const std::filesystem::path& file, std::string& message) {
    CreationLock lock(file.parent_path());
    if (!lock.Locked()) {
        message = "registry: " + file.string() + " cannot be made" + Reason(errno);
        return false;
    }
    RemoveStale(file);
    // Looked at only under the lock: a maker that waited for another finds the finished file here
    // and counts that as success.
    if (::access(file.c_str(), F_OK) == 0) {
        return true;  // another maker finished first
    }
    // The temporary file shares the target's folder because link() cannot cross file systems.
    // mkstemp() writes the chosen name over the X's in this string.
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".new-XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        message = "registry: " + file.string() + " cannot be made" + Reason(errno);
        return false;
    }
    ::close(fd);
    std::filesystem::path temporary = pattern;
    auto discard = [&] {
        std::error_code ignored;
        for (const char* suffix : kDatabaseFileSuffixes) {
            std::filesystem::remove(temporary.string() + suffix, ignored);
        }
    };

    sqlite3* handle = nullptr;
    // No create flag is needed: mkstemp() left an empty file, which SQLite takes for a new
    // database.
    int rc =
        sqlite3_open_v2(temporary.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The encoding must be set before the database has content, and the journal mode cannot change
    // to WAL inside a transaction, so both come before BEGIN. The marks, tables, index and roots
    // are then committed together.
    std::string script = std::string("PRAGMA encoding = 'UTF-8'; PRAGMA journal_mode = WAL; ") +
                         "PRAGMA synchronous = FULL; BEGIN; PRAGMA application_id = " +
                         std::to_string(schema::kApplicationId) +
                         "; PRAGMA user_version = " + std::to_string(schema::kVersion) + "; " +
                         schema::kKeysTable + "; " + schema::kValuesTable + "; " + schema::kKeysIndex + "; " +
                         schema::kRoots + "; COMMIT;";
    // Every page keeps its checksum in its last bytes (see PageChecksums.h).
    int reserve = kChecksumBytes;
    // Must come before the script, since the space reserved on each page is settled when the first
    // page is made.
    if (rc == SQLITE_OK) {
        rc = sqlite3_file_control(handle, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(handle, script.c_str(), nullptr, nullptr, nullptr);
    }
    // The text is copied before the close, as it belongs to the handle. The handle is null when
    // SQLite could not allocate one.
    std::string error = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    // Closing the last connection moves the write-ahead log into the main file. Only that file is
    // linked below, so the close has to come first.
    if (sqlite3_close(handle) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_IOERR;
    }
    if (rc != SQLITE_OK) {
        message = "registry: " + file.string() + " cannot be made (" + error + ")";
        discard();
        return false;
    }
    // link() never replaces: if another process made the registry meanwhile, its file stays.
    if (::link(temporary.c_str(), file.c_str()) != 0 && errno != EEXIST) {
        message = "registry: " + file.string() + " cannot be made" + Reason(errno);
        discard();
        return false;
    }
    // After the link the data has two names; removing the temporary one leaves the registry's own.
    discard();
    // Syncing the folder makes the new name itself last through a power cut. A failure here does
    // not change the result.
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace vnr::registry
