// The shared change counter: odd whenever a write may be under way, and
// never back at a number a reader has already seen.
#include <sys/stat.h>

#include <cctype>
#include <string>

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

// What another program can do to the file while processes map it. After
// each, the mapping that was there says it can no longer be trusted (a
// reader's look finds it at the next tick of the coarse clock; a writer's at
// once), reads of it do not fault, and mapping the path again gives a whole
// file.
struct Disturbance {
    const char* what;
    void (*disturb)(const std::filesystem::path& file);
};

void CutShort(const std::filesystem::path& file) {
    std::filesystem::resize_file(file, 0);
}
void CutToTheCounter(const std::filesystem::path& file) {
    std::filesystem::resize_file(file, sizeof(std::uint64_t));
}
void Remove(const std::filesystem::path& file) {
    std::filesystem::remove(file);
}
// Put back from a copy taken before the writes, in place: the same file, its counter lower.
void Rewind(const std::filesystem::path& file) {
    FILE* out = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(nullptr, out);
    std::uint64_t number = 0;
    ASSERT_EQ(1U, std::fwrite(&number, sizeof number, 1, out));
    std::fclose(out);
}
void PutAnotherInPlace(const std::filesystem::path& file) {
    std::filesystem::path other = file.string() + ".other";
    std::filesystem::copy_file(file, other);
    std::filesystem::rename(other, file);
}

class Disturbed : public Counter, public ::testing::WithParamInterface<Disturbance> {};

TEST_P(Disturbed, TheMappingIsInDoubtAndReadsDoNotFault) {
    const std::filesystem::path file = m_folder / "counter";
    for (int i = 0; i < 2; ++i) {
        std::uint64_t begun = m_first.BeginWrite();
        m_first.StampKey(9, begun);
        m_first.EndWrite(begun);
    }
    ASSERT_TRUE(m_second.Intact(ChangeCounter::Look::Now));
    GetParam().disturb(file);
    EXPECT_FALSE(m_second.Intact(ChangeCounter::Look::Now)) << GetParam().what;
    // A process that reads on, or writes before it looks, must not die of it.
    constexpr std::int64_t kFar = ChangeCounter::kStamps - 1;  // a stamp on the last page
    (void)m_second.Load();
    (void)m_second.Stamp(kFar);
    std::uint64_t begun = m_second.BeginWrite();
    m_second.StampKey(kFar, begun);
    m_second.EndWrite(begun);
    EXPECT_FALSE(m_second.Intact(ChangeCounter::Look::Now))
        << GetParam().what << ": the doubt stays until the file is mapped again";

    ChangeCounter again;
    ASSERT_TRUE(again.Attach(file, true)) << GetParam().what;
    EXPECT_TRUE(again.Intact(ChangeCounter::Look::Now));
    EXPECT_GE(std::filesystem::file_size(file), sizeof(std::uint64_t) * (1 + ChangeCounter::kStamps));
    ASSERT_TRUE(m_second.Attach(file, false));
    EXPECT_TRUE(m_second.Intact(ChangeCounter::Look::Now));
    begun = again.BeginWrite();
    again.StampKey(9, begun);
    again.EndWrite(begun);
    EXPECT_EQ(begun, m_second.Stamp(9)) << "both map the same file again";
}

INSTANTIATE_TEST_SUITE_P(ByOthers, Disturbed,
                         ::testing::Values(Disturbance{"cut to nothing", CutShort},
                                           Disturbance{"cut to the counter alone", CutToTheCounter},
                                           Disturbance{"removed", Remove}, Disturbance{"rewound", Rewind},
                                           Disturbance{"another file put in its place", PutAnotherInPlace}),
                         [](const ::testing::TestParamInfo<Disturbance>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// A short file is never grown in place, where a mapping that missed the cut
// would trust stamps that were lost: a new file takes its place.
TEST_F(Counter, AShortFileIsReplacedNotGrown) {
    const std::filesystem::path file = m_folder / "counter";
    CutShort(file);
    struct stat before {};
    ASSERT_EQ(0, ::stat(file.c_str(), &before));
    ChangeCounter reader;
    ASSERT_TRUE(reader.Attach(file, false));
    struct stat after {};
    ASSERT_EQ(0, ::stat(file.c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_FALSE(m_first.Intact(ChangeCounter::Look::Now));
    EXPECT_FALSE(m_second.Intact(ChangeCounter::Look::Now));
    EXPECT_TRUE(reader.Intact(ChangeCounter::Look::Now));
}

// A file put in place of the one a reader maps, then mapped by a process to
// read before it comes to write: its first write waits until the reader's
// next cheap look finds its file gone, so that the reader cannot keep a key
// that write changes.
TEST_F(Counter, AFileMappedToReadIsStampedOnlyOnceEveryReaderHasLooked) {
    const std::filesystem::path file = m_folder / "counter";
    const std::filesystem::path older = m_folder / "older";
    std::filesystem::copy_file(file, older);
    ASSERT_TRUE(m_second.Intact(ChangeCounter::Look::Now));
    std::filesystem::rename(older, file);
    ChangeCounter writer;
    ASSERT_TRUE(writer.Attach(file, false));
    std::uint64_t begun = writer.BeginWrite();
    writer.StampKey(9, begun);
    writer.EndWrite(begun);
    EXPECT_FALSE(m_second.Intact()) << "the reader still trusts the file the write did not stamp";
}

// Found in doubt by one process, the file is retired for every other that
// maps it: they drop what they trust at their next look, with no system call.
TEST_F(Counter, ARetiredFileIsInDoubtEverywhereAndReplacedWhenMappedAgain) {
    const std::filesystem::path file = m_folder / "counter";
    ASSERT_TRUE(m_second.Intact());
    m_first.Retire();
    EXPECT_FALSE(m_second.Intact());
    struct stat before {};
    ASSERT_EQ(0, ::stat(file.c_str(), &before));
    ChangeCounter again;
    ASSERT_TRUE(again.Attach(file, false));
    EXPECT_TRUE(again.Intact());
    EXPECT_NE(again.Load(), ChangeCounter::kRetired);
    struct stat after {};
    ASSERT_EQ(0, ::stat(file.c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino);
}

}  // namespace
}  // namespace vnr::registry::test
