// The contact store as callers bound by positions see it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/Utf.h"
#include "platform/pim/Com.h"
#include "platform/pim/ContactInterfaces.h"
#include "platform/pim/ContactStore.h"
#include "platform/pim/InfraredOutbox.h"
#include "platform/registry/Registry.h"
#include "tests/pim/TestFolder.h"
#include "tests/pim/VCardChecker.h"

namespace {

namespace fs = std::filesystem;
using vnr::pim::ContactProperty;
using vnr::pim::ContactRecord;
using vnr::pim::ContactStore;
using P = ContactProperty;

// Calls the method at a place in an object's method table, counting
// QueryInterface as 0, without going through the interface declarations.
template <class Result = HRESULT, class... Args>
Result CallAt(void* object, std::size_t position, Args... args) {
    using Slot = void (*)();
    // A COM object starts with a pointer to its table of methods, so the first word of the object
    // leads to the slots.
    Slot* table = *static_cast<Slot**>(object);
    // The object goes first, as the hidden this argument. The remaining parameter types are
    // deduced from what the caller passes and nothing checks them against the method, which is why
    // callers spell them out, as in HWND{nullptr} or int{olFolderContacts}.
    return reinterpret_cast<Result (*)(void*, Args...)>(table[position])(object, args...);
}

// Position 2 follows QueryInterface at 0 and AddRef at 1. The result is the number of references
// left, not an HRESULT.
ULONG ReleaseAt(void* object) {
    return CallAt<ULONG>(object, 2);
}

struct SetterPosition {
    std::size_t position;
    ContactProperty property;
};

// The positions are a binary contract: a method added or moved in the interface shifts the ones
// after it and breaks callers that use numbers. The gaps, such as 64, 80 and 101, are expected to
// answer E_NOTIMPL.
const SetterPosition kSetters[] = {
    {59, P::BusinessFaxNumber},
    {60, P::CompanyName},
    {61, P::Department},
    {62, P::Email1Address},
    {63, P::MobileTelephoneNumber},
    {65, P::PagerNumber},
    {66, P::BusinessTelephoneNumber},
    {67, P::JobTitle},
    {79, P::WebPage},
    {81, P::Title},
    {82, P::FirstName},
    {83, P::MiddleName},
    {84, P::LastName},
    {85, P::Suffix},
    {96, P::BusinessAddressStreet},
    {97, P::BusinessAddressCity},
    {98, P::BusinessAddressState},
    {99, P::BusinessAddressPostalCode},
    {100, P::BusinessAddressCountry},
    {102, P::Categories},
    {103, P::Body},
};
constexpr std::size_t kSave = 107;
// The highest position these tests call on a contact. It also ends the search for unnamed
// positions below.
constexpr std::size_t kDelete = 108;

class ContactStoreCom : public ::testing::Test {
protected:
    // Each test gets an empty device folder and the default outbox, and both must be set before
    // the application object is used. COM may already be initialised on this thread by an earlier
    // test and then answers S_FALSE, which SUCCEEDED accepts.
    void SetUp() override {
        vnr::registry::UseFolder(m_device.Path());
        vnr::pim::SetInfraredOutbox({});
        ::unsetenv("VELNORA_IR");
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }

    void* CreateApplication() {
        void* app = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &app),
                  S_OK);
        return app;
    }

    // Opens a store of its own on the device folder, so it sees what has reached the disk and not
    // what the COM objects hold in memory.
    std::vector<std::int64_t> StoredIds() {
        auto store = ContactStore::Open(m_device.Path());
        EXPECT_TRUE(store);
        return store ? store->ContactIds().value_or(std::vector<std::int64_t>{})
                     : std::vector<std::int64_t>{};
    }

    // The folder need not exist before the first send, which counts as an empty outbox. Directory
    // order is not defined, so callers look at an entry by index only after checking that there is
    // just one.
    std::vector<fs::path> Outbox() {
        std::vector<fs::path> files;
        if (fs::exists(m_device.Path() / "infrared")) {
            for (const auto& entry : fs::directory_iterator(m_device.Path() / "infrared")) {
                files.push_back(entry.path());
            }
        }
        return files;
    }

    vnr::test::TestFolder m_device;
};

// Walks from the application to a contact by numbers alone, gives each setter a text that names
// its position, and compares the stored record. Position 60, for example, must leave "text at 60"
// in CompanyName, so two swapped setters cannot go unnoticed.
TEST_F(ContactStoreCom, EachSetterSitsAtItsPosition) {
    void* app = CreateApplication();
    ASSERT_NE(app, nullptr);
    // 0 to 2 belong to IUnknown and 3 to 6 to IDispatch, so 7 is the first method of an
    // interface's own: Logon here, get_Items on a folder, Add on a collection.
    EXPECT_EQ(CallAt(app, 7, HWND{nullptr}), S_OK) << "Logon";
    void* contacts = nullptr;
    ASSERT_EQ(CallAt(app, 10, int{olFolderContacts}, &contacts), S_OK) << "GetDefaultFolder";
    void* items = nullptr;
    ASSERT_EQ(CallAt(contacts, 7, &items), S_OK) << "get_Items";
    void* contact = nullptr;
    ASSERT_EQ(CallAt(items, 7, &contact), S_OK) << "Add";
    ContactRecord expected;
    for (const SetterPosition& setter : kSetters) {
        const std::u16string text = u"text at " + vnr::Utf8ToUtf16(std::to_string(setter.position));
        EXPECT_EQ(CallAt(contact, setter.position, text.c_str()), S_OK) << setter.position;
        expected[setter.property] = text;
    }
    EXPECT_TRUE(StoredIds().empty()) << "nothing is stored before Save";
    EXPECT_EQ(CallAt(contact, kSave), S_OK);
    const std::vector<std::int64_t> ids = StoredIds();
    ASSERT_EQ(ids.size(), 1U);
    // Whole records are compared, so a text that landed in a property without a setter in the
    // table would fail too.
    EXPECT_EQ(ContactStore::Open(m_device.Path())->Load(ids[0]), expected);
    // Delete removes the stored contact but not the object, which still has to be released below.
    EXPECT_EQ(CallAt(contact, kDelete), S_OK);
    EXPECT_TRUE(StoredIds().empty());
    for (void* object : {contact, items, contacts, app}) {
        EXPECT_EQ(ReleaseAt(object), 0U);
    }
}

TEST_F(ContactStoreCom, EveryOtherPositionAnswersNotImplemented) {
    void* app = CreateApplication();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(CallAt(app, 7, HWND{nullptr}), S_OK);
    void* contacts = nullptr;
    void* infrared = nullptr;
    void* items = nullptr;
    void* contact = nullptr;
    ASSERT_EQ(CallAt(app, 10, int{olFolderContacts}, &contacts), S_OK);
    ASSERT_EQ(CallAt(app, 10, int{olFolderInfrared}, &infrared), S_OK);
    ASSERT_EQ(CallAt(contacts, 7, &items), S_OK);
    ASSERT_EQ(CallAt(items, 7, &contact), S_OK);

    std::set<std::size_t> contactNamed = {kSave, kDelete};
    for (const SetterPosition& setter : kSetters) {
        contactNamed.insert(setter.position);
    }
    std::vector<std::size_t> contactReserved;
    // Starts after the IUnknown methods and stops before Delete. Of the 105 positions from 3 to
    // 107, the 21 setters and Save drop out, which leaves 83 to try.
    for (std::size_t position = 3; position < kDelete; ++position) {
        if (contactNamed.count(position) == 0) {
            contactReserved.push_back(position);
        }
    }
    // Position 7 is missing from these lists because each of the objects has a working method
    // there, and 10 because it is GetDefaultFolder on the application.
    const struct {
        const char* name;
        void* object;
        std::vector<std::size_t> reserved;
    } objects[] = {
        {"application", app, {3, 4, 5, 6, 8, 9}},
        {"contacts folder", contacts, {3, 4, 5, 6, 8, 9}},
        {"infrared folder", infrared, {3, 4, 5, 6, 8, 9}},
        {"item collection", items, {3, 4, 5, 6}},
        {"contact", contact, contactReserved},
    };
    for (const auto& object : objects) {
        for (std::size_t position : object.reserved) {
            // Only the object is passed, whatever parameters the position might have, so the
            // answer must not depend on an argument.
            EXPECT_EQ(CallAt(object.object, position), E_NOTIMPL) << object.name << " at " << position;
        }
    }
    EXPECT_TRUE(StoredIds().empty()) << "no placeholder saved anything";
    for (void* object : {contact, items, infrared, contacts, app}) {
        EXPECT_EQ(ReleaseAt(object), 0U);
    }
}

// Takes over the caller's reference to the application and holds one each to both folders and the
// collection. The destructor expects each count to reach 0, so a test that keeps an extra
// reference to one of them fails there.
struct Session {
    IPOutlookApp* app = nullptr;
    IFolder* contacts = nullptr;
    IFolder* infrared = nullptr;
    IPOutlookItemCollection* items = nullptr;

    explicit Session(void* application) : app(static_cast<IPOutlookApp*>(application)) {
        // Logon has to come first: GetDefaultFolder fails without it.
        EXPECT_EQ(app->Logon(nullptr), S_OK);
        EXPECT_EQ(app->GetDefaultFolder(olFolderContacts, &contacts), S_OK);
        EXPECT_EQ(app->GetDefaultFolder(olFolderInfrared, &infrared), S_OK);
        EXPECT_EQ(contacts->get_Items(&items), S_OK);
    }
    // A copy would release the same four references a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        EXPECT_EQ(items->Release(), 0U);
        EXPECT_EQ(infrared->Release(), 0U);
        EXPECT_EQ(contacts->Release(), 0U);
        EXPECT_EQ(app->Release(), 0U);
    }
    // The contact is not yet in the store, and its one reference belongs to the caller, who must
    // release it. Add is declared to return an IDispatch, hence the cast of the out parameter.
    IContact* NewContact(const char16_t* last) {
        IContact* contact = nullptr;
        EXPECT_EQ(items->Add(reinterpret_cast<IDispatch**>(&contact)), S_OK);
        EXPECT_EQ(contact->put_LastName(last), S_OK);
        return contact;
    }
};

TEST_F(ContactStoreCom, ASentContactArrivesAsOneReadableCardAndTheFolderEmpties) {
    Session session(CreateApplication());
    IContact* contact = session.NewContact(u"M\u00FCller");
    contact->put_FirstName(u"Ann");
    // The semicolon separates components in a vCard, so this name tests the escaping: it must read
    // back as one organisation and not as two.
    contact->put_CompanyName(u"Acme; Sons");
    contact->put_BusinessTelephoneNumber(u"555 x1");
    contact->put_Email1Address(u"ann@example.com");
    contact->put_BusinessAddressCity(u"K\u00F6ln");
    ASSERT_EQ(contact->Save(), S_OK);
    // Needs the Save above; an unsaved contact is refused.
    EXPECT_EQ(session.infrared->AddItemToInfraredFolder(olContactItem, contact), S_OK);
    EXPECT_TRUE(Outbox().empty()) << "nothing goes out before SendToInfrared";
    EXPECT_EQ(session.infrared->SendToInfrared(), S_OK);
    const std::vector<fs::path> sent = Outbox();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].filename(), "Ann M\u00FCller.vcf");
    vnr::test::ExpectedCard expected;
    // A card's name puts the family name first, while the formatted name and the file name put the
    // given name first.
    expected.n = {"M\u00FCller", "Ann", "", "", ""};
    expected.fn = "Ann M\u00FCller";
    expected.org = std::vector<std::string>{"Acme; Sons"};
    expected.tel = {{"WORK VOICE", "555 x1"}};
    expected.email = "ann@example.com";
    // The seven parts of a vCard address are post office box, extended address, street, city,
    // region, postal code and country, so a city alone fills the fourth.
    expected.adr = std::vector<std::string>{"", "", "", "K\u00F6ln", "", "", ""};
    EXPECT_TRUE(vnr::test::VCardReadsAs(sent[0], expected));

    // Sending an empty folder still succeeds, and adds no second file.
    EXPECT_EQ(session.infrared->SendToInfrared(), S_OK);
    EXPECT_EQ(Outbox().size(), 1U) << "the infrared folder was emptied by the first send";
    EXPECT_EQ(StoredIds().size(), 1U) << "sending leaves the contact in the store";
    EXPECT_EQ(contact->Delete(), S_OK);
    EXPECT_TRUE(StoredIds().empty());
    EXPECT_EQ(contact->Release(), 0U);
}

TEST_F(ContactStoreCom, OnlySavedContactsOfTheStoreCanBeQueued) {
    Session session(CreateApplication());
    IContact* unsaved = session.NewContact(u"Lee");
    // The contact has no stored record yet, which gives E_FAIL. After the Save below, the same
    // object passes this check and the calls fail for other reasons.
    EXPECT_EQ(session.infrared->AddItemToInfraredFolder(olContactItem, unsaved), E_FAIL);
    EXPECT_EQ(session.infrared->AddItemToInfraredFolder(olContactItem, nullptr), E_POINTER);
    EXPECT_EQ(session.infrared->AddItemToInfraredFolder(olContactItem, session.items), E_INVALIDARG)
        << "not a contact";
    ASSERT_EQ(unsaved->Save(), S_OK);
    // The contact is valid by now, so only the item type can be the cause of the refusal.
    EXPECT_EQ(session.infrared->AddItemToInfraredFolder(olContactItem + 1, unsaved), E_INVALIDARG);
    EXPECT_EQ(session.contacts->AddItemToInfraredFolder(olContactItem, unsaved), E_FAIL)
        << "the wrong folder";
    EXPECT_EQ(session.contacts->SendToInfrared(), E_FAIL) << "the wrong folder";
    IPOutlookItemCollection* noItems = nullptr;
    EXPECT_EQ(session.infrared->get_Items(&noItems), E_NOTIMPL);
    EXPECT_EQ(noItems, nullptr);
    // Shows that none of the refused calls above left something in the queue.
    EXPECT_EQ(session.infrared->SendToInfrared(), S_OK);
    EXPECT_TRUE(Outbox().empty()) << "nothing was queued";
    unsaved->Delete();
    EXPECT_EQ(unsaved->Release(), 0U);
}

TEST_F(ContactStoreCom, ADeletedContactIsNoLongerSent) {
    Session session(CreateApplication());
    IContact* gone = session.NewContact(u"Gone");
    IContact* kept = session.NewContact(u"Kept");
    for (IContact* contact : {gone, kept}) {
        ASSERT_EQ(contact->Save(), S_OK);
        ASSERT_EQ(session.infrared->AddItemToInfraredFolder(olContactItem, contact), S_OK);
    }
    // Deleted after it was queued, so its place in the queue must go with it. The send then
    // succeeds with the one contact left instead of failing on the missing one.
    EXPECT_EQ(gone->Delete(), S_OK);
    EXPECT_EQ(session.infrared->SendToInfrared(), S_OK);
    const std::vector<fs::path> sent = Outbox();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].filename(), "Kept.vcf");
    kept->Delete();
    EXPECT_TRUE(StoredIds().empty());
    EXPECT_EQ(gone->Release(), 0U);
    EXPECT_EQ(kept->Release(), 0U);
}

TEST_F(ContactStoreCom, TheOutboxFollowsTheOption) {
    vnr::test::TestFolder other;
    // The test does not create "inbox" itself; the card has to arrive there all the same.
    vnr::pim::SetInfraredOutbox(other.Path() / "inbox");
    {
        Session session(CreateApplication());
        IContact* contact = session.NewContact(u"Lee");
        contact->Save();
        session.infrared->AddItemToInfraredFolder(olContactItem, contact);
        EXPECT_EQ(session.infrared->SendToInfrared(), S_OK);
        contact->Delete();
        contact->Release();
    }
    // Back to the default, so that the choice does not outlast this test.
    vnr::pim::SetInfraredOutbox({});
    EXPECT_TRUE(Outbox().empty());
    EXPECT_TRUE(fs::exists(other.Path() / "inbox" / "Lee.vcf"));
}

TEST_F(ContactStoreCom, FoldersNeedALogonAndAStoreThatOpens) {
    IPOutlookApp* app = static_cast<IPOutlookApp*>(CreateApplication());
    // A value that is not null, so the checks for nullptr prove that the failed calls cleared it.
    IFolder* folder = reinterpret_cast<IFolder*>(0xdeadbeef);
    EXPECT_EQ(app->GetDefaultFolder(olFolderContacts, &folder), E_FAIL) << "before Logon";
    EXPECT_EQ(folder, nullptr);
    { std::ofstream(m_device.Path() / "contacts.db") << "a file of another program, long enough to be one"; }
    // The file in the store's place is not a database, so the store cannot open and Logon reports
    // it. The folder is then refused just as before any Logon.
    EXPECT_EQ(app->Logon(nullptr), E_FAIL);
    EXPECT_EQ(app->GetDefaultFolder(olFolderContacts, &folder), E_FAIL);
    EXPECT_EQ(folder, nullptr);
    EXPECT_EQ(app->GetDefaultFolder(olFolderContacts, nullptr), E_POINTER);
    // The refused file must keep its contents: opening must neither replace it nor write into it.
    std::ifstream in(m_device.Path() / "contacts.db");
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "a file of another program, long enough to be one");
    EXPECT_EQ(app->Release(), 0U);
}

// Releases each parent as soon as its child exists. The counts reach 0 at each step, so a child
// adds no reference to its parent, yet the last contact can still save and delete: the store must
// stay open for as long as one of the objects needs it.
TEST_F(ContactStoreCom, AFolderStillWorksAfterTheApplicationIsReleased) {
    IPOutlookApp* app = static_cast<IPOutlookApp*>(CreateApplication());
    ASSERT_EQ(app->Logon(nullptr), S_OK);
    IFolder* contacts = nullptr;
    ASSERT_EQ(app->GetDefaultFolder(olFolderContacts, &contacts), S_OK);
    EXPECT_EQ(app->Release(), 0U);
    IPOutlookItemCollection* items = nullptr;
    ASSERT_EQ(contacts->get_Items(&items), S_OK);
    EXPECT_EQ(contacts->Release(), 0U);
    IContact* contact = nullptr;
    ASSERT_EQ(items->Add(reinterpret_cast<IDispatch**>(&contact)), S_OK);
    EXPECT_EQ(items->Release(), 0U);
    EXPECT_EQ(contact->Save(), S_OK);
    EXPECT_EQ(StoredIds().size(), 1U);
    EXPECT_EQ(contact->Delete(), S_OK);
    EXPECT_EQ(contact->Release(), 0U);
    EXPECT_TRUE(StoredIds().empty());
}

}  // namespace
