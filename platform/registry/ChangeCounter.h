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
#pragma once

#include <cstdint>
#include <filesystem>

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

    // Operations
    // Maps the file; with create, makes it (mode 0600) when it is missing.
    // A file of an older build (the counter alone) is grown to hold the stamps.
    bool Attach(const std::filesystem::path& file, bool create);
    void Detach();
    // With the database's write lock held, before the commit; gives the odd number it set.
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
};

}  // namespace vnr::registry
