// The change counter that every process using one registry.db shares.
//
// It lives in a small file beside the database, mapped into each process. A
// writer makes it odd once it holds the database's write lock and even again
// after its commit, so a reader that finds the same even number before and
// after loading keys knows that no write committed in between, and a reader
// that finds the number it loaded its cache at knows that nothing committed
// since. Reading it is one atomic load, with no system call.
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
    // Called with the database's write lock held, before and after the commit.
    void BeginWrite();
    void EndWrite();

private:
    std::uint64_t* m_word = nullptr;
};

}  // namespace vnr::registry
