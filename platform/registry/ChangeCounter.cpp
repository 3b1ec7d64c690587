#include "platform/registry/ChangeCounter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace vnr::registry {

namespace {

constexpr std::size_t kMapSize = sizeof(std::uint64_t) * (1 + ChangeCounter::kStamps);

std::size_t SlotOf(std::int64_t key) {
    return 1 + static_cast<std::size_t>(static_cast<std::uint64_t>(key) % ChangeCounter::kStamps);
}

}  // namespace

ChangeCounter::~ChangeCounter() {
    Detach();
}

bool ChangeCounter::Attach(const std::filesystem::path& file, bool create) {
    Detach();
    // O_NONBLOCK: a FIFO in its place must not wait; it is refused below.
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0);
    int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Two processes may make or grow the file at once: growing it to its size
    // never clears a number another process has already written.
    bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 (st.st_size >= static_cast<off_t>(kMapSize) || ::ftruncate(fd, kMapSize) == 0);
    void* map = sized ? ::mmap(nullptr, kMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) {
        return false;
    }
    m_words = static_cast<std::uint64_t*>(map);
    return true;
}

void ChangeCounter::Detach() {
    if (m_words != nullptr) {
        ::munmap(m_words, kMapSize);
        m_words = nullptr;
    }
}

std::uint64_t ChangeCounter::Load() const {
    return std::atomic_ref<std::uint64_t>(m_words[0]).load(std::memory_order_seq_cst);
}

std::uint64_t ChangeCounter::Stamp(std::int64_t key) const {
    return std::atomic_ref<std::uint64_t>(m_words[SlotOf(key)]).load(std::memory_order_seq_cst);
}

std::uint64_t ChangeCounter::BeginWrite() {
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
