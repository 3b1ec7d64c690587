// The editors behind the card's lines: what each shows, what it saves, and
// what it does with the input panel.
#include <gtest/gtest.h>

#include <tuple>

#include "CardChecks.h"
#include "VnrProcess.h"
#include "res/resource.h"

namespace vnrtest {
namespace {

// One line of the card, the editor it opens and a single edit made there. The texts start from the
// card of EveryValue.
struct EditorCase {
    const char* pszName;
    const char* pszLine;  // the line tapped, as the script names it
    int nTemplate;
    std::map<int, std::string> shown;  // control id -> text when the editor opens
    // Ends with a line feed, because the command that closes the editor is appended directly to
    // it.
    const char* pszEdit;               // script lines that change one value
    const char* pszValueName;          // the value they change
    const char* pszSaved;              // and its text afterwards
    // The line's id and its whole new text, laid over EveryValueFace; the other twelve lines must
    // stay as they were.
    std::pair<int, std::string> changedLine;
    const char* pszSipOpen;    // input panel once the editor has opened
    const char* pszSipClosed;  // and once it has closed, after a box was tapped
};

void PrintTo(const EditorCase& value, std::ostream* os) {
    *os << value.pszName;
}

// One row for each of the thirteen lines. The single-value editors open with the panel down and
// leave it up once their box has been tapped. The name, phone and address editors work the other
// way round: the panel is up on opening and down after closing. Typed text is added at the end,
// and one space after the type command belongs to the command, so the two spaces in the Company
// row give Acme Ltd.
const EditorCase kEditors[] = {
    {"Name",
     "IDC_NAME",
     IDD_NAME,
     {{IDC_TITLE, "Dr"}, {IDC_FIRST, "Ann"}, {IDC_MIDDLE, "B"}, {IDC_LAST, "Cole"}, {IDC_SUFFIX, "Jr"}},
     "tap IDC_LAST\ntype e\n",
     "LName",
     "Colee",
     {IDC_NAME, "Name: Dr Ann B Colee Jr"},
     "up",
     "down"},
    {"Position",
     "IDC_POSITION",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Position:"}, {IDC_FIELD_VALUE, "Chief"}},
     "tap IDC_FIELD_VALUE\ntype s\n",
     "Position",
     "Chiefs",
     {IDC_POSITION, "Position: Chiefs"},
     "down",
     "up"},
    {"Company",
     "IDC_COMPANY",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Company:"}, {IDC_FIELD_VALUE, "Acme"}},
     "tap IDC_FIELD_VALUE\ntype  Ltd\n",
     "Company",
     "Acme Ltd",
     {IDC_COMPANY, "Company: Acme Ltd"},
     "down",
     "up"},
    {"Department",
     "IDC_DEPARTMENT",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Department:"}, {IDC_FIELD_VALUE, "Labs"}},
     "tap IDC_FIELD_VALUE\ntype 2\n",
     "Department",
     "Labs2",
     {IDC_DEPARTMENT, "Department: Labs2"},
     "down",
     "up"},
    {"Telephone",
     "IDC_TELEPHONE",
     IDD_PHONE,
     {{IDC_PHONE_CAPTION, "Telephone:"}, {IDC_PHONE_NUMBER, "555-0100"}, {IDC_PHONE_EXT, "12"}},
     "tap IDC_PHONE_EXT\ntype 3\n",
     "TelephoneExt",
     "123",
     {IDC_TELEPHONE, "Telephone: 555-0100 x: 123"},
     "up",
     "down"},
    {"Mobile",
     "IDC_MOBILE",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Mobile:"}, {IDC_FIELD_VALUE, "555-0199"}},
     "tap IDC_FIELD_VALUE\ntype 8\n",
     "Mobile",
     "555-01998",
     {IDC_MOBILE, "Mobile: 555-01998"},
     "down",
     "up"},
    {"Email",
     "IDC_EMAIL",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Email:"}, {IDC_FIELD_VALUE, "ann@acme.test"}},
     "tap IDC_FIELD_VALUE\ntype .uk\n",
     "Email",
     "ann@acme.test.uk",
     {IDC_EMAIL, "Email: ann@acme.test.uk"},
     "down",
     "up"},
    {"Fax",
     "IDC_FAX",
     IDD_PHONE,
     {{IDC_PHONE_CAPTION, "Fax:"}, {IDC_PHONE_NUMBER, "555-0101"}, {IDC_PHONE_EXT, "34"}},
     "tap IDC_PHONE_NUMBER\ntype 9\n",
     "Fax",
     "555-01019",
     {IDC_FAX, "Fax: 555-01019 x: 34"},
     "up",
     "down"},
    {"Pager",
     "IDC_PAGER",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Pager:"}, {IDC_FIELD_VALUE, "555-0102"}},
     "tap IDC_FIELD_VALUE\ntype 0\n",
     "Pager",
     "555-01020",
     {IDC_PAGER, "Pager: 555-01020"},
     "down",
     "up"},
    {"WebSite",
     "IDC_WEBSITE",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Web Site:"}, {IDC_FIELD_VALUE, "acme.test"}},
     "tap IDC_FIELD_VALUE\ntype /x\n",
     "Website",
     "acme.test/x",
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
     "tap IDC_ADDR_ZIP\ntype 6\n",
     "Zip",
     "123456",
     {IDC_STREET, "Street Addr: 1 Road\nUnit 2\nTown\nST\n123456\nLand"},
     "up",
     "down"},
    {"Certifications",
     "IDC_CERTIFICATIONS",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Certifications:"}, {IDC_FIELD_VALUE, "CPA"}},
     "tap IDC_FIELD_VALUE\ntype , CFA\n",
     "Certifications",
     "CPA, CFA",
     {IDC_CERTIFICATIONS, "Certifications: CPA, CFA"},
     "down",
     "up"},
    {"Slogans",
     "IDC_SLOGANS",
     IDD_FIELD,
     {{IDC_FIELD_CAPTION, "Slogans:"}, {IDC_FIELD_VALUE, "Go on"}},
     "tap IDC_FIELD_VALUE\ntype !\n",
     "Slogans",
     "Go on!",
     {IDC_SLOGANS, "Slogans: Go on!"},
     "down",
     "up"},
};

// How the editor is ended; both must save.
const char* const kEndings[] = {"done", "close"};

// Pairs an editor case with the script command that ends the editor.
class Editor : public ::testing::TestWithParam<std::tuple<EditorCase, const char*>> {};

// Runs 26 times, thirteen editors with two endings each. The first dump is taken before the edit
// and shows the loaded values; the second is taken after the editor has closed and shows the card
// window again.
TEST_P(Editor, ShowsTheLinesValuesAndSavesHoweverItEnds) {
    const EditorCase& editor = std::get<0>(GetParam());
    const std::string strEnding = std::get<1>(GetParam());
    Device device;
    device.SeedCard("Work", EveryValue());
    RunResult run = device.Run(std::string("tap ") + editor.pszLine + "\ndump\n" + editor.pszEdit +
                               strEnding + "\ndump\n");
    // Both dumps are indexed below, so the test has to stop here if the script did not get that
    // far.
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;

    // The card window stays open below the editor, which makes two windows.
    ASSERT_EQ(run.dumps[0].at("windows").size(), 2u) << "the editor runs over the card window";
    const nlohmann::json& window = TopWindow(run.dumps[0]);
    EXPECT_EQ(window.at("template"), editor.nTemplate);
    EXPECT_EQ(window.at("fullscreen"), true);
    EXPECT_EQ(window.at("done"), true);
    // Checks what the editor loaded, before the edit script has touched a box.
    for (const auto& [nID, strText] : editor.shown) {
        EXPECT_EQ(ControlText(window, nID), strText) << "control " << nID;
    }
    EXPECT_EQ(run.dumps[0].at("sip"), editor.pszSipOpen);

    // Every line is read again, the edited one and the others alike.
    ExpectFace(TopWindow(run.dumps[1]), {editor.changedLine}, EveryValueFace());
    // The edit script has tapped a box by now, which is why the panel's state can differ from the
    // one on opening.
    EXPECT_EQ(run.dumps[1].at("sip"), editor.pszSipClosed);
    EXPECT_EQ(device.Text(CardPath("Work"), editor.pszValueName), editor.pszSaved);
    std::optional<StoredValue> saved = device.Value(CardPath("Work"), editor.pszValueName);
    ASSERT_TRUE(saved.has_value());
    // A saved value has the same fixed size whatever its text. Colee would need 12 bytes as UTF-16
    // with its terminator, yet 1024 are stored.
    EXPECT_EQ(saved->data.size(), 1024u);
}

INSTANTIATE_TEST_SUITE_P(Lines, Editor,
                         ::testing::Combine(::testing::ValuesIn(kEditors), ::testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                             // Joins the two names with an underscore, as in Name_done. GoogleTest
                             // accepts no spaces or dashes in a test name, so the names of the
                             // cases and endings must do without them.
                             return std::string(std::get<0>(info.param).pszName) + "_" +
                                    std::get<1>(info.param);
                         });

// Two Backspace keys remove the two letters of Ab. Saving an empty box must write the value, not
// delete it, and the card then shows its blank face.
TEST(FieldEditor, ClearingTheBoxLeavesAnEmptyValueInTheCard) {
    Device device;
    device.SeedCard("Work", {{"Company", "Ab"}});
    RunResult run =
        device.Run("tap IDC_COMPANY\ntap IDC_FIELD_VALUE\nkey Backspace\nkey Backspace\ndone\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]));
    std::optional<StoredValue> value = device.Value(CardPath("Work"), "Company");
    ASSERT_TRUE(value.has_value()) << "the value stays in the card";
    // The same form as in a new card. As all 1024 bytes are compared, nothing of the old text may
    // remain behind the terminator.
    EXPECT_EQ(value->data, std::vector<unsigned char>(1024, 0));
}

TEST(FieldEditor, TouchesTheInputPanelOnlyWhenItsBoxTakesTheFocus) {
    // The box is no tab stop, so nothing takes the focus on opening and the
    // panel stays down; closing leaves it as it is.
    Device device;
    device.SeedCard("Work", {});
    // The script opens and closes the editor without tapping the box; the cases above tap it,
    // which is what raises the panel there.
    RunResult run = device.Run("tap IDC_COMPANY\ndump\ndone\ndump\n");
    ASSERT_EQ(run.dumps.size(), 2u) << run.strStderr;
    EXPECT_EQ(run.dumps[0].at("sip"), "down");
    // Null means that no control has the focus.
    EXPECT_EQ(TopWindow(run.dumps[0]).at("focus"), nullptr);
    EXPECT_EQ(run.dumps[1].at("sip"), "down");
}

// Only two of the five values exist beforehand. Closing the editor writes the whole group, so
// Title, MName and Suffix come into being as empty text, while the shown line stays the same.
TEST(NameEditor, OpeningAndClosingRewritesTheFiveValuesUnchanged) {
    Device device;
    device.SeedCard("Work", {{"FName", "Ann"}, {"LName", "Cole"}});
    RunResult run = device.Run("tap IDC_NAME\ndone\ndump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_NAME, "Name:  Ann  Cole "}});
    for (const char* pszName : {"Title", "FName", "MName", "LName", "Suffix"}) {
        std::optional<StoredValue> value = device.Value(CardPath("Work"), pszName);
        ASSERT_TRUE(value.has_value()) << pszName;
        // The size is compared rather than the text, as it holds for filled and empty values
        // alike.
        EXPECT_EQ(value->data.size(), 1024u) << pszName << " is written in the card's stored form";
    }
    EXPECT_EQ(device.Text(CardPath("Work"), "FName"), "Ann");
    EXPECT_EQ(device.Text(CardPath("Work"), "LName"), "Cole");
    // The card was seeded without a company, so a save that wrote more than the editor's own
    // values would be seen here.
    EXPECT_FALSE(device.Value(CardPath("Work"), "Company").has_value()) << "other values are not written";
}

// Without any card, closing the dialog at start leaves the default card current, and the editors
// must then write to the card root itself.
TEST(Editors, WorkOnTheCardRootWhenTheDefaultCardIsCurrent) {
    Device device;
    // The name is typed without tapping a box first: that editor gives its title box the focus on
    // opening. The web site editor does not, so its box has to be tapped.
    RunResult run = device.Run(
        "close\n"
        "tap IDC_WEBSITE\ntap IDC_FIELD_VALUE\ntype home.test\ndone\n"
        "tap IDC_NAME\ntype Prof\ndone\n"
        "dump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    // The four blanks after Prof are the separators of the four name values that are still empty.
    ExpectFace(TopWindow(run.dumps[0]), {{IDC_WEBSITE, "Web Site: home.test"}, {IDC_NAME, "Name: Prof    "}});
    EXPECT_EQ(device.Text(kCardRoot, "Website"), "home.test");
    EXPECT_EQ(device.Text(kCardRoot, "Title"), "Prof");
    // Saving to the default card must not create a key below the root.
    EXPECT_TRUE(device.SubKeys(kCardRoot).empty());
}

}  // namespace
}  // namespace vnrtest
