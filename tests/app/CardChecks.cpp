/*
 * Holds the expected looks of a card and compares a run's result with them. The faces map a line's
 * id to its full text, and ExpectFace lays a test's few changed lines over one of them before
 * comparing the dumped card window. ExpectBlankValues does the same for the registry, reading the
 * stored bytes through the Device. The maps are built on first use and live until the program
 * ends, so the references handed out stay valid.
 */
#include "CardChecks.h"

#include <gtest/gtest.h>

#include "VnrProcess.h"
#include "platform/registry/Registry.h"
#include "res/resource.h"

namespace vnrtest {

// The blanks are the separators that stay between empty values. Five name values are joined by
// four spaces, so with the one after the colon the line ends in five; six address values are
// joined by five line feeds.
const std::map<int, std::string>& BlankFace() {
    static const std::map<int, std::string> kFace = {
        {IDC_NAME, "Name:     "},
        {IDC_POSITION, "Position: "},
        {IDC_COMPANY, "Company: "},
        {IDC_DEPARTMENT, "Department: "},
        {IDC_TELEPHONE, "Telephone:  x: "},
        {IDC_MOBILE, "Mobile: "},
        {IDC_EMAIL, "Email: "},
        {IDC_FAX, "Fax:  x: "},
        {IDC_PAGER, "Pager: "},
        {IDC_WEBSITE, "Web Site: "},
        {IDC_STREET, "Street Addr: \n\n\n\n\n"},
        {IDC_CERTIFICATIONS, "Certifications: "},
        {IDC_SLOGANS, "Slogans: "},
    };
    return kFace;
}

const std::map<std::string, std::string>& EveryValue() {
    static const std::map<std::string, std::string> kValues = {
        {"Title", "Dr"},          {"FName", "Ann"},          {"MName", "B"},
        {"LName", "Cole"},        {"Suffix", "Jr"},          {"Position", "Chief"},
        {"Company", "Acme"},      {"Department", "Labs"},    {"Telephone", "555-0100"},
        {"TelephoneExt", "12"},   {"Mobile", "555-0199"},    {"Email", "ann@acme.test"},
        {"Fax", "555-0101"},      {"FaxExt", "34"},          {"Pager", "555-0102"},
        {"Website", "acme.test"}, {"StreetAddr1", "1 Road"}, {"StreetAddr2", "Unit 2"},
        {"City", "Town"},         {"State", "ST"},           {"Zip", "12345"},
        {"Country", "Land"},      {"Certifications", "CPA"}, {"Slogans", "Go on"},
    };
    return kValues;
}

// Must be kept in step with EveryValue: a text changed there changes a line here and the editor
// cases that start from it.
const std::map<int, std::string>& EveryValueFace() {
    static const std::map<int, std::string> kFace = {
        {IDC_NAME, "Name: Dr Ann B Cole Jr"},
        {IDC_POSITION, "Position: Chief"},
        {IDC_COMPANY, "Company: Acme"},
        {IDC_DEPARTMENT, "Department: Labs"},
        {IDC_TELEPHONE, "Telephone: 555-0100 x: 12"},
        {IDC_MOBILE, "Mobile: 555-0199"},
        {IDC_EMAIL, "Email: ann@acme.test"},
        {IDC_FAX, "Fax: 555-0101 x: 34"},
        {IDC_PAGER, "Pager: 555-0102"},
        {IDC_WEBSITE, "Web Site: acme.test"},
        {IDC_STREET, "Street Addr: 1 Road\nUnit 2\nTown\nST\n12345\nLand"},
        {IDC_CERTIFICATIONS, "Certifications: CPA"},
        {IDC_SLOGANS, "Slogans: Go on"},
    };
    return kFace;
}

void ExpectFace(const nlohmann::json& window, const std::map<int, std::string>& changed,
                const std::map<int, std::string>& base) {
    // A failed ASSERT leaves this helper but not the calling test. A window without a template
    // entry yields null here, which fails the comparison.
    ASSERT_EQ(window.value("template", nlohmann::json()), IDD_CARD) << window.dump();
    // The loop runs over the base face, so an id in the changed lines that the base lacks is not
    // looked at.
    for (const auto& [nID, strBase] : base) {
        auto it = changed.find(nID);
        EXPECT_EQ(ControlText(window, nID), it != changed.end() ? it->second : strBase) << "line " << nID;
    }
}

// Spelled out apart from g_aszBlankCardValues, so that a name dropped there shows up as a failure.
const std::vector<std::string> kBlankCardValues = {
    "Title",        "FName",  "MName", "LName", "Suffix",  "Position",       "Company", "Telephone",
    "TelephoneExt", "Mobile", "Email", "Fax",   "FaxExt",  "Pager",          "Website", "StreetAddr1",
    "StreetAddr2",  "City",   "State", "Zip",   "Country", "Certifications", "Slogans"};

void ExpectBlankValues(const Device& device, const std::string& strPath,
                       const std::set<std::string>& except) {
    for (const std::string& strName : kBlankCardValues) {
        if (except.count(strName) != 0) {
            continue;
        }
        std::optional<StoredValue> value = device.Value(strPath, strName);
        ASSERT_TRUE(value.has_value()) << strPath << " lacks " << strName;
        EXPECT_EQ(value->dwType, REG_SZ) << strName;
        // Comparing whole vectors checks the length too: an empty text stored as just its
        // terminator would fail.
        EXPECT_EQ(value->data, std::vector<unsigned char>(1024, 0)) << strName;
    }
}

}  // namespace vnrtest
