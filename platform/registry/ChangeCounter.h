// The change counter that every process using one registry.db shares.
//
// It lives in a small file beside the database, mapped into each process, and
// only ever grows. A writer sets it to a new odd number once it holds the
// database's write lock, before it changes anything, and to the next even
// number after its commit unless the next writer has already moved it on.
// So the number is odd whenever a write may be under way, and every commit
// leaves a number no reader has seen: a reader that finds the same even number
// before and after loading keys knows that it saw no write half done and that
// none committed in between, and a reader that finds the number it loaded its
// cache at knows that nothing committed since. Reading it is one atomic load,
// with no system call.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vnr::registry {

class ChangeCounter {
public:
    ChangeCounter() = default;
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;
    ~ChangeCounter();

    // Attributes
    bool IsAttached() const { return m_word != nullptr; }
    // Acquire load; never odd while no write is under way.
    std::uint64_t Load() const;

    // Operations
    // Maps the file; with create, makes it (mode 0600) when it is missing.
    bool Attach(const std::filesystem::path& file, bool create);
    void Detach();
    // With the database's write lock held, before anything is written; gives the odd number it set.
    std::uint64_t BeginWrite();
    // After the commit. True when no writer has begun since, so that the
    // number is now begun + 1 and means exactly this write's result.
    bool EndWrite(std::uint64_t begun);

private:
    std::uint64_t* m_word = nullptr;
};

}  // namespace vnr::registry
