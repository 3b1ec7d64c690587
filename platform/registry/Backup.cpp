#include "platform/registry/Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Leftovers.h"
#include "platform/registry/ReadOnlyStorage.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Storage.h"

namespace vnr::registry {
namespace {

namespace fs = std::filesystem;

// Closes the connection however the copy ends.
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { sqlite3_close(m_db); }
    int Open(const std::string& name, int flags) {
        int rc = sqlite3_open_v2(name.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        }
        return rc;
    }
    sqlite3* Get() const { return m_db; }
    std::string Error() const { return m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory"; }

private:
    sqlite3* m_db = nullptr;
};

bool SameFile(const fs::path& a, const fs::path& b) {
    struct stat x {};
    struct stat y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// One step of -1 pages copies everything inside one read transaction of
// the source: the copy is the state of one moment. The source is read with
// a read-only connection: SQLite reads a WAL database that way beside other
// writers while its -wal and -shm files are there, as the registry's own
// connection, open since the check, keeps them.
std::string Copy(const fs::path& source, const fs::path& temporary) {
    // On storage this process cannot write, as the registry's own connection opens it.
    SqliteOpening opening{source.string(), SQLITE_OPEN_READONLY};
    if (!WhyReadOnly(source).empty()) {
        struct stat log {};
        opening =
            ReadOnlyOpening(source, ::stat((source.string() + "-wal").c_str(), &log) == 0 && log.st_size > 0);
    }
    Connection from;
    if (int rc = from.Open(opening.name, opening.flags); rc != SQLITE_OK) {
        return "registry: " + source.string() + " cannot be opened (" + sqlite3_errstr(rc) + ")";
    }
    Connection to;
    if (int rc = to.Open(temporary.string(), SQLITE_OPEN_READWRITE); rc != SQLITE_OK) {
        return "registry: " + temporary.string() + " cannot be opened (" + sqlite3_errstr(rc) + ")";
    }
    sqlite3_backup* backup = sqlite3_backup_init(to.Get(), "main", from.Get(), "main");
    if (backup == nullptr) {
        return "registry: the copy cannot begin (" + to.Error() + ")";
    }
    int rc = SQLITE_OK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        return "registry: " + source.string() + " could not be copied (" + sqlite3_errstr(rc) + ")";
    }
    return {};
}

std::string SyncFile(const fs::path& file) {
    vnr::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen() || ::fsync(fd.Get()) != 0) {
        return "registry: " + file.string() + " cannot be synced" + Reason(errno);
    }
    return {};
}

std::string PutInPlace(const fs::path& temporary, const fs::path& target, ExistingTarget existing) {
    if (existing == ExistingTarget::Replace) {
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            return "registry: the copy cannot be put at " + target.string() + Reason(errno);
        }
    } else {
        // link fails on a file that is there, however late it came.
        if (::link(temporary.c_str(), target.c_str()) != 0) {
            int error = errno;
            return error == EEXIST ? "registry: " + target.string() + " exists already; nothing was replaced"
                                   : "registry: the copy cannot be put at " + target.string() + Reason(error);
        }
        ::unlink(temporary.c_str());
    }
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    vnr::FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.IsOpen()) {
        ::fsync(dir.Get());
    }
    return {};
}

}  // namespace

std::string BackUpRegistry(const fs::path& target, ExistingTarget existing) {
    const fs::path source = CurrentFolder() / "registry.db";
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        return "registry: " + source.string() + " cannot be copied" + Reason(errno);
    }
    if (SameFile(source, target)) {
        return "registry: " + target.string() + " is the registry itself";
    }
    // A damaged registry is refused before a page of it is copied, with the
    // same checks every registry call makes, which never write to it.
    if (std::string refusal = CheckDatabase(); !refusal.empty()) {
        return refusal;
    }
    if (existing == ExistingTarget::Keep && ::access(target.c_str(), F_OK) == 0) {
        return "registry: " + target.string() + " exists already; nothing was replaced";
    }
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The copy is named after this process, so that what a killed backup left
    // (the copy and its log files) is known and removed by the next one.
    const std::string prefix = "." + target.filename().string() + ".copy-";
    vnr::RemoveLeftovers(folder, prefix);
    std::string pattern = (folder / (vnr::NameOfThisProcess(prefix) + "-XXXXXX")).string();
    vnr::FileDescriptor made(::mkstemp(pattern.data()));
    if (!made.IsOpen()) {
        return "registry: a copy cannot be made in " + folder.string() + Reason(errno);
    }
    ::fchmod(made.Get(), 0600);
    made = vnr::FileDescriptor();
    const fs::path temporary = pattern;
    std::string problem = Copy(source, temporary);
    if (problem.empty()) {
        problem = SyncFile(temporary);
    }
    if (problem.empty()) {
        problem = PutInPlace(temporary, target, existing);
    }
    if (!problem.empty()) {
        std::error_code ignored;
        for (const char* suffix : kDatabaseFileSuffixes) {
            fs::remove(temporary.string() + suffix, ignored);
        }
    }
    return problem;
}

}  // namespace vnr::registry
