// The card face: the thirteen lines built from the current card's values.
#include <gtest/gtest.h>

#include "CardChecks.h"
#include "VnrProcess.h"
#include "res/resource.h"

namespace vnrtest {
namespace {

// One card and the lines by which its face differs from BlankFace; lines not given must look
// blank.
struct FaceCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* pszName;
    std::map<std::string, std::string> values;
    std::map<int, std::string> changedLines;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name in messages.
void PrintTo(const FaceCase& value, std::ostream* os) {
    *os << value.pszName;
}

class CardFace : public ::testing::TestWithParam<FaceCase> {};

// With a single card stored the card window is on top at once, so the script needs no step before
// the dump.
TEST_P(CardFace, ShowsEveryLineBuiltFromTheStoredValues) {
    Device device;
    device.SeedCard("Only", GetParam().values);
    RunResult run = device.Run("dump\n");
    // Stops the test before dumps[0] is read when the run gave no dump, and shows what the program
    // wrote to stderr.
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    ExpectFace(TopWindow(run.dumps[0]), GetParam().changedLines);
}

// Values are joined with their separators even when empty. With only Ann and Cole, the empty
// title, middle name and suffix still bring their spaces: two before Ann, two before Cole and one
// at the end. In the street case Town is the third of six parts, so two line feeds precede it and
// three follow it up to Land.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardFace,
    ::testing::Values(
        // No value stored at all: every separator stays.
        FaceCase{"EmptyCard", {}, {}},
        FaceCase{
            "OnlyFirstAndLastName", {{"FName", "Ann"}, {"LName", "Cole"}}, {{IDC_NAME, "Name:  Ann  Cole "}}},
        FaceCase{"TelephoneWithoutExtension",
                 {{"Telephone", "555-0100"}, {"Fax", "555-0101"}},
                 {{IDC_TELEPHONE, "Telephone: 555-0100 x: "}, {IDC_FAX, "Fax: 555-0101 x: "}}},
        FaceCase{"ExtensionWithoutNumber", {{"TelephoneExt", "7"}}, {{IDC_TELEPHONE, "Telephone:  x: 7"}}},
        FaceCase{"StreetLineHasFiveLineFeeds",
                 {{"StreetAddr1", "1 Road"}, {"City", "Town"}, {"Country", "Land"}},
                 {{IDC_STREET, "Street Addr: 1 Road\n\nTown\n\n\nLand"}}},
        // Ampersands reach the label as they are stored; the label draws them.
        FaceCase{"Ampersand",
                 {{"Company", "Smith & Sons"}, {"Slogans", "R&&D"}},
                 {{IDC_COMPANY, "Company: Smith & Sons"}, {IDC_SLOGANS, "Slogans: R&&D"}}},
        FaceCase{"NothingTrimmed", {{"Position", "  Chief  "}}, {{IDC_POSITION, "Position:   Chief  "}}},
        FaceCase{"EveryValue", EveryValue(), EveryValueFace()}),
    [](const auto& info) { return std::string(info.param.pszName); });

// The ids are compared as one list, so an absent, extra or swapped control fails. The order is
// that of the window's controls, which is not the order of the face maps: fax and pager, for
// example, come before the street.
TEST(CardFaceLabels, AreTappableOneLineStaticsInTemplateOrder) {
    Device device;
    device.SeedCard("Only", {});
    RunResult run = device.Run("dump\n");
    ASSERT_EQ(run.dumps.size(), 1u) << run.strStderr;
    const nlohmann::json& window = TopWindow(run.dumps[0]);
    std::vector<int> ids;
    for (const nlohmann::json& control : window.at("controls")) {
        ids.push_back(control.at("id").get<int>());
        EXPECT_EQ(control.at("class"), "Static");
        EXPECT_EQ(control.at("visible"), true);
    }
    EXPECT_EQ(ids, (std::vector<int>{IDC_NAME, IDC_POSITION, IDC_COMPANY, IDC_TELEPHONE, IDC_FAX, IDC_PAGER,
                                     IDC_STREET, IDC_EMAIL, IDC_WEBSITE, IDC_SLOGANS, IDC_DEPARTMENT,
                                     IDC_MOBILE, IDC_CERTIFICATIONS}));
}

}  // namespace
}  // namespace vnrtest
