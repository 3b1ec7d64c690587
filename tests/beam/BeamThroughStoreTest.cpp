// The beamer through the platform's own contact store: what arrives in the
// outbox, read back by an independent parser, and what stays in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "beam/CCardBeamer.h"
#include "platform/pim/ContactStore.h"
#include "platform/pim/InfraredOutbox.h"
#include "tests/beam/BeamCard.h"
#include "tests/beam/FullCard.h"
#include "tests/pim/TestFolder.h"
#include "tests/pim/VCardChecker.h"

namespace beamtest {
namespace {

namespace fs = std::filesystem;

// Beams through the real store in a temporary device folder. SetUp stores one contact and notes
// the ids, each test beams and reads the outbox, and ExpectStoreAsBefore then compares the ids
// with those noted.
class BeamThroughStore : public ::testing::Test {
protected:
    void SetUp() override {
        vnr::registry::UseFolder(m_device.Path());
        // Clears an outbox set earlier in this process, as the next line does for the environment
        // variable. With either left in place the card could go elsewhere, and Outbox looks only
        // in the device's "infrared" folder.
        vnr::pim::SetInfraredOutbox({});
        ::unsetenv("VELNORA_IR");
        // A contact of the owner's own, which no beam may touch.
        auto store = vnr::pim::ContactStore::Open(m_device.Path());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its baseline.
        ASSERT_TRUE(store);
        vnr::pim::ContactRecord own;
        own[vnr::pim::ContactProperty::LastName] = u"Own";
        ASSERT_TRUE(store->Insert(own));
        // Read after the insert, so the owner's contact is part of the baseline.
        m_before = *store->ContactIds();
    }

    // Each call uses a new thread, so a second Beam here starts with COM uninitialised again,
    // unlike the repeated beam of the recording tests.
    void Beam(const CString& strCardKey) {
        OnFreshThread([&] {
            CCardBeamer beamer;
            beamer.m_strCardKey = strCardKey;
            beamer.Beam();
        });
    }

    std::vector<fs::path> Outbox() const {
        std::vector<fs::path> files;
        if (fs::exists(m_device.Path() / "infrared")) {
            for (const auto& entry : fs::directory_iterator(m_device.Path() / "infrared")) {
                files.push_back(entry.path());
            }
        }
        // Directory iteration has no defined order, and the tests address the files by index.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Opens the store anew, so it sees what was really kept. Ids are compared as a whole list: a
    // leftover temporary contact and a lost owner's contact both fail.
    void ExpectStoreAsBefore() {
        auto store = vnr::pim::ContactStore::Open(m_device.Path());
        ASSERT_TRUE(store);
        EXPECT_EQ(*store->ContactIds(), m_before)
            << "the temporary contact is gone, the owner's own is there";
        EXPECT_TRUE(store->InfraredQueue()->empty());
    }

    // Binary mode keeps the line ends as they are, so two files are compared byte for byte.
    static std::string Contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    vnr::test::TestFolder m_device;
    std::vector<std::int64_t> m_before;
};

TEST_F(BeamThroughStore, AFullCardArrivesWhole) {
    WriteCard(u"Software\\VNR\\J\u00FCrgen", FullCard());
    Beam(u"Software\\VNR\\J\u00FCrgen");
    const std::vector<fs::path> sent = Outbox();
    ASSERT_EQ(sent.size(), 1U);
    // The name is the card's display name plus ".vcf". The suffix "Jr." brings its own dot, hence
    // the two in a row, and the semicolon stays in the file name.
    EXPECT_EQ(sent[0].filename(), "Dr. J\u00FCrgen K. M\u00FCller; Sohn Jr..vcf");
    EXPECT_TRUE(vnr::test::VCardReadsAs(sent[0], FullCardAsRead()));
    ExpectStoreAsBefore();
}

TEST_F(BeamThroughStore, AnEmptyCardArrivesWithItsSeparators) {
    std::vector<std::pair<const char16_t*, CString>> blanks;
    for (const char16_t* name : ValueNames()) {
        blanks.emplace_back(name, CString());
    }
    WriteCard(u"Software\\VNR\\Blank", blanks);
    Beam(u"Software\\VNR\\Blank");
    const std::vector<fs::path> sent = Outbox();
    ASSERT_EQ(sent.size(), 1U);
    // Without any name part there is no display name to use, so the file gets this fixed name.
    EXPECT_EQ(sent[0].filename(), "contact.vcf");
    vnr::test::ExpectedCard card;
    card.n = {"", "", "", "", ""};
    card.fn = "";
    card.tel = {{"WORK VOICE", " x"}, {"WORK FAX", " x"}};
    // The third of the seven address parts is the street. The beamer joins the two street lines
    // with "\r", which reads back as "\r\n"; the note below behaves the same way.
    card.adr = std::vector<std::string>{"", "", "\r\n", "", "", "", ""};
    card.note = "\"\"\r\n";
    card.categories = std::vector<std::string>{"Velnora"};
    EXPECT_TRUE(vnr::test::VCardReadsAs(sent[0], card));
    ExpectStoreAsBefore();
}

TEST_F(BeamThroughStore, ASecondBeamSendsTheSameCardAgainBesideTheFirst) {
    WriteCard(u"Software\\VNR\\J\u00FCrgen", FullCard());
    Beam(u"Software\\VNR\\J\u00FCrgen");
    Beam(u"Software\\VNR\\J\u00FCrgen");
    const std::vector<fs::path> sent = Outbox();
    ASSERT_EQ(sent.size(), 2U);
    // The second file gets "-2" before its extension. It sorts first because '-' (0x2D) comes
    // before '.' (0x2E).
    EXPECT_EQ(sent[0].filename(), "Dr. J\u00FCrgen K. M\u00FCller; Sohn Jr.-2.vcf");
    EXPECT_EQ(sent[1].filename(), "Dr. J\u00FCrgen K. M\u00FCller; Sohn Jr..vcf");
    // Requires that nothing in the file varies from beam to beam, such as a time or a running
    // number.
    EXPECT_EQ(Contents(sent[0]), Contents(sent[1]));
    EXPECT_TRUE(vnr::test::VCardReadsAs(sent[0], FullCardAsRead()));
    ExpectStoreAsBefore();
}

// The subkey "Other" holds a different name, so reading the wrong key would show in both the file
// name and the card.
TEST_F(BeamThroughStore, TheDefaultCardIsBeamedFromTheCardRoot) {
    WriteCard(u"Software\\VNR", {{u"FName", u"Ann"}, {u"LName", u"Lee"}, {u"Company", u"Acme"}});
    WriteCard(u"Software\\VNR\\Other", {{u"FName", u"Not"}, {u"LName", u"Me"}});
    Beam(u"Software\\VNR");
    const std::vector<fs::path> sent = Outbox();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].filename(), "Ann Lee.vcf");
    vnr::test::ExpectedCard card;
    card.n = {"Lee", "Ann", "", "", ""};
    // The empty title, middle name and suffix add no extra spaces. The values never written come
    // out as on the empty card, separators included.
    card.fn = "Ann Lee";
    card.org = std::vector<std::string>{"Acme"};
    card.tel = {{"WORK VOICE", " x"}, {"WORK FAX", " x"}};
    card.adr = std::vector<std::string>{"", "", "\r\n", "", "", "", ""};
    card.note = "\"\"\r\n";
    card.categories = std::vector<std::string>{"Velnora"};
    EXPECT_TRUE(vnr::test::VCardReadsAs(sent[0], card));
    ExpectStoreAsBefore();
}

// The database that SetUp made is replaced by a text file. The beam must then send nothing and
// leave that file's bytes as they were. ExpectStoreAsBefore is not used here, since it needs a
// store that opens.
TEST_F(BeamThroughStore, AStoreThatCannotOpenLeavesNoTrace) {
    fs::remove(m_device.Path() / "contacts.db");
    { std::ofstream(m_device.Path() / "contacts.db") << "a file of another program, long enough to be one"; }
    WriteCard(u"Software\\VNR\\Ann", {{u"FName", u"Ann"}});
    Beam(u"Software\\VNR\\Ann");
    EXPECT_TRUE(Outbox().empty());
    EXPECT_EQ(Contents(m_device.Path() / "contacts.db"), "a file of another program, long enough to be one");
}

}  // namespace
}  // namespace beamtest
