#include "platform/registry/PageChecksums.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace vnr::registry {

namespace {

constexpr unsigned char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                      'o', 'r', 'm', 'a', 't', ' ', '3', 0};
constexpr int kWalHeaderSize = 32;
constexpr int kWalFrameHeaderSize = 24;

thread_local std::string t_failure;

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// What a file's page 1 says: its page size and how many bytes each page reserves.
struct Layout {
    int pageSize = 0;
    int reserve = -1;
};

void ReadLayout(const unsigned char* header, Layout& layout) {
    const int size = (header[16] << 8) | header[17];
    layout.pageSize = size == 1 ? 65536 : size;
    layout.reserve = header[20];
}

enum class Kind { Other, Database, Log };

struct CheckedFile {
    sqlite3_file base;
    sqlite3_file* real;
    Kind kind;
    // The database file's layout; a log uses the one of its database.
    Layout layout;
    CheckedFile* database;
    const char* name;
};

sqlite3_vfs* g_root = nullptr;
sqlite3_vfs g_vfs{};
sqlite3_io_methods g_methods{};

CheckedFile* Of(sqlite3_file* file) {
    return reinterpret_cast<CheckedFile*>(file);
}

bool IsPageOfLog(const Layout& layout, int amount, sqlite3_int64 offset) {
    if (layout.pageSize <= 0 || amount != layout.pageSize) {
        return false;
    }
    const sqlite3_int64 frame = layout.pageSize + kWalFrameHeaderSize;
    return offset >= kWalHeaderSize + kWalFrameHeaderSize &&
           (offset - kWalHeaderSize - kWalFrameHeaderSize) % frame == 0;
}

bool IsPageOfDatabase(const Layout& layout, int amount, sqlite3_int64 offset) {
    return layout.pageSize > 0 && amount == layout.pageSize && offset % layout.pageSize == 0;
}

// The log's own checksum: pairs of 32-bit words summed as SQLite sums them.
void LogChecksum(bool nativeOrder, const unsigned char* data, std::size_t size, std::uint32_t& s0,
                 std::uint32_t& s1) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint32_t x0 = 0;
        std::uint32_t x1 = 0;
        if (nativeOrder) {
            std::memcpy(&x0, data + i, 4);
            std::memcpy(&x1, data + i + 4, 4);
        } else {
            x0 = BigEndian32(data + i);
            x1 = BigEndian32(data + i + 4);
        }
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

// The log as SQLite is about to recover it, looked at whole. SQLite stops at
// the first frame whose checksum fails and takes what came before; that is
// right for the frames of a writer that died before its commit, which are
// the last in the log, but it silently drops committed writes when a frame
// was damaged. Damage is told from an unfinished end by what follows it: a
// commit of this log after the frame that fails, or a frame whose salt
// differs from the log's in one byte.
bool LogWhole(sqlite3_file* log, const char* name, std::string& problem) {
    sqlite3_int64 size = 0;
    if (log->pMethods->xFileSize(log, &size) != SQLITE_OK || size < kWalHeaderSize) {
        return true;
    }
    unsigned char header[kWalHeaderSize];
    if (log->pMethods->xRead(log, header, kWalHeaderSize, 0) != SQLITE_OK) {
        return true;  // SQLite's own read says why
    }
    const std::uint32_t magic = BigEndian32(header);
    const std::uint32_t pageSize = BigEndian32(header + 8);
    const bool validSize = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    if ((magic & 0xFFFFFFFE) != 0x377F0682 || BigEndian32(header + 4) != 3007000 || !validSize) {
        problem = std::string(name) + " is damaged (its header is not a log's)";
        return false;
    }
    // Little-endian checksums (magic 0x377F0682) are this machine's own order.
    const bool nativeOrder = (magic & 1) == 0;
    std::uint32_t s0 = 0;
    std::uint32_t s1 = 0;
    LogChecksum(nativeOrder, header, 24, s0, s1);
    if (s0 != BigEndian32(header + 24) || s1 != BigEndian32(header + 28)) {
        problem = std::string(name) + " is damaged (the checksum of its header fails)";
        return false;
    }
    const sqlite3_int64 frameSize = pageSize + kWalFrameHeaderSize;
    std::vector<unsigned char> frame(static_cast<std::size_t>(frameSize));
    bool broken = false;
    sqlite3_int64 brokenAt = 0;
    for (sqlite3_int64 index = 0, at = kWalHeaderSize; at + frameSize <= size; ++index, at += frameSize) {
        if (log->pMethods->xRead(log, frame.data(), static_cast<int>(frameSize), at) != SQLITE_OK) {
            return true;
        }
        const bool thisLog = std::memcmp(frame.data() + 8, header + 16, 8) == 0;
        if (broken) {
            // The frames of a writer that died need not be whole; a commit after them must.
            if (thisLog && BigEndian32(frame.data() + 4) != 0) {
                problem = std::string(name) + " is damaged (frame " + std::to_string(brokenAt + 1) +
                          " fails its checksum, and a commit of the log follows it)";
                return false;
            }
            continue;
        }
        if (!thisLog) {
            int differing = 0;
            for (int i = 8; i < 16; ++i) {
                differing += frame[static_cast<std::size_t>(i)] != header[i + 8];
            }
            if (differing == 1) {
                problem = std::string(name) + " is damaged (frame " + std::to_string(index + 1) +
                          " has its salt changed)";
                return false;
            }
            broken = true;
            brokenAt = index;
            continue;
        }
        LogChecksum(nativeOrder, frame.data(), 8, s0, s1);
        LogChecksum(nativeOrder, frame.data() + kWalFrameHeaderSize, pageSize, s0, s1);
        if (s0 != BigEndian32(frame.data() + 16) || s1 != BigEndian32(frame.data() + 20)) {
            // Even one that ends a commit: a frame's header is written before
            // its page, so a writer killed between the two, over the frames of
            // a log restarted after a checkpoint, leaves a commit of this log
            // with the old page under it.
            broken = true;
            brokenAt = index;
        }
    }
    return true;
}

int Close(sqlite3_file* file) {
    CheckedFile* p = Of(file);
    return p->real->pMethods->xClose(p->real);
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    CheckedFile* p = Of(file);
    if (p->kind == Kind::Log && offset == 0 && amount == kWalHeaderSize) {
        std::string problem;
        if (!LogWhole(p->real, p->name, problem)) {
            t_failure = problem;
            return SQLITE_IOERR_DATA;
        }
    }
    const int rc = p->real->pMethods->xRead(p->real, buffer, amount, offset);
    if (rc != SQLITE_OK) {
        return rc;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    Layout* layout = p->kind == Kind::Log && p->database != nullptr ? &p->database->layout : &p->layout;
    const bool page = p->kind == Kind::Database
                          ? IsPageOfDatabase(*layout, amount, offset)
                          : p->kind == Kind::Log && IsPageOfLog(*layout, amount, offset);
    if (p->kind == Kind::Database && offset == 0 && amount >= 100 && std::memcmp(bytes, kMagic, 16) == 0) {
        ReadLayout(bytes, *layout);
    } else if (page && std::memcmp(bytes, kMagic, 16) == 0) {
        ReadLayout(bytes, *layout);  // page 1, from the log
    }
    // Pages in the log are guarded by its own checksums, looked at above.
    if (p->kind == Kind::Database && layout->reserve == kChecksumBytes &&
        IsPageOfDatabase(*layout, amount, offset) &&
        !PageChecksumHolds(bytes, static_cast<std::size_t>(amount))) {
        t_failure = "page " + std::to_string(offset / amount + 1) + " of " + p->name + " fails its checksum";
        return SQLITE_IOERR_DATA;
    }
    return SQLITE_OK;
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    CheckedFile* p = Of(file);
    if (p->kind == Kind::Database) {
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        if (offset == 0 && amount >= 100 && std::memcmp(bytes, kMagic, 16) == 0) {
            ReadLayout(bytes, p->layout);
        }
        if (p->layout.reserve == kChecksumBytes && IsPageOfDatabase(p->layout, amount, offset)) {
            // The reserved bytes belong to the VFS: the page's own buffer takes its checksum.
            auto* page = const_cast<unsigned char*>(bytes);
            const std::uint64_t sum = PageChecksum(page, static_cast<std::size_t>(amount));
            std::memcpy(page + amount - kChecksumBytes, &sum, sizeof sum);
        }
    } else if (p->kind == Kind::Log && p->database != nullptr) {
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        if (IsPageOfLog(p->database->layout, amount, offset) && std::memcmp(bytes, kMagic, 16) == 0) {
            ReadLayout(bytes, p->database->layout);
        } else if (offset == 0 && amount == kWalHeaderSize && p->database->layout.pageSize == 0) {
            p->database->layout.pageSize = static_cast<int>(BigEndian32(bytes + 8));
        }
    }
    return p->real->pMethods->xWrite(p->real, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    return Of(file)->real->pMethods->xTruncate(Of(file)->real, size);
}
int Sync(sqlite3_file* file, int flags) {
    return Of(file)->real->pMethods->xSync(Of(file)->real, flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Of(file)->real->pMethods->xFileSize(Of(file)->real, size);
}
int Lock(sqlite3_file* file, int level) {
    return Of(file)->real->pMethods->xLock(Of(file)->real, level);
}
int Unlock(sqlite3_file* file, int level) {
    return Of(file)->real->pMethods->xUnlock(Of(file)->real, level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
    return Of(file)->real->pMethods->xCheckReservedLock(Of(file)->real, out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    return Of(file)->real->pMethods->xFileControl(Of(file)->real, op, arg);
}
int SectorSize(sqlite3_file* file) {
    return Of(file)->real->pMethods->xSectorSize(Of(file)->real);
}
int DeviceCharacteristics(sqlite3_file* file) {
    return Of(file)->real->pMethods->xDeviceCharacteristics(Of(file)->real);
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return Of(file)->real->pMethods->xShmMap(Of(file)->real, region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Of(file)->real->pMethods->xShmLock(Of(file)->real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
    Of(file)->real->pMethods->xShmBarrier(Of(file)->real);
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Of(file)->real->pMethods->xShmUnmap(Of(file)->real, deleteFlag);
}
// No page is read through a mapping, which would pass the check by.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // SQLite gives the memory (szOsFile bytes); the real file's part follows ours.
    CheckedFile* p = new (file) CheckedFile{};
    p->real = reinterpret_cast<sqlite3_file*>(p + 1);
    p->kind = (flags & SQLITE_OPEN_MAIN_DB) != 0 ? Kind::Database
              : (flags & SQLITE_OPEN_WAL) != 0   ? Kind::Log
                                                 : Kind::Other;
    p->name = name != nullptr ? name : "";
    const int rc = g_root->xOpen(g_root, name, p->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        return rc;
    }
    if (p->kind == Kind::Log) {
        sqlite3_file* database = sqlite3_database_file_object(name);
        p->database = database != nullptr && database->pMethods == &g_methods ? Of(database) : nullptr;
    }
    p->base.pMethods = &g_methods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_root->xDelete(g_root, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_root->xAccess(g_root, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_root->xFullPathname(g_root, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return g_root->xDlOpen(g_root, name);
}
void DlError(sqlite3_vfs*, int size, char* out) {
    g_root->xDlError(g_root, size, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_root->xDlSym(g_root, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
    g_root->xDlClose(g_root, handle);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
    return g_root->xRandomness(g_root, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) {
    return g_root->xSleep(g_root, microseconds);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return g_root->xCurrentTime(g_root, out);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return g_root->xGetLastError(g_root, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_root->xCurrentTimeInt64(g_root, out);
}

}  // namespace

std::uint64_t PageChecksum(const unsigned char* page, std::size_t pageSize) {
    // Two running sums over 64-bit words, the second of the first, so that
    // a changed byte and words that changed places both show; seeded, so
    // that a page of zeros does not hold its own checksum.
    std::uint64_t a = 0x9E3779B97F4A7C15ULL;
    std::uint64_t b = 0xC2B2AE3D27D4EB4FULL;
    const std::size_t words = (pageSize - kChecksumBytes) / 8;
    for (std::size_t i = 0; i < words; ++i) {
        a += Load64(page + i * 8);
        b += a;
    }
    return a ^ ((b << 32) | (b >> 32));
}

bool PageChecksumHolds(const unsigned char* page, std::size_t pageSize) {
    return Load64(page + pageSize - kChecksumBytes) == PageChecksum(page, pageSize);
}

std::string LastChecksumFailure() {
    return t_failure;
}

bool InstallPageChecksums() {
    if (g_root != nullptr) {
        return true;
    }
    g_root = sqlite3_vfs_find(nullptr);
    if (g_root == nullptr) {
        return false;
    }
    g_methods = sqlite3_io_methods{3,
                                   Close,
                                   Read,
                                   Write,
                                   Truncate,
                                   Sync,
                                   FileSize,
                                   Lock,
                                   Unlock,
                                   CheckReservedLock,
                                   FileControl,
                                   SectorSize,
                                   DeviceCharacteristics,
                                   ShmMap,
                                   ShmLock,
                                   ShmBarrier,
                                   ShmUnmap,
                                   Fetch,
                                   Unfetch};
    g_vfs = *g_root;
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(CheckedFile)) + g_root->szOsFile;
    g_vfs.zName = "vnr-checked";
    g_vfs.pNext = nullptr;
    g_vfs.pAppData = nullptr;
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

bool CheckEveryPage(sqlite3* db, std::string& problem) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods != &g_methods) {
        return true;
    }
    CheckedFile* p = Of(file);
    sqlite3_int64 size = 0;
    if (p->layout.reserve != kChecksumBytes || p->layout.pageSize <= 0 ||
        file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        return true;
    }
    std::vector<unsigned char> page(static_cast<std::size_t>(p->layout.pageSize));
    for (sqlite3_int64 at = 0; at + p->layout.pageSize <= size; at += p->layout.pageSize) {
        // A checkpoint of another program may be writing the page this moment: a page found
        // torn is read again before it is called damaged.
        int rc = SQLITE_OK;
        for (int attempt = 0; attempt < 3; ++attempt) {
            rc = file->pMethods->xRead(file, page.data(), p->layout.pageSize, at);
            if (rc != SQLITE_IOERR_DATA) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (rc != SQLITE_OK) {
            problem = "is damaged (" +
                      (rc == SQLITE_IOERR_DATA ? LastChecksumFailure() : std::string(sqlite3_errstr(rc))) +
                      ")";
            return false;
        }
    }
    return true;
}

}  // namespace vnr::registry
