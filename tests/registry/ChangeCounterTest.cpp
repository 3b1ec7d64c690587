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

// An older build kept the counter alone in the file: it is grown to hold the
// stamps, keeps its number, and the new stamps start below every reader's mark.
TEST(CounterFile, OfAnOlderBuildIsGrownKeepingItsNumber) {
    std::filesystem::path folder = MakeScratchFolder();
    std::filesystem::path file = folder / "counter";
    {
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        std::uint64_t number = 42;
        ASSERT_EQ(1U, std::fwrite(&number, sizeof number, 1, out));
        std::fclose(out);
    }
    ChangeCounter counter;
    ASSERT_TRUE(counter.Attach(file, false));
    EXPECT_EQ(42U, counter.Load());
    EXPECT_EQ(0U, counter.Stamp(7));
    EXPECT_LT(counter.Stamp(7), ChangeCounter::CurrentBelow(counter.Load()));
    std::uint64_t begun = counter.BeginWrite();
    counter.StampKey(7, begun);
    EXPECT_TRUE(counter.EndWrite(begun));
    EXPECT_EQ(44U, counter.Load());
    EXPECT_EQ(43U, counter.Stamp(7));
    EXPECT_EQ(0U, counter.Stamp(8)) << "a stamp of one key moved another";
    counter.Detach();
    std::filesystem::remove_all(folder);
}

// A key's stamp rises above what a reader that noted the counter before the
// write keeps, and stays below what a reader that noted it after keeps.
TEST_F(Counter, AStampSeparatesReadersBeforeAndAfterTheWrite) {
    std::uint64_t before = ChangeCounter::CurrentBelow(m_second.Load());
    std::uint64_t begun = m_first.BeginWrite();
    std::uint64_t during = ChangeCounter::CurrentBelow(m_second.Load());
    m_first.StampKey(5, begun);
    EXPECT_TRUE(m_first.EndWrite(begun));
    std::uint64_t after = ChangeCounter::CurrentBelow(m_second.Load());
    EXPECT_GE(m_second.Stamp(5), before);
    EXPECT_GE(m_second.Stamp(5), during) << "a reader that loaded during the commit would keep it for good";
    EXPECT_LT(m_second.Stamp(5), after);
}

TEST_F(Counter, RepairEndsAnOddNumberAndLeavesAnEvenOneAlone) {
    std::uint64_t even = m_first.Load();
    EXPECT_FALSE(m_second.Repair());
    EXPECT_EQ(even, m_first.Load());
    std::uint64_t died = m_first.BeginWrite();
    EXPECT_TRUE(m_second.Repair());
    EXPECT_EQ(died + 1, m_first.Load());
    EXPECT_FALSE(m_first.EndWrite(died)) << "the dead writer's late end must not move it again";
}

}  // namespace
}  // namespace vnr::registry::test
