// vnr-card import on what phones and mail programs write: each file into a
// fresh device, what the user is told, the exit code and the cards stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beam/CCardBeamer.h"
#include "platform/base/Utf.h"
#include "platform/pim/InfraredOutbox.h"
#include "tests/beam/BeamCard.h"
#include "tests/beam/FullCard.h"
#include "tests/vnr-card/VnrCardRun.h"

namespace cardtest {
namespace {

using vnr::cardtool::ReadCardValues;

// Runs the vnr-card program on fixture files and on text given as standard input, then compares
// its exit code, its two outputs and the cards it stored. The table test gives each row a device
// folder of its own, so one row cannot cause a name clash in the next. The second test does the
// opposite: its runs share one device, and each step builds on the cards left by the steps before
// it. The last test beams a card into an outbox and imports the file on a second device.
std::string Fixture(const char* name) {
    return std::string(VNR_CARD_FIXTURES) + "/" + name;
}

// A card expected on the device: its name is the key below CARD_ROOT, spelled as it was imported.
struct StoredCard {
    std::u16string name;
    Values values;
};

// One run of the program. The options go after the file on the command line, out and err must
// match in full, and cards has to list the device's cards completely because their number is
// compared as well.
struct ImportCase {
    const char* behaviour;
    const char* fixture;
    std::vector<std::string> options;
    int code;
    std::string out;
    std::string err;  // with FILE for the fixture's path
    std::vector<StoredCard> cards;
};

// Puts the real path in place of FILE in an expected message. The text is taken by value, so the
// table row stays as it is, and the search minds case, so the word "file" in a message is not
// touched.
std::string WithFile(std::string text, const std::string& file) {
    for (std::size_t at = 0; (at = text.find("FILE", at)) != std::string::npos; at += file.size()) {
        text.replace(at, 4, file);
    }
    return text;
}

// Adds nothing to VnrCard; it gives these tests a suite name of their own.
class ImportRules : public VnrCard {};

TEST_F(ImportRules, EachFileGivesItsCardsAndSaysWhatItCouldNotTake) {
    const ImportCase cases[] = {
        {"six contacts: a nameless one named by its e-mail, one name twice, one with nothing to name it by",
         "v21-six-contacts.vcf",
         {},
         1,
         "imported Ann Lee\nimported John Smith\nimported kim@home.example\nimported john smith (2)\n"
         "imported Rei Oda\n",
         "vnr-card: FILE: line 17: a card named \"john smith\" comes twice in the file; imported as \"john "
         "smith (2)\"\n"
         "vnr-card: FILE: line 23: skipped the card of NOTE met at the fair: it has no name, company, e-mail "
         "address or number\n"
         "vnr-card: imported 5 cards, skipped 1\n",
         {{u"Ann Lee", {{u"FName", u"Ann"}, {u"LName", u"Lee"}, {u"Mobile", u"555-0101"}}},
          {u"John Smith", {{u"FName", u"John"}, {u"LName", u"Smith"}, {u"Telephone", u"555-0102"}}},
          {u"kim@home.example", {{u"Email", u"kim@home.example"}}},
          {u"john smith (2)", {{u"FName", u"john"}, {u"LName", u"smith"}, {u"Telephone", u"555-0103"}}},
          {u"Rei Oda", {{u"FName", u"Rei"}, {u"LName", u"Oda"}}}}},
        {"CR CR LF line ends and a link written with \\:",
         "v30-crcrlf-link.vcf",
         {},
         0,
         "imported Mina Park\n",
         "",
         {{u"Mina Park",
           {{u"FName", u"Mina"},
            {u"LName", u"Park"},
            {u"Company", u"Hanbit Labs"},
            {u"Email", u"mina@hanbit.example"},
            {u"Website", u"http://www.hanbit.example/mina"},
            {u"Mobile", u"+82 10 555 0199"}}}}},
        {"UTF-16 with a byte order mark",
         "v30-utf16le.vcf",
         {},
         0,
         "imported Anton\u00EDn Dvo\u0159\u00E1k\n",
         "",
         {{u"Anton\u00EDn Dvo\u0159\u00E1k",
           {{u"FName", u"Anton\u00EDn"}, {u"LName", u"Dvo\u0159\u00E1k"}, {u"Position", u"Skladatel"}}}}},
        {"Windows-1251, and a LABEL with a byte that set lacks, which the card has no place for",
         "v21-windows-1251-label.vcf",
         {},
         0,
         "imported \u0418\u0432\u0430\u043D \u0418\u0432\u0430\u043D\u043E\u0432\n",
         "",
         {{u"\u0418\u0432\u0430\u043D \u0418\u0432\u0430\u043D\u043E\u0432",
           {{u"FName", u"\u0418\u0432\u0430\u043D"},
            {u"LName", u"\u0418\u0432\u0430\u043D\u043E\u0432"},
            {u"Company", u"\u0421\u0435\u0432\u0435\u0440"},
            {u"Telephone", u"+7 495 555-01-01"}}}}},
        {"Shift_JIS, named by its name parts",
         "v21-shift-jis.vcf",
         {},
         0,
         "imported \u592A\u90CE \u5C71\u7530\n",
         "",
         {{u"\u592A\u90CE \u5C71\u7530",
           {{u"FName", u"\u592A\u90CE"},
            {u"LName", u"\u5C71\u7530"},
            {u"Company", u"\u6771\u4EAC\u96FB\u6A5F"},
            {u"Mobile", u"090-5555-0100"}}}}},
        {"three mobile numbers with PREF on the last, a home and a work e-mail",
         "v30-three-tels-pref.vcf",
         {},
         0,
         "imported Chidi Okafor\n",
         "vnr-card: Chidi Okafor: left out TEL 555-0111 (cell), TEL 555-0112 (cell), EMAIL "
         "chidi@home.example "
         "(home)\n",
         {{u"Chidi Okafor",
           {{u"FName", u"Chidi"},
            {u"LName", u"Okafor"},
            {u"Mobile", u"555-0113"},
            {u"Email", u"chidi@work.example"}}}}},
        {"--quiet silences what was left out",
         "v30-three-tels-pref.vcf",
         {"--quiet"},
         0,
         "imported Chidi Okafor\n",
         "",
         {{u"Chidi Okafor",
           {{u"FName", u"Chidi"},
            {u"LName", u"Okafor"},
            {u"Mobile", u"555-0113"},
            {u"Email", u"chidi@work.example"}}}}},
        {"text in no named character set that is not UTF-8 is read as Windows-1252, with a warning",
         "v21-windows-1255.vcf",
         {},
         0,
         "imported \u00E3\u00F0\u00E4 \u00EC\u00E5\u00E9\n",
         "vnr-card: FILE: line 1: \"\u00E3\u00F0\u00E4 \u00EC\u00E5\u00E9\": text that names no character "
         "set "
         "and is not UTF-8 was read as WINDOWS-1252; --charset NAME says what the file uses\n",
         {{u"\u00E3\u00F0\u00E4 \u00EC\u00E5\u00E9",
           {{u"FName", u"\u00E3\u00F0\u00E4"},
            {u"LName", u"\u00EC\u00E5\u00E9"},
            {u"Mobile", u"052-555-0100"}}}}},
        {"--charset says what it is",
         "v21-windows-1255.vcf",
         {"--charset", "WINDOWS-1255"},
         0,
         "imported \u05D3\u05E0\u05D4 \u05DC\u05D5\u05D9\n",
         "",
         {{u"\u05D3\u05E0\u05D4 \u05DC\u05D5\u05D9",
           {{u"FName", u"\u05D3\u05E0\u05D4"},
            {u"LName", u"\u05DC\u05D5\u05D9"},
            {u"Mobile", u"052-555-0100"}}}}},
    };
    // Counted up before use, so the folders are device1, device2 and so on. Two pairs of rows
    // import the same fixture, and in a shared folder the second import would find its names
    // taken.
    int number = 0;
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const fs::path device = Folder() / ("device" + std::to_string(++number));
        const std::string file = Fixture(c.fixture);
        std::vector<std::string> arguments = {VNR_CARD_BINARY, "--device", device.string(), "import", file};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult run = RunProgram(Folder(), arguments);
        // These are EXPECTs, so a wrong exit code does not hide what the program printed or
        // stored.
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, WithFile(c.err, file));
        // The program wrote the device in a process of its own. The registry of this process must
        // be pointed at that folder before it is read, or the checks below would look at another
        // device.
        vnr::registry::UseFolder(device);
        CRegistry reg;
        // The loop below looks up the expected cards one by one and would not notice an extra one;
        // the count does.
        EXPECT_EQ(reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT), c.cards.size());
        for (const StoredCard& card : c.cards) {
            EXPECT_EQ(ReadCardValues(CString(CARD_ROOT) + u"\\" + CString(card.name)), CardOf(card.values))
                << vnr::Utf16ToUtf8(card.name);
        }
    }
}

TEST_F(ImportRules, ANameThatIsACardAlreadyIsNumberedKeptOrReplacedAsAsked) {
    const std::string file = Fixture("v21-six-contacts.vcf");
    // The exit code is 1 because the fixture has a contact with nothing to name it by. The run
    // must still store the other five, as the names used below depend on them.
    ASSERT_EQ(Run({"import", file}).code, 1);
    // Takes the number that a second "Ann Lee" would get next, so the import has to go on to (3).
    MakeCard(u"Ann Lee (2)", {{u"Slogans", u"made by hand"}});
    const RunResult again = Run({"import", file});
    EXPECT_EQ(again.code, 1);
    // The numbers follow from what is stored by then. "John Smith" finds itself and "john smith
    // (2)" taken and becomes (3); "john smith", later in the same file, then finds that one taken
    // too and becomes (4).
    EXPECT_EQ(again.out,
              "imported Ann Lee (3)\nimported John Smith (3)\nimported kim@home.example (2)\n"
              "imported john smith (4)\nimported Rei Oda (2)\n");
    // Searches for one message, since the error output of this run holds others as well.
    EXPECT_NE(again.err.find("vnr-card: " + file +
                             ": line 1: \"Ann Lee\" is a card already; imported as \"Ann Lee (3)\"\n"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\Ann Lee (2)"), CardOf({{u"Slogans", u"made by hand"}}));

    // The stored name differs from the "Sam Roe" of the next two imports by case alone, so both of
    // them depend on the clash being found without regard to case.
    MakeCard(u"sam roe", {{u"Slogans", u"old"}});
    const RunResult kept = Run({"import", "-", "--skip-existing"},
                               "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Sam Roe\r\nEND:VCARD\r\n"
                               "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tia Wu\r\nEND:VCARD\r\n");
    // Keeping a card as asked is no failure, unlike skipping one that cannot be named.
    EXPECT_EQ(kept.code, 0);
    EXPECT_EQ(kept.out, "imported Tia Wu\n");
    // The message gives the name as the file spells it, not as the device does.
    EXPECT_EQ(kept.err,
              "vnr-card: standard input: line 1: kept the card \"Sam Roe\" that is there already\n"
              "vnr-card: imported 1 card, kept 1 that is there already\n");
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\sam roe"), CardOf({{u"Slogans", u"old"}}));

    const RunResult replaced = Run({"import", "-", "--replace"},
                                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Sam Roe\r\nTEL:1\r\nEND:VCARD\r\n");
    EXPECT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "imported Sam Roe\n");
    // The slogans "old" are not expected any more: --replace puts the new card in the place of the
    // old one and does not merge the two.
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\Sam Roe"),
              CardOf({{u"FName", u"Sam Roe"}, {u"Telephone", u"1"}}));
    // Looks at the name of the key itself, which must have taken the spelling of the file. The
    // replaced card is expected as the last one, at the index count - 1.
    EXPECT_EQ(CRegistry().EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT,
                                     CRegistry().CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT) - 1),
              CString(u"Sam Roe"));
    // The two options contradict each other, which is an error of usage with the code 2 and not
    // the 1 of a skipped card.
    EXPECT_EQ(Run({"import", "-", "--replace", "--skip-existing"}).code, 2);
}

// The beam writes the card as a 2.1 contact; the import takes that contact
// back into the 24 values it was made of.
TEST_F(ImportRules, ABeamedCardComesBackIntoItsTwentyFourValues) {
    const fs::path outbox = Folder() / "outbox";
    // Must be set before Beam is called, as the test looks for the sent contact in this folder.
    vnr::pim::SetInfraredOutbox(outbox);
    MakeCard(u"Full", {});
    beamtest::WriteCard(u"Software\\VNR\\Full", beamtest::FullCard());
    beamtest::OnFreshThread([] {
        CCardBeamer beamer;
        beamer.m_strCardKey = u"Software\\VNR\\Full";
        beamer.Beam();
    });
    // Takes the setting back, so that it does not reach beyond this test.
    vnr::pim::SetInfraredOutbox({});
    std::vector<fs::path> sent;
    for (const auto& entry : fs::directory_iterator(outbox)) {
        sent.push_back(entry.path());
    }
    // sent[0] is used below, so the test ends here if the beam wrote no file or more than one.
    ASSERT_EQ(sent.size(), 1U);

    // A second device, so that the values read at the end can have come just from the beamed file
    // and not from the card made above.
    const fs::path other = Folder() / "receiver";
    const RunResult run =
        RunProgram(Folder(), {VNR_CARD_BINARY, "--device", other.string(), "import", sent[0].string()});
    ASSERT_EQ(run.code, 0) << run.err;
    // Silence here means that nothing was left out, renamed or guessed on the way back.
    EXPECT_EQ(run.err, "");
    // The name comes from the contact, not from the key "Full" it was beamed from, and its ';'
    // must not be taken for the end of a name part.
    const std::u16string name = u"Dr. J\u00FCrgen K. M\u00FCller; Sohn Jr.";
    EXPECT_EQ(run.out, "imported " + vnr::Utf16ToUtf8(name) + "\n");
    Values full;
    for (const auto& [value, text] : beamtest::FullCard()) {
        full.emplace_back(value, std::u16string(text.View()));
    }
    // Until this line the registry does not point at the receiver, where the imported card is.
    vnr::registry::UseFolder(other);
    EXPECT_EQ(ReadCardValues(CString(CARD_ROOT) + u"\\" + CString(name)), CardOf(full));
}

}  // namespace
}  // namespace cardtest
