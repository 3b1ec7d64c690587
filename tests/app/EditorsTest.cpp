// The editors behind the card's lines: what each shows, what it saves, and
// what it does with the input panel.
#include <gtest/gtest.h>

#include <tuple>

#include "CardChecks.h"
#include "VnrProcess.h"
#include "res/resource.h"

namespace vnrtest {
namespace {

// One box of an editor: the text typed after its own, the value it is
// saved into, and that value's text afterwards.
struct BoxEdit {
    const char* pszControl;  // as the script names it
    const char* pszTyped;
    const char* pszValueName;
    // The seeded text with pszTyped at its end: "Ann" and a typed "a" make "Anna".
    const char* pszSaved;
};

// One row drives a scripted run: pszLine is tapped, shown is compared before anything is typed,
// then the edits are made and their results compared. The texts build on what EveryValue() seeds,
// so a change there has to be carried into shown, pszSaved and changedLine.
struct EditorCase {
    const char* pszName;
    const char* pszLine;  // the line tapped, as the script names it
    int nTemplate;
    std::map<int, std::string> shown;  // control id -> text when the editor opens
    std::vector<BoxEdit> edits;        // every box the editor has, each changed
    // Control id and whole text of the one card line that may differ from EveryValueFace() after
    // saving.
    std::pair<int, std::string> changedLine;
    const char* pszSipOpen;    // input panel once the editor has opened
    const char* pszSipClosed;  // and once it has closed, after a box was tapped
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditorCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const EditorCase& value, std::ostream* os) {
    *os << value.pszName;
}

// The input panel follows the template. IDD_FIELD rows open with it down and end with it up, since
// the script's tap on the box raises it and closing leaves it alone. IDD_NAME, IDD_PHONE and
// IDD_ADDRESS rows open with it up and put it down on closing. pszName becomes part of a test
// name, so it must be unique and hold only letters, digits or underscores.
const EditorCase kEditors[] = {
    {"Name",
     "IDC_NAME",
     IDD_NAME,
     {{IDC_TITLE, "Dr"}, {IDC_FIRST, "Ann"}, {IDC_MIDDLE, "B"}, {IDC_LAST, "Cole"}, {IDC_SUFFIX, "Jr"}},
     {{"IDC_TITLE", "s", "Title", "Drs"},
      {"IDC_FIRST", "a", "FName", "Anna"},
      {"IDC_MIDDLE", "C", "MName", "BC"},
      {"IDC_LAST", "e", "LName", "Colee"},
      {"IDC_SUFFIX", ".", "Suffix", "Jr."}},
     {IDC_NAME, "Name: Drs Anna BC Colee Jr."},
     "up",
     "down"},
    {"Position",
     "IDC_POSITION",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Position:"}, {IDC_FIELD_VALUE, "Chief"}},
     {{"IDC_FIELD_VALUE", "s", "Position", "Chiefs"}},
     {IDC_POSITION, "Position: Chiefs"},
     "down",
     "up"},
    {"Company",
     "IDC_COMPANY",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Company:"}, {IDC_FIELD_VALUE, "Acme"}},
     {{"IDC_FIELD_VALUE", " Ltd", "Company", "Acme Ltd"}},
     {IDC_COMPANY, "Company: Acme Ltd"},
     "down",
     "up"},
    {"Department",
     "IDC_DEPARTMENT",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Department:"}, {IDC_FIELD_VALUE, "Labs"}},
     {{"IDC_FIELD_VALUE", "2", "Department", "Labs2"}},
     {IDC_DEPARTMENT, "Department: Labs2"},
     "down",
     "up"},
    {"Telephone",
     "IDC_TELEPHONE",
     IDD_PHONE,
     {{IDC_PHONE_CAPTION, "Telephone:"}, {IDC_PHONE_NUMBER, "555-0100"}, {IDC_PHONE_EXT, "12"}},
     {{"IDC_PHONE_NUMBER", "7", "Telephone", "555-01007"}, {"IDC_PHONE_EXT", "3", "TelephoneExt", "123"}},
     {IDC_TELEPHONE, "Telephone: 555-01007 x: 123"},
     "up",
     "down"},
    {"Mobile",
     "IDC_MOBILE",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Mobile:"}, {IDC_FIELD_VALUE, "555-0199"}},
     {{"IDC_FIELD_VALUE", "8", "Mobile", "555-01998"}},
     {IDC_MOBILE, "Mobile: 555-01998"},
     "down",
     "up"},
    {"Email",
     "IDC_EMAIL",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Email:"}, {IDC_FIELD_VALUE, "ann@acme.test"}},
     {{"IDC_FIELD_VALUE", ".uk", "Email", "ann@acme.test.uk"}},
     {IDC_EMAIL, "Email: ann@acme.test.uk"},
     "down",
     "up"},
    {"Fax",
     "IDC_FAX",
     IDD_PHONE,
     {{IDC_PHONE_CAPTION, "Fax:"}, {IDC_PHONE_NUMBER, "555-0101"}, {IDC_PHONE_EXT, "34"}},
     {{"IDC_PHONE_NUMBER", "9", "Fax", "555-01019"}, {"IDC_PHONE_EXT", "5", "FaxExt", "345"}},
     {IDC_FAX, "Fax: 555-01019 x: 345"},
     "up",
     "down"},
    {"Pager",
     "IDC_PAGER",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Pager:"}, {IDC_FIELD_VALUE, "555-0102"}},
     {{"IDC_FIELD_VALUE", "0", "Pager", "555-01020"}},
     {IDC_PAGER, "Pager: 555-01020"},
     "down",
     "up"},
    {"WebSite",
     "IDC_WEBSITE",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Web Site:"}, {IDC_FIELD_VALUE, "acme.test"}},
     {{"IDC_FIELD_VALUE", "/x", "Website", "acme.test/x"}},
     {IDC_WEBSITE, "Web Site: acme.test/x"},
     "down",
     "up"},
    {"StreetAddr",
     "IDC_STREET",
     IDD_ADDRESS,
     {{IDC_ADDR_STREET1, "1 Road"},
      {IDC_ADDR_STREET2, "Unit 2"},
      {IDC_ADDR_CITY, "Town"},
      {IDC_ADDR_STATE, "ST"},
      {IDC_ADDR_ZIP, "12345"},
      {IDC_ADDR_COUNTRY, "Land"}},
     {{"IDC_ADDR_STREET1", "0", "StreetAddr1", "1 Road0"},
      {"IDC_ADDR_STREET2", "b", "StreetAddr2", "Unit 2b"},
      {"IDC_ADDR_CITY", "s", "City", "Towns"},
      {"IDC_ADDR_STATE", "X", "State", "STX"},
      {"IDC_ADDR_ZIP", "6", "Zip", "123456"},
      {"IDC_ADDR_COUNTRY", "s", "Country", "Lands"}},
     {IDC_STREET, "Street Addr: 1 Road0\nUnit 2b\nTowns\nSTX\n123456\nLands"},
     "up",
     "down"},
    {"Certifications",
     "IDC_CERTIFICATIONS",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Certifications:"}, {IDC_FIELD_VALUE, "CPA"}},
     {{"IDC_FIELD_VALUE", ", CFA", "Certifications", "CPA, CFA"}},
     {IDC_CERTIFICATIONS, "Certifications: CPA, CFA"},
     "down",
     "up"},
    {"Slogans",
     "IDC_SLOGANS",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Slogans:"}, {IDC_FIELD_VALUE, "Go on"}},
     {{"IDC_FIELD_VALUE", "!", "Slogans", "Go on!"}},
     {IDC_SLOGANS, "Slogans: Go on!"},
     "down",
     "up"},
};

// How the editor is ended; both must save.
const char* const kEndings[] = {"done", "close"};

// The fixture is empty because each test makes its own Device, so no run sees what another one
// saved.
class Editor : public ::testing::TestWithParam<std::tuple<EditorCase, const char*>> {};

// A single run covers opening and saving: the first dump is taken before any typing, the second
// after the editor has ended and the card window is back on top.
TEST_P(Editor, ShowsTheLinesValuesAndSavesHoweverItEnds) {
    const EditorCase& editor = std::get<0>(GetParam());
    const std::string strEnding = std::get<1>(GetParam());
    Device device;
    // All 24 values are seeded so that a box wired to the wrong value, or a save that spoils a
    // neighbour, shows up as a difference.
    device.SeedCard("Work", EveryValue());
    std::string strEdits;
    for (const BoxEdit& edit : editor.edits) {
        // Each box is tapped first to move the focus there. One blank separates the command from
        // its text, so the Company row's " Ltd" gives a line with two blanks after "type", and the
        // second is kept: "Acme Ltd".
        strEdits += std::string("tap ") + edit.pszControl + "\ntype " + edit.pszTyped + "\n";
    }
    RunResult run =
        device.Run(std::string("tap ") + editor.pszLine + "\ndump\n" + strEdits + strEnding + "\ndump\n");
    // Stops the test here, as both dumps are indexed below; the program's error output tells why
    // one is absent.
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;

    ASSERT_EQ(run.dumps[0].at("windows").size(), 2u) << "the editor runs over the card window";
    const nlohmann::json& window = TopWindow(run.dumps[0]);
    EXPECT_EQ(window.at("template"), editor.nTemplate);
    EXPECT_EQ(window.at("fullscreen"), true);
    EXPECT_EQ(window.at("done"), true);
    for (const auto& [nID, strText] : editor.shown) {
        EXPECT_EQ(ControlText(window, nID), strText) << "control " << nID;
    }
    EXPECT_EQ(run.dumps[0].at("sip"), editor.pszSipOpen);

    // Every line is read again, the edited one and the others alike.
    ExpectFace(TopWindow(run.dumps[1]), {editor.changedLine}, EveryValueFace());
    // Depends on the taps made while typing: an IDD_FIELD editor closed without a tap on its box
    // leaves the panel down, as the FieldEditor test below shows.
    EXPECT_EQ(run.dumps[1].at("sip"), editor.pszSipClosed);
    // Every value of the card: each of the editor's boxes as typed, in the
    // card's stored form, the other values as seeded.
    std::map<std::string, std::string> expected = EveryValue();
    // Only the edited names are replaced in the seeded map. The size is checked apart from the
    // text, because the stored form is 1024 bytes however short the text is, and a text comparison
    // alone would not show a shorter value.
    for (const BoxEdit& edit : editor.edits) {
        expected[edit.pszValueName] = edit.pszSaved;
        std::optional<StoredValue> saved = device.Value(CardPath("Work"), edit.pszValueName);
        ASSERT_TRUE(saved.has_value()) << edit.pszValueName;
        EXPECT_EQ(saved->data.size(), 1024u) << edit.pszValueName;
    }
    // Goes through the whole card, so a Fax extension saved into TelephoneExt, for example, would
    // fail twice: once for each value.
    for (const auto& [strName, strText] : expected) {
        EXPECT_EQ(device.Text(CardPath("Work"), strName), strText) << strName;
    }
}

// Combine pairs each of the 13 rows with both endings, which makes 26 tests.
INSTANTIATE_TEST_SUITE_P(Lines, Editor,
                         ::testing::Combine(::testing::ValuesIn(kEditors), ::testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                             // Gives names such as Name_done and Name_close, which can be picked
                             // with a test filter.
                             return std::string(std::get<0>(info.param).pszName) + "_" +
                                    std::get<1>(info.param);
                         });

// An emptied box must be saved as an empty value, neither skipped, which would keep the old text,
// nor turned into a deletion.
TEST(FieldEditor, ClearingTheBoxLeavesAnEmptyValueInTheCard) {
    Device device;
    device.SeedCard("Work", {{"Company", "Ab"}});
    // "Ab" has two characters, hence two Backspace keys.
    RunResult run =
        device.Run("tap IDC_COMPANY\ntap IDC_FIELD_VALUE\nkey Backspace\nkey Backspace\ndone\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]));
    std::optional<StoredValue> value = device.Value(CardPath("Work"), "Company");
    ASSERT_TRUE(value.has_value()) << "the value stays in the card";
    // Compares all the bytes, since remains of "Ab" behind a leading terminator could pass as
    // empty text.
    EXPECT_EQ(value->data, std::vector<unsigned char>(1024, 0));
}

TEST(FieldEditor, TouchesTheInputPanelOnlyWhenItsBoxTakesTheFocus) {
    // The box is no tab stop, so nothing takes the focus on opening and the
    // panel stays down; closing leaves it as it is.
    Device device;
    device.SeedCard("Work", {});
    RunResult run = device.Run("tap IDC_COMPANY\ndump\ndone\ndump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    EXPECT_EQ(run.dumps[0].at("sip"), "down");
    // A JSON null, which compares equal to nullptr, means that no control has the focus.
    EXPECT_EQ(TopWindow(run.dumps[0]).at("focus"), nullptr);
    EXPECT_EQ(run.dumps[1].at("sip"), "down");
}

// Only two of the five values exist beforehand. Closing writes all five, so Title, MName and
// Suffix come into being as empty values even though nothing was typed.
TEST(NameEditor, OpeningAndClosingRewritesTheFiveValuesUnchanged) {
    Device device;
    device.SeedCard("Work", {{"FName", "Ann"}, {"LName", "Cole"}});
    RunResult run = device.Run("tap IDC_NAME\ndone\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    // The five parts are joined by single blanks and empty parts keep theirs: empty, "Ann", empty,
    // "Cole", empty gives two blanks before "Ann", two after it and one after "Cole".
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_NAME, "Name:  Ann  Cole "}});
    for (const char* pszName : {"Title", "FName", "MName", "LName", "Suffix"}) {
        std::optional<StoredValue> value = device.Value(CardPath("Work"), pszName);
        ASSERT_TRUE(value.has_value()) << pszName;
        EXPECT_EQ(value->data.size(), 1024u) << pszName << " is written in the card's stored form";
    }
    EXPECT_EQ(device.Text(CardPath("Work"), "FName"), "Ann");
    EXPECT_EQ(device.Text(CardPath("Work"), "LName"), "Cole");
    // An editor writes the values of its own boxes only; a value the card never had stays absent.
    EXPECT_FALSE(device.Value(CardPath("Work"), "Company").has_value()) << "other values are not written";
}

TEST(Editors, WorkOnTheCardRootWhenTheDefaultCardIsCurrent) {
    Device device;
    // The first "close" ends the new-card dialog that a fresh device starts with, leaving the card
    // root current. The Web Site box has to be tapped before typing, while the name editor opens
    // with the focus in its Title box, so "Prof" needs no tap.
    RunResult run = device.Run(
        "close\n"
        "tap IDC_WEBSITE\ntap IDC_FIELD_VALUE\ntype home.test\ndone\n"
        "tap IDC_NAME\ntype Prof\ndone\n"
        "dump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_WEBSITE, "Web Site: home.test"}, {IDC_NAME, "Name: Prof    "}});
    EXPECT_EQ(device.Text(kCardRoot, "Website"), "home.test");
    EXPECT_EQ(device.Text(kCardRoot, "Title"), "Prof");
    // The edits went into the root key itself and made no card below it.
    EXPECT_TRUE(device.SubKeys(kCardRoot).empty());
}

}  // namespace
}  // namespace vnrtest
