// The beamer against a recording stand-in of the contact store: the calls,
// their order and arguments, and the clean-up after every failure.
#include <gtest/gtest.h>

#include "beam/CCardBeamer.h"
#include "platform/base/Utf.h"
#include "tests/beam/BeamCard.h"
#include "tests/beam/RecordingStore.h"
#include "tests/pim/TestFolder.h"

namespace beamtest {
namespace {

const CString kCardKey = u"Software\\VNR\\Ann";

// Each value holds its own name, so that the record shows which went where.
std::vector<std::pair<const char16_t*, CString>> NamedValues() {
    // The value "Title", for example, holds "Title-v", so a text set at a wrong position is
    // recognisable by its wording.
    std::vector<std::pair<const char16_t*, CString>> values;
    for (const char16_t* name : ValueNames()) {
        values.emplace_back(name, CString(name) + u"-v");
    }
    return values;
}

// One expected setter call: the slot of the contact's method table, and the text in UTF-8, as the
// record keeps it.
struct Setter {
    std::size_t position;
    std::string text;
};

// The setters in the order of setting, with the texts NamedValues gives.
const std::vector<Setter> kNamedSetters = {
    {81, "Title-v"},
    {82, "FName-v"},
    {83, "MName-v"},
    {84, "LName-v"},
    {85, "Suffix-v"},
    {67, "Position-v"},
    {61, "Department-v"},
    {60, "Company-v"},
    {66, "Telephone-v xTelephoneExt-v"},
    {59, "Fax-v xFaxExt-v"},
    {63, "Mobile-v"},
    {65, "Pager-v"},
    {96, "StreetAddr1-v\rStreetAddr2-v"},
    {97, "City-v"},
    {98, "State-v"},
    {99, "Zip-v"},
    {100, "Country-v"},
    {62, "Email-v"},
    {79, "Website-v"},
    {103, "\"Slogans-v\"\rCertifications-v"},
    {102, "Velnora"},
};

// An empty card: the composed properties are their separators alone.
const std::vector<Setter> kEmptySetters = {
    {81, ""}, {82, ""},   {83, ""},   {84, ""}, {85, ""}, {67, ""},        {61, ""},
    {60, ""}, {66, " x"}, {59, " x"}, {63, ""}, {65, ""}, {96, "\r"},      {97, ""},
    {98, ""}, {99, ""},   {100, ""},  {62, ""}, {79, ""}, {103, "\"\"\r"}, {102, "Velnora"},
};

// The calls of a beam that nothing stops, before the clean-up.
std::vector<Call> Sequence(const std::vector<Setter>& setters) {
    // Five calls obtain the objects, then come the 21 setters. Save is call 27, the request for
    // folder 102 is call 28, queueing is 29 and sending is 30. The counts in the failure cases
    // below index into this list, so a step added or moved here shifts them.
    std::vector<Call> calls = {
        {"COM", 0, "create IPOutlookApp"},
        {"app", 7, "no owner"},
        {"app", 10, "10"},
        {"contacts", 7, ""},
        {"items", 7, ""},
    };
    for (const Setter& setter : setters) {
        calls.push_back({"contact", setter.position, setter.text});
    }
    calls.push_back({"contact", 107, ""});
    calls.push_back({"app", 10, "102"});
    calls.push_back({"infrared", 10, "2, contact"});
    calls.push_back({"infrared", 11, ""});
    return calls;
}

// Position 108 deletes the contact and must precede the contact's own release at position 2,
// because it is a call on that object. The application object goes last.
const std::vector<Call> kFullCleanUp = {
    {"infrared", 2, ""}, {"contact", 108, ""}, {"contact", 2, ""},
    {"contacts", 2, ""}, {"items", 2, ""},     {"app", 2, ""},
};

class BeamRecording : public ::testing::Test {
protected:
    // Keeps the cards of a test in its own temporary folder.
    void SetUp() override { vnr::registry::UseFolder(m_device.Path()); }

    // Beams on a fresh thread and checks that COM stays initialised in the
    // multithreaded model afterwards.
    void Beam(const CString& strCardKey, int nTimes = 1) {
        // The thread is joined before this returns, so capturing by reference is sound and the
        // calls are complete when the test compares them.
        OnFreshThread([&] {
            for (int i = 0; i < nTimes; ++i) {
                CCardBeamer beamer;
                beamer.m_strCardKey = strCardKey;
                beamer.Beam();
            }
            // Must run on the thread that beamed, since the COM model belongs to the thread.
            // Asking for the other model gives RPC_E_CHANGED_MODE only while the multithreaded one
            // is still in force; after an uninitialise the call would succeed.
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE)
                << "COM was initialised in the multithreaded model and never uninitialised";
        });
    }

    // An object is handed out with one reference, so a single release brings it to 0. A leak shows
    // as 0 releases with 1 reference left, a double release as 2 releases and -1.
    static void ExpectEverythingReleasedOnce(const RecordingStore& store) {
        for (const FakeObject& object : store.objects) {
            EXPECT_EQ(object.releases, 1) << object.name;
            EXPECT_EQ(object.references, 0) << object.name;
            EXPECT_EQ(object.addRefs, 0) << object.name;
        }
    }

    vnr::test::TestFolder m_device;
};

TEST_F(BeamRecording, ABeamMakesEveryCallInOrderAndCleansUp) {
    WriteCard(kCardKey, NamedValues());
    RecordingStore store(Failure::None, FailureForm::Error);
    Beam(kCardKey);
    std::vector<Call> expected = Sequence(kNamedSetters);
    expected.insert(expected.end(), kFullCleanUp.begin(), kFullCleanUp.end());
    EXPECT_EQ(store.calls, expected);
    ExpectEverythingReleasedOnce(store);
    // The application, the contacts folder, its items, the contact and the infrared folder.
    EXPECT_EQ(store.objects.size(), 5U);
    // Save put "contact" into the folder and Delete took it out again, which leaves what was there
    // at the start.
    EXPECT_EQ(store.folder, std::vector<std::string>{"existing contact"});
    ASSERT_EQ(store.sent.size(), 1U) << "the contact was queued when the infrared folder was sent";
    std::map<std::size_t, std::u16string> texts;
    for (const Setter& setter : kNamedSetters) {
        // The record holds UTF-8 while the contact's properties are UTF-16, hence the conversion.
        // The map is keyed by position, so this compares the texts and not their order, which the
        // calls have already shown.
        texts[setter.position] = vnr::Utf8ToUtf16(setter.text);
    }
    EXPECT_EQ(store.sent[0], texts);
}

struct FailureCase {
    const char* behaviour;
    Failure failure;
    // With no items, for example, 4 calls come first: create, logon, contacts folder, and the
    // request for the items, which is itself recorded before it fails.
    std::size_t callsBeforeCleanUp;  // of the sequence of a beam that nothing stops
    std::vector<Call> cleanUp;
};

// The beam has to check both the result and the pointer: each step fails once with E_FAIL and once
// with S_OK and a null pointer, and both must end in the same clean-up. Only objects obtained
// before the failure may appear in it, and the contact is deleted only if it was created.
TEST_F(BeamRecording, AFailedStepEndsTheBeamAndTheCleanUpReleasesWhatWasHeld) {
    const FailureCase cases[] = {
        {"no store class", Failure::NoClass, 0, {}},
        {"no contacts folder", Failure::NoContactsFolder, 3, {{"app", 2, ""}}},
        {"no items", Failure::NoItems, 4, {{"contacts", 2, ""}, {"app", 2, ""}}},
        {"no new contact", Failure::NoContact, 5, {{"contacts", 2, ""}, {"items", 2, ""}, {"app", 2, ""}}},
        {"no infrared folder: the saved contact is still deleted",
         Failure::NoInfraredFolder,
         28,
         {{"contact", 108, ""}, {"contact", 2, ""}, {"contacts", 2, ""}, {"items", 2, ""}, {"app", 2, ""}}},
    };
    WriteCard(kCardKey, NamedValues());
    const std::vector<Call> sequence = Sequence(kNamedSetters);
    for (const FailureCase& c : cases) {
        for (FailureForm form : {FailureForm::Error, FailureForm::NoPointer}) {
            SCOPED_TRACE(std::string(c.behaviour) +
                         (form == FailureForm::Error ? ", with an error" : ", no pointer"));
            RecordingStore store(c.failure, form);
            Beam(kCardKey);
            // The undisturbed sequence cut off after the failing call; the case's clean-up is
            // appended to it.
            std::vector<Call> expected(sequence.begin(),
                                       sequence.begin() + static_cast<std::ptrdiff_t>(c.callsBeforeCleanUp));
            // With an error there is no factory to record anything, so no call is expected. The
            // factory that returns no object does record its one call, which replaces the empty
            // list.
            if (c.failure == Failure::NoClass && form == FailureForm::NoPointer) {
                expected = {{"COM", 0, "create, no object"}};
            }
            expected.insert(expected.end(), c.cleanUp.begin(), c.cleanUp.end());
            EXPECT_EQ(store.calls, expected);
            // In the last case the contact had been saved by then, so this holds only because the
            // clean-up deletes it.
            EXPECT_EQ(store.folder, std::vector<std::string>{"existing contact"})
                << "the contacts folder holds what it held before";
            EXPECT_TRUE(store.sent.empty());
            ExpectEverythingReleasedOnce(store);
        }
    }
}

TEST_F(BeamRecording, TheResultsThatTheBeamIgnoresChangeNothingOfTheSequence) {
    WriteCard(kCardKey, NamedValues());
    RecordingStore store(Failure::IgnoredResults, FailureForm::Error);
    Beam(kCardKey);
    std::vector<Call> expected = Sequence(kNamedSetters);
    expected.insert(expected.end(), kFullCleanUp.begin(), kFullCleanUp.end());
    EXPECT_EQ(store.calls, expected);
    ExpectEverythingReleasedOnce(store);
    // Save had no effect, so the failed Delete leaves nothing behind either.
    EXPECT_EQ(store.folder, std::vector<std::string>{"existing contact"});
}

// With bWriteBlanks set, the 24 values exist and are empty; otherwise the test writes no value
// under the key.
struct EmptyCardCase {
    const char* behaviour;
    CString strCardKey;
    bool bWriteBlanks;
};

// A blank value, a missing value and a missing key must all give the same calls. The separators
// are added regardless of the parts: an empty telephone and extension make " x", and two empty
// street lines make "\r".
TEST_F(BeamRecording, AnEmptyCardIsBeamedWithItsSeparatorsAlone) {
    const EmptyCardCase cases[] = {
        {"a card of blank values", u"Software\\VNR\\Blank", true},
        {"a card without values", u"Software\\VNR\\Bare", false},
        {"a card key that does not exist", u"Software\\VNR\\Nobody", false},
    };
    // Creates the key with nothing in it. The "Nobody" key is never created, which is what sets
    // the third case apart from the second.
    WriteCard(u"Software\\VNR\\Bare", {});
    for (const EmptyCardCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        if (c.bWriteBlanks) {
            std::vector<std::pair<const char16_t*, CString>> blanks;
            for (const char16_t* name : ValueNames()) {
                blanks.emplace_back(name, CString());
            }
            WriteCard(c.strCardKey, blanks);
        }
        RecordingStore store(Failure::None, FailureForm::Error);
        Beam(c.strCardKey);
        std::vector<Call> expected = Sequence(kEmptySetters);
        expected.insert(expected.end(), kFullCleanUp.begin(), kFullCleanUp.end());
        EXPECT_EQ(store.calls, expected);
        ExpectEverythingReleasedOnce(store);
    }
}

// The root is given with and without the trailing backslash, and both must read the values of the
// root itself. The Title of the "Other" subkey would show up at position 81 if a subkey were read
// instead.
TEST_F(BeamRecording, TheDefaultCardIsReadFromTheCardRoot) {
    WriteCard(u"Software\\VNR", NamedValues());
    WriteCard(u"Software\\VNR\\Other", {{u"Title", u"not this one"}});
    for (const CString& strCardKey : {CString(u"Software\\VNR"), CString(u"Software\\VNR\\")}) {
        SCOPED_TRACE(strCardKey.ToUtf8());
        RecordingStore store(Failure::None, FailureForm::Error);
        Beam(strCardKey);
        std::vector<Call> expected = Sequence(kNamedSetters);
        expected.insert(expected.end(), kFullCleanUp.begin(), kFullCleanUp.end());
        EXPECT_EQ(store.calls, expected);
    }
}

// Both beams run on one thread, so the second starts with COM already initialised by the first. It
// must neither fail on that nor reuse an object which the first one has released.
TEST_F(BeamRecording, ASecondBeamInTheSameRunBehavesLikeTheFirst) {
    WriteCard(kCardKey, NamedValues());
    RecordingStore store(Failure::None, FailureForm::Error);
    Beam(kCardKey, 2);
    std::vector<Call> once = Sequence(kNamedSetters);
    once.insert(once.end(), kFullCleanUp.begin(), kFullCleanUp.end());
    std::vector<Call> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(store.calls, twice);
    EXPECT_EQ(store.objects.size(), 10U) << "each beam obtains its own objects";
    ExpectEverythingReleasedOnce(store);
    ASSERT_EQ(store.sent.size(), 2U);
    // Equal texts show that the second beam carried over nothing from the first and left nothing
    // out.
    EXPECT_EQ(store.sent[0], store.sent[1]);
    EXPECT_EQ(store.folder, std::vector<std::string>{"existing contact"});
}

}  // namespace
}  // namespace beamtest
