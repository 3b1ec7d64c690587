// The change counter and the change stamps of keys that every process using
// one registry.db shares.
//
// They live in a small file beside the database, mapped into each process.
// The counter only ever grows. A writer holding the database's write lock sets
// it to a new odd number just before its commit, stamps every key it changed
// with that number, commits, and sets the counter to the next even number
// unless the next writer has already moved it on. So the counter is odd
// whenever a commit may be under way, and a stamp is never lower than the
// number of the last commit that changed its key.
//
// A reader that is about to load a key from the database notes the counter
// first, and keeps what it loaded while the key's stamp stays below
// CurrentBelow(noted): a later commit that changes the key stamps it with a
// higher number before it commits. Keys share stamps by a hash of their id,
// so a write may also make a reader load an unchanged key again, but never
// lets it keep a changed one. Reading a stamp is one atomic load, with no
// system call.
//
// A writer killed between its steps leaves the counter odd. The keys it
// stamped then stay at the noted number, so they would be loaded afresh on
// every read; the next process that takes the write lock moves the counter on
// (Repair, or its own write), and reads are kept again.
//
// The file is not the program's alone: it can be removed, cut short or put
// back from a copy while processes use it. A file that is short is never
// mapped nor grown in place (a process mapping it would die of SIGBUS, and one
// that missed the cut would trust stamps that were lost): a whole new file
// takes its place, so that every process still mapping the old one finds it
// gone. A process that finds its file in doubt (removed, replaced, cut short,
// its counter lower than one it has seen) drops whatever it trusted on its
// word, and retires the file it maps (its counter set to kRetired), so that
// every other process mapping it drops theirs at its next look, with no
// system call. A file removed before any process noticed cannot be retired;
// each process looks at the path (one fstat) once per tick of the coarse
// clock, and a process that makes the file again waits a few ticks before
// its first commit, so that every process that may still trust the old one
// has looked by then; so does a writer that finds a file put there a moment
// ago, even when it mapped that file to read before it came to write.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <filesystem>

#include "platform/base/FileDescriptor.h"

namespace vnr::registry {

class ChangeCounter {
public:
    // Keys share this many stamps.
    static constexpr std::size_t kStamps = 16384;

    ChangeCounter() = default;
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;
    ~ChangeCounter();

    // Attributes
    bool IsAttached() const { return m_words != nullptr; }
    // Acquire load; never odd while no write is under way.
    std::uint64_t Load() const;
    // The stamp of a key: at least the number of the last commit that changed it.
    std::uint64_t Stamp(std::int64_t key) const;
    // What a reader loads after noting the counter is current while its key's stamp is below this.
    static std::uint64_t CurrentBelow(std::uint64_t noted) { return noted | 1; }
    // Whether the mapped file is still the whole file at its path, not
    // retired, with a counter no lower than this object has seen. Looks at the
    // path once per tick of the coarse clock (the cheap check of a reader), or
    // every time with now (a writer holding the lock, before it stamps).
    enum class Look { WhenDue, Now };
    bool Intact(Look look = Look::WhenDue);
    // The counter of a file that no process may trust any more.
    static constexpr std::uint64_t kRetired = ~std::uint64_t{0};

    // Operations
    // Maps the file. A missing file is made (mode 0600) only with create. A
    // short one (cut, or of an older build that kept the counter alone) is
    // replaced by a whole new file that keeps its number, and so is a retired
    // one. A file made here, or put at the path a moment ago by anyone, is
    // only stamped once every process that may still map the one before has
    // looked at the path: with Settle::Now (a writer about to stamp) Attach
    // waits for that, otherwise the first BeginWrite does. Settle::Never is
    // for a file made with the database, that no process has trusted yet.
    enum class Settle { BeforeStamping, Now, Never };
    bool Attach(const std::filesystem::path& file, bool create, Settle settle = Settle::BeforeStamping);
    // Marks the mapped file retired, for every process that maps it.
    void Retire();
    void Detach();
    // With the database's write lock held, before the commit; gives the odd
    // number it set. The first one into a file mapped unsettled may wait a few ticks.
    std::uint64_t BeginWrite();
    // With the write lock held, after BeginWrite and before the commit.
    void StampKey(std::int64_t key, std::uint64_t begun);
    // After the commit. True when no writer has begun since, so that the
    // number is now begun + 1 and means exactly this write's result.
    bool EndWrite(std::uint64_t begun);
    // With the write lock held and no write of this process under way: a
    // counter left odd is a writer that died between its steps (or one that has
    // committed and not yet said so); it is moved to the next even number.
    // True when it was odd.
    bool Repair();

private:
    std::uint64_t* m_words = nullptr;  // the counter, then the stamps
    FileDescriptor m_fd;               // the mapped file, to see whether it is still in place
    std::uint64_t m_highest = 0;       // the highest counter seen
    std::int64_t m_lookedAt = -1;      // the coarse clock's tick when the path was last looked at
    int m_slot = -1;                   // the mapping's place among those a SIGBUS is checked against
    bool m_settled = false;            // every process that may map the file before has looked since
    struct timespec m_placed {};       // when the mapped file was put at the path, at the latest
};

}  // namespace vnr::registry
