/*
 * Tests the contact store directly, without COM: what it keeps in contacts.db, how its infrared
 * queue behaves, and which files it refuses to open. Each test works in a folder of its own, opens
 * the store there, and compares whole records made by Sample, so a property that is lost or mixed
 * up shows. The last two tests put a foreign file in the database's place and compare its bytes
 * before and after the refused opening.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/pim/ContactStore.h"
#include "tests/pim/TestFolder.h"

namespace vnr::pim {
namespace {

namespace fs = std::filesystem;
using P = ContactProperty;

ContactRecord Sample(const std::u16string& last) {
    ContactRecord contact;
    for (std::size_t i = 0; i < kContactPropertyCount; ++i) {
        // The letter differs from property to property, "value a" for the first and "value b" for
        // the second, so swapped columns are noticed. The accented letter and the carriage return
        // test that text comes back unchanged.
        contact.values[i] = u"value " + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u" \u00E9\r";
    }
    contact[P::LastName] = last;
    return contact;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(ContactStore, ASavedContactIsThereForTheNextProcess) {
    test::TestFolder device;
    std::int64_t id = 0;
    {
        auto store = ContactStore::Open(device.Path());
        ASSERT_TRUE(store);
        // The id has to be carried out of this block, whose end closes the store, so that the
        // second one reads from disk.
        const auto inserted = store->Insert(Sample(u"Lee"));
        ASSERT_TRUE(inserted);
        id = *inserted;
    }
    auto store = ContactStore::Open(device.Path());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->ContactIds(), std::vector<std::int64_t>{id});
    EXPECT_EQ(store->Load(id), Sample(u"Lee")) << "every property, with its non-ASCII text and line break";
    struct stat info {};
    ASSERT_EQ(::stat((device.Path() / "contacts.db").c_str(), &info), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner alone,
    // as contacts are private data.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST(ContactStore, UpdateChangesOnlyThatContactAndNeverBringsOneBack) {
    test::TestFolder device;
    auto store = ContactStore::Open(device.Path());
    ASSERT_TRUE(store);
    const auto first = store->Insert(Sample(u"Lee"));
    const auto second = store->Insert(Sample(u"Kim"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(store->Update(*first, Sample(u"Park")));
    EXPECT_EQ(store->Load(*first), Sample(u"Park"));
    EXPECT_EQ(store->Load(*second), Sample(u"Kim"));
    ASSERT_TRUE(store->Remove(*first));
    // Updating a removed contact has to fail and not insert it anew; the id list below confirms
    // that only the second is there.
    EXPECT_FALSE(store->Update(*first, Sample(u"Again")));
    EXPECT_EQ(store->ContactIds(), std::vector<std::int64_t>{*second});
}

TEST(ContactStore, TheInfraredFolderQueuesSavedContactsOnceInOrder) {
    test::TestFolder device;
    auto store = ContactStore::Open(device.Path());
    ASSERT_TRUE(store);
    const auto first = store->Insert(Sample(u"Lee"));
    const auto second = store->Insert(Sample(u"Kim"));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(store->QueueForInfrared(*second + 100)) << "a contact the store does not hold";
    EXPECT_TRUE(store->QueueForInfrared(*second));
    EXPECT_TRUE(store->QueueForInfrared(*first));
    // Queuing a contact again succeeds but changes nothing: it keeps its first place, so the queue
    // reads Kim, Lee and has two entries, not three.
    EXPECT_TRUE(store->QueueForInfrared(*second));
    auto queue = store->InfraredQueue();
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->size(), 2U);
    EXPECT_EQ((*queue)[0].id, *second);
    EXPECT_EQ((*queue)[0].contact, Sample(u"Kim"));
    EXPECT_EQ((*queue)[1].id, *first);

    // Removing the contact takes its queue entry along, so the queue never points at a contact
    // that is gone.
    EXPECT_TRUE(store->Remove(*second));
    queue = store->InfraredQueue();
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->size(), 1U) << "a removed contact leaves the infrared folder too";
    EXPECT_EQ((*queue)[0].id, *first);
    // An entry is taken out by its own seq, not by the contact's id.
    EXPECT_TRUE(store->Dequeue((*queue)[0].seq));
    EXPECT_EQ(store->InfraredQueue()->size(), 0U);
    EXPECT_EQ(store->ContactIds(), std::vector<std::int64_t>{*first})
        << "sending does not remove the contact";
}

TEST(ContactStore, AForeignFileIsRefusedUntouched) {
    test::TestFolder device;
    const fs::path file = device.Path() / "contacts.db";
    { std::ofstream(file, std::ios::binary) << "not a database, just some text that is long enough"; }
    const std::string before = Bytes(file);
    std::string error;
    EXPECT_FALSE(ContactStore::Open(device.Path(), &error));
    // The message has to name the file, so that a user can tell which one is in the way.
    EXPECT_NE(error.find("contacts.db"), std::string::npos) << error;
    EXPECT_EQ(Bytes(file), before);
}

TEST(ContactStore, AnotherProgramsDatabaseIsRefusedUntouched) {
    test::TestFolder device;
    const fs::path file = device.Path() / "contacts.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // This file is a valid SQLite database, so being readable as one is not enough: the store must
    // tell from the contents that it belongs to another program.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Closed before the bytes are read, so that the comparison starts from the finished file and
    // no other connection is open.
    sqlite3_close(db);
    const std::string before = Bytes(file);
    EXPECT_FALSE(ContactStore::Open(device.Path()));
    EXPECT_EQ(Bytes(file), before);
}

}  // namespace
}  // namespace vnr::pim
