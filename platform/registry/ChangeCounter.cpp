#include "platform/registry/ChangeCounter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace vnr::registry {

namespace {

constexpr std::size_t kMapSize = sizeof(std::uint64_t) * (1 + ChangeCounter::kStamps);

// The coarse clock costs a few nanoseconds and moves once a tick.
std::int64_t CoarseNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Long enough for the coarse clock to have moved twice, so that every
// process that reads in the meantime has looked at the path.
std::chrono::nanoseconds EveryLook() {
    struct timespec tick {};
    ::clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
    const std::int64_t ticks = static_cast<std::int64_t>(tick.tv_sec) * 1000000000 + tick.tv_nsec;
    return std::chrono::nanoseconds(std::max<std::int64_t>(3 * ticks, 1000000));
}

// A file put at the path a moment ago (made, or moved there by another
// program) is only stamped once every process that may still map the one
// before has looked.
void WaitForEveryLookSince(const struct timespec& changed) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto since = std::chrono::seconds(now.tv_sec - changed.tv_sec) +
                       std::chrono::nanoseconds(now.tv_nsec - changed.tv_nsec);
    const std::chrono::nanoseconds wait = EveryLook() - since;
    if (wait.count() > 0) {
        std::this_thread::sleep_for(std::min(wait, EveryLook()));
    }
}

std::size_t SlotOf(std::int64_t key) {
    return 1 + static_cast<std::size_t>(static_cast<std::uint64_t>(key) % ChangeCounter::kStamps);
}

// The mappings of this process, for the SIGBUS handler: the file under one
// can be cut short by anyone, and touching a page past its end faults.
struct MappedCounter {
    std::atomic<char*> start{nullptr};
    std::atomic<bool> lost{false};
};
std::array<MappedCounter, 16> g_mapped;
struct sigaction g_previousBusAction {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    char* address = static_cast<char*>(info->si_addr);
    for (MappedCounter& mapped : g_mapped) {
        char* start = mapped.start.load();
        if (start != nullptr && address >= start && address < start + kMapSize) {
            // Zeros of our own in place of the lost pages: the access that
            // faulted is made again and reads them, and the owner, told by
            // the flag, drops what it trusted and maps the file afresh.
            void* zeros = ::mmap(start, kMapSize, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                mapped.lost.store(true);
                return;
            }
        }
    }
    // Not a counter's fault: the handler before ours takes it, or, when it
    // was the default one, the access faults again and ends the process.
    if ((g_previousBusAction.sa_flags & SA_SIGINFO) != 0 && g_previousBusAction.sa_sigaction != nullptr) {
        g_previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusAction.sa_handler != SIG_DFL && g_previousBusAction.sa_handler != SIG_IGN) {
        g_previousBusAction.sa_handler(signal);
        return;
    }
    ::sigaction(SIGBUS, &g_previousBusAction, nullptr);
}

void InstallBusHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

int TakeSlot(void* start) {
    for (std::size_t i = 0; i < g_mapped.size(); ++i) {
        char* expected = nullptr;
        if (g_mapped[i].start.compare_exchange_strong(expected, static_cast<char*>(start))) {
            g_mapped[i].lost.store(false);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// An unnamed file of the whole size holding number, to be linked into place.
vnr::FileDescriptor WholeFile(const std::filesystem::path& file, std::uint64_t number, std::string& named) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    vnr::FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    named.clear();
    if (!fd.IsOpen() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one beside it, linked and removed at once.
        named = (folder / ("." + file.filename().string() + ".new-XXXXXX")).string();
        fd = vnr::FileDescriptor(::mkstemp(named.data()));
        if (!fd.IsOpen()) {
            named.clear();
        }
    }
    if (!fd.IsOpen()) {
        return fd;
    }
    ::fchmod(fd.Get(), 0600);
    const bool written = ::ftruncate(fd.Get(), kMapSize) == 0 &&
                         (number == 0 || ::pwrite(fd.Get(), &number, sizeof number, 0) == sizeof number);
    if (!written) {
        if (!named.empty()) {
            ::unlink(named.c_str());
        }
        return vnr::FileDescriptor();
    }
    return fd;
}

// Links a whole new file at file, never over one that is there: a process
// that made one first wins, and the caller maps that.
bool PutWholeFile(const std::filesystem::path& file, std::uint64_t number) {
    std::string named;
    vnr::FileDescriptor fd = WholeFile(file, number, named);
    if (!fd.IsOpen()) {
        return false;
    }
    int linked = 0;
    if (named.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) {
            linked = ::linkat(fd.Get(), "", AT_FDCWD, file.c_str(), AT_EMPTY_PATH);
        }
    } else {
        linked = ::link(named.c_str(), file.c_str());
    }
    const int error = errno;
    if (!named.empty()) {
        ::unlink(named.c_str());
    }
    return linked == 0 || error == EEXIST;
}

// Replaces a short file with a whole one that keeps its number.
bool ReplaceShort(const std::filesystem::path& file, int fd, const struct stat& seen) {
    std::uint64_t number = 0;
    if (::pread(fd, &number, sizeof number, 0) != sizeof number || number == ChangeCounter::kRetired) {
        number = 0;
    }
    struct stat now {};
    // Only the file looked at goes; one another process has put there since stays.
    if (::lstat(file.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
        ::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    return PutWholeFile(file, number);
}

}  // namespace

ChangeCounter::~ChangeCounter() {
    Detach();
}

bool ChangeCounter::Attach(const std::filesystem::path& file, bool create, Settle settle) {
    Detach();
    InstallBusHandler();
    bool made = false;
    // Each round either maps the file or changes what is at the path; other
    // processes doing the same at once may take a round or two.
    for (int round = 0; round < 4; ++round) {
        // O_NONBLOCK: a FIFO in its place must not wait; it is refused below.
        vnr::FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.IsOpen()) {
            if (errno != ENOENT || !create || !PutWholeFile(file, 0)) {
                return false;
            }
            made = true;
            continue;
        }
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return false;
        }
        std::uint64_t number = 0;
        const bool retired =
            ::pread(fd.Get(), &number, sizeof number, 0) == sizeof number && number == kRetired;
        if (st.st_size < static_cast<off_t>(kMapSize) || retired) {
            if (!ReplaceShort(file, fd.Get(), st)) {
                return false;
            }
            made = true;
            continue;
        }
        // A file made here counts from now: its link time is only known to the coarse clock.
        struct timespec placed = st.st_ctim;
        if (made) {
            ::clock_gettime(CLOCK_REALTIME, &placed);
        }
        if (settle == Settle::Now) {
            WaitForEveryLookSince(placed);
        }
        void* map = ::mmap(nullptr, kMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
        if (map == MAP_FAILED) {
            return false;
        }
        m_slot = TakeSlot(map);
        m_words = static_cast<std::uint64_t*>(map);
        m_fd = std::move(fd);
        m_highest = Load();
        m_lookedAt = CoarseNow();
        m_settled = settle != Settle::BeforeStamping;
        m_placed = placed;
        return true;
    }
    errno = EAGAIN;
    return false;
}

void ChangeCounter::Retire() {
    if (m_words != nullptr) {
        std::atomic_ref<std::uint64_t>(m_words[0]).store(kRetired, std::memory_order_seq_cst);
    }
}

void ChangeCounter::Detach() {
    if (m_words != nullptr) {
        if (m_slot >= 0) {
            g_mapped[static_cast<std::size_t>(m_slot)].start.store(nullptr);
        }
        ::munmap(m_words, kMapSize);
        m_words = nullptr;
    }
    m_slot = -1;
    m_fd.Reset();
    m_highest = 0;
    m_lookedAt = -1;
    m_settled = false;
    m_placed = {};
}

bool ChangeCounter::Intact(Look look) {
    if (m_words == nullptr) {
        return false;
    }
    if (m_slot >= 0 && g_mapped[static_cast<std::size_t>(m_slot)].lost.load()) {
        return false;
    }
    const std::uint64_t now = Load();
    if (now == kRetired || now < m_highest) {
        return false;
    }
    m_highest = now;
    const std::int64_t tick = CoarseNow();
    if (look == Look::WhenDue && tick == m_lookedAt) {
        return true;
    }
    struct stat st {};
    if (::fstat(m_fd.Get(), &st) != 0 || st.st_nlink == 0 || st.st_size < static_cast<off_t>(kMapSize)) {
        return false;
    }
    m_lookedAt = tick;
    return true;
}

std::uint64_t ChangeCounter::Load() const {
    return std::atomic_ref<std::uint64_t>(m_words[0]).load(std::memory_order_seq_cst);
}

std::uint64_t ChangeCounter::Stamp(std::int64_t key) const {
    return std::atomic_ref<std::uint64_t>(m_words[SlotOf(key)]).load(std::memory_order_seq_cst);
}

std::uint64_t ChangeCounter::BeginWrite() {
    if (!m_settled) {
        // Mapped to read, before this process came to write: a process that
        // read the file before this one was put in its place may not have
        // looked at the path yet, and would keep what this write changes.
        WaitForEveryLookSince(m_placed);
        m_settled = true;
    }
    std::atomic_ref<std::uint64_t> word(m_words[0]);
    // A writer killed before its end leaves the number odd; stepping by two
    // keeps it odd but new. The exchange keeps a late EndWrite of the writer
    // before from making the number even under this one.
    std::uint64_t now = word.load(std::memory_order_seq_cst);
    std::uint64_t odd = 0;
    do {
        odd = now + ((now & 1) != 0 ? 2 : 1);
    } while (!word.compare_exchange_weak(now, odd, std::memory_order_seq_cst));
    return odd;
}

void ChangeCounter::StampKey(std::int64_t key, std::uint64_t begun) {
    std::atomic_ref<std::uint64_t> stamp(m_words[SlotOf(key)]);
    // Only the holder of the write lock stamps, and its number is the highest yet.
    stamp.store(begun, std::memory_order_seq_cst);
}

bool ChangeCounter::EndWrite(std::uint64_t begun) {
    std::atomic_ref<std::uint64_t> word(m_words[0]);
    return word.compare_exchange_strong(begun, begun + 1, std::memory_order_seq_cst);
}

bool ChangeCounter::Repair() {
    std::uint64_t now = Load();
    return (now & 1) != 0 && EndWrite(now);
}

}  // namespace vnr::registry
