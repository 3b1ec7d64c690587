// The shared change counter: odd whenever a write may be under way, and
// never back at a number a reader has already seen.
#include "platform/registry/ChangeCounter.h"
#include "tests/registry/RegistryFixture.h"

namespace vnr::registry::test {
namespace {

class Counter : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = MakeScratchFolder();
        ASSERT_TRUE(m_first.Attach(m_folder / "counter", true));
        ASSERT_TRUE(m_second.Attach(m_folder / "counter", false));
    }
    void TearDown() override {
        m_first.Detach();
        m_second.Detach();
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
    ChangeCounter m_first;   // one process's mapping
    ChangeCounter m_second;  // another's, of the same file
};

TEST_F(Counter, ReadersDoNotMakeIt) {
    ChangeCounter reader;
    EXPECT_FALSE(reader.Attach(m_folder / "missing", false));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
}

TEST_F(Counter, AWriteShowsAsOddThenAsANewEvenNumber) {
    std::uint64_t start = m_second.Load();
    EXPECT_EQ(0U, start % 2);
    std::uint64_t begun = m_first.BeginWrite();
    EXPECT_EQ(1U, m_second.Load() % 2);
    EXPECT_TRUE(m_first.EndWrite(begun));
    EXPECT_EQ(begun + 1, m_second.Load());
    EXPECT_GT(m_second.Load(), start);
}

TEST_F(Counter, TheEndOfAWriteNeverEvensOutTheNextOne) {
    // The first writer has committed and let go of the lock; the second has
    // taken it and begun before the first gets to its end.
    std::uint64_t first = m_first.BeginWrite();
    std::uint64_t second = m_second.BeginWrite();
    EXPECT_EQ(1U, second % 2);
    EXPECT_GT(second, first);
    EXPECT_FALSE(m_first.EndWrite(first));
    EXPECT_EQ(second, m_first.Load()) << "a reader would take the second write for settled";
    EXPECT_TRUE(m_second.EndWrite(second));
    EXPECT_EQ(second + 1, m_first.Load());
}

TEST_F(Counter, AWriterThatDiedLeavesItOddUntilTheNextWrite) {
    std::uint64_t died = m_first.BeginWrite();
    EXPECT_EQ(died, m_second.Load());
    std::uint64_t next = m_second.BeginWrite();
    EXPECT_EQ(1U, next % 2);
    EXPECT_NE(died, next);
    EXPECT_TRUE(m_second.EndWrite(next));
    EXPECT_EQ(0U, m_first.Load() % 2);
}

}  // namespace
}  // namespace vnr::registry::test
