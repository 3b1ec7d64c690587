// vnr-card as a person runs it: listing, showing, importing with its
// refusals, QR codes, and the command line itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "TestProcess.h"
#include "platform/base/Utf.h"
#include "tests/beam/FullCard.h"
#include "tests/common/WithoutOverrides.h"
#include "tests/vnr-card/VnrCardRun.h"
#include "tools/vnr-card/QrCode.h"

namespace cardtest {
namespace {

using vnr::cardtool::ReadCardValues;

// Joins the fixture folder and a file name into the path handed to vnr-card. The program prints
// that path back as it was given, so the expected messages below are built with the same call.
std::string Fixture(const char* name) {
    return std::string(VNR_CARD_FIXTURES) + "/" + name;
}

// Adds to the scratch device a way to compare the whole registry before and after a run. Tests
// here write through this process and then start vnr-card on the same device folder, so both sides
// work on one registry.
class VnrCardTool : public VnrCard {
protected:
    // The registry as it is on disk and as it reads.
    std::string RegistryState() {
        // Taken while the registry can still be read through this process; the raw bytes follow
        // after the close. A change that reads the same, such as a value rewritten with its old
        // text, can still show in the bytes.
        std::string state = scratch::Snapshot();
        // Closed, as a program leaves it at its end, so that the bytes below
        // are the registry's and not what a close would checkpoint into it.
        vnr::registry::UseFolder(Device());
        // ReadFile gives an empty string for a file that cannot be opened, so a missing -wal file
        // and an empty one compare equal. The -shm file is not part of the state.
        for (const char* file : {"registry.db", "registry.db-wal"}) {
            state += std::string("\n--- ") + file + "\n" + ReadFile(Device() / file);
        }
        return state;
    }
};

TEST_F(VnrCardTool, ListSortsAsThePickerAndMarksTheDefaultCard) {
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"\u00C9mile", u"alpha 2", u"_under"}) {
        MakeCard(name, {});
    }
    const RunResult list = Run({"list"});
    EXPECT_EQ(list.code, 0) << list.err;
    // The default card has a line although no value was given to it. It comes last, and its "* "
    // takes the two columns that are blanks for the other cards.
    EXPECT_EQ(list.out,
              "  _under\n"
              "  Alpha\n"
              "  alpha 2\n"
              "  beta\n"
              "  \u00C9mile\n"
              "  gamma\n"
              "* (default card)\n");
}

// A folder with no registry is most likely a mistyped --device: commands
// that read say so, fail, and make nothing there.
TEST_F(VnrCardTool, CommandsThatReadSayAFolderHasNoRegistryAndMakeNone) {
    // No card is made in this test, because MakeCard would create the very registry that has to be
    // absent. Named cards, the default card and --all each go through the same check.
    const std::vector<std::vector<std::string>> commands = {{"list"},           {"show", "--default"},
                                                            {"show", "Home"},   {"export", "--all"},
                                                            {"export", "Home"}, {"qr", "Home"}};
    for (const auto& command : commands) {
        // The remainder keeps the index in range for a command of one word: for {"list"} it is 1 %
        // 1 = 0 and the trace reads "list list", for {"show", "Home"} it is 1 % 2 = 1 and the
        // trace reads "show Home".
        SCOPED_TRACE(command[0] + " " + command[1 % command.size()]);
        const RunResult run = Run(command);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vnr-card: " + Device().string() +
                               " holds no registry (registry.db), so no cards; is it the device folder?\n");
        // Opening a database for reading can create an empty file as a side effect; a later run
        // would then take the mistyped folder for a device without cards.
        EXPECT_FALSE(fs::exists(Device() / "registry.db"));
    }
}

// Covers a named card, the default card and a name that is not there, in one registry.
TEST_F(VnrCardTool, ShowPrintsTheCardFaceLines) {
    MakeCard(u"Home", {{u"FName", u"J\u00FCrgen"},
                       {u"LName", u"M\u00FCller"},
                       {u"Telephone", u"555"},
                       {u"TelephoneExt", u"12"},
                       {u"City", u"K\u00F6ln"},
                       {u"Slogans", u"&Fresh"}});
    // The default card has no key of its own: its values lie directly in CARD_ROOT, the key that
    // holds the named cards as subkeys.
    CRegistry().SetString(HKEY_CURRENT_USER, CARD_ROOT, u"Department", u"Sales");
    // The card was made as "Home"; asking for "HOME" checks that a card is found whatever the case
    // of its name.
    const RunResult home = Run({"show", "HOME"});
    EXPECT_EQ(home.code, 0) << home.err;
    // Empty values keep their labels, and the blanks around absent parts stay, as in "Fax:  x: "
    // and the two spaces between the names. The "&" of the slogan has to come out as a single
    // plain character.
    EXPECT_EQ(home.out,
              "Name:  J\u00FCrgen  M\u00FCller \n"
              "Position: \nCompany: \nDepartment: \n"
              "Telephone: 555 x: 12\n"
              "Mobile: \nEmail: \nFax:  x: \nPager: \nWeb Site: \n"
              "Street Addr: \n\nK\u00F6ln\n\n\n\n"
              "Certifications: \n"
              "Slogans: &Fresh\n");
    const RunResult fallback = Run({"show", "--default"});
    EXPECT_EQ(fallback.code, 0) << fallback.err;
    EXPECT_NE(fallback.out.find("\nDepartment: Sales\n"), std::string::npos) << fallback.out;
    // The message quotes the name as it was typed, and a card that is not found gives 1, the code
    // of a command that failed, not the 2 of a wrong command line.
    const RunResult missing = Run({"show", "Away"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "vnr-card: no card named \"Away\"\n");
}

TEST_F(VnrCardTool, ExportWritesEveryCardInListOrderForTheOwnerOnly) {
    // "work" is made before "Home", so an export in order of creation would fail the comparison of
    // positions below.
    MakeCard(u"work", {{u"FName", u"W"}});
    MakeCard(u"Home", {{u"FName", u"H"}});
    const fs::path file = Folder() / "all.vcf";
    ASSERT_EQ(Run({"export", "--all", file.string()}).code, 0);
    const std::string all = ReadFile(file);
    // The X-VELNORA-CARD line carries the card's name in the registry, which lets a later import
    // restore it. These cards have only a first name, so FN could not give "Home" or "work" back.
    const std::size_t home = all.find("X-VELNORA-CARD:Home\r\n");
    const std::size_t work = all.find("X-VELNORA-CARD:work\r\n");
    EXPECT_NE(home, std::string::npos);
    EXPECT_NE(work, std::string::npos);
    EXPECT_LT(home, work);
    // The search starts inside the last named card, after its own BEGIN line, so that any hit
    // would be a further card, the default one.
    EXPECT_EQ(all.find("BEGIN:VCARD", work), std::string::npos)
        << "a default card of blank values is left out";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. A file of personal data must be neither
    // readable nor writable for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    // Into a second device, the cards come back with their names.
    const fs::path other = Folder() / "other";
    // Started with RunProgram because Run puts the path of the first device in front of its
    // arguments. The second device folder does not exist yet; the import has to make it.
    const RunResult imported =
        RunProgram(Folder(), {VNR_CARD_BINARY, "--device", other.string(), "import", file.string()});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported Home\nimported work\n");
    // Points this process at the second device; ReadCardValues would otherwise read the cards of
    // the first one and the test would pass without any import.
    vnr::registry::UseFolder(other);
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\Home"), CardOf({{u"FName", u"H"}}));
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\work"), CardOf({{u"FName", u"W"}}));
}

// What vnr-card writes to a pipe, read by this process.
std::string ThroughAPipe(const std::string& command) {
    // The command goes through the shell, so callers must quote its words themselves.
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char buffer[4096];
    // The null check comes first, so that a failed popen never reaches fread. Appending by count
    // keeps zero bytes, which a PNG contains.
    for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    if (pipe != nullptr) {
        // pclose waits for the command and returns its wait status, 0 for an exit with code 0. It
        // comes after reading to the end, since closing early could stop the writer with a broken
        // pipe.
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
}

TEST_F(VnrCardTool, AnExportToATerminalShowsControlCharactersEscapedAndAPipeGetsTheBytes) {
    // A name and a value that would retitle the window and clear the screen.
    MakeCard(u"Home\x1b]2;owned\x07", {{u"FName", u"J\x1b[2J\x1b[H"}, {u"Slogans", u"one\ttab"}});
    // The first two words are the device option. The part that runs through Run below skips them,
    // because Run adds them itself.
    const std::vector<std::string> command = {"--device", Device().string(), "export",
                                              "Home\x1b]2;owned\x07"};
    // This is the RunProgram of vnr::test, not the one of this namespace: it can give the program
    // a terminal as its output, where the other one connects files.
    const std::string shown =
        vnr::test::RunProgram(VNR_CARD_BINARY,
                              {.arguments = command, .environment = {}, .folder = {}, .onTerminal = true})
            .out;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    // The escape byte must appear as the four visible characters \\x1b, so that the terminal
    // prints it instead of obeying it.
    EXPECT_NE(shown.find("FN:J\\x1b[2J\\x1b[H"), std::string::npos) << shown;
    // Two escapes meet in this line: the backslash before ";" belongs to the vCard text, and \\x1b
    // and \\x07 are added for the terminal. The name stays readable as a whole.
    EXPECT_NE(shown.find("X-VELNORA-CARD:Home\\x1b]2\\;owned\\x07"), std::string::npos) << shown;
    EXPECT_NE(shown.find("BEGIN:VCARD\n"), std::string::npos) << "line ends stay line ends: " << shown;

    // A QR code's PNG is refused there, pointing at a file; a pipe takes it.
    const vnr::test::RunResult png = vnr::test::RunProgram(
        VNR_CARD_BINARY, {.arguments = {"--device", Device().string(), "qr", "Home\x1b]2;owned\x07", "-"},
                          .environment = {},
                          .folder = {},
                          .onTerminal = true});
    // In the terminal run the error message arrives in the same text as the output, so one string
    // shows both that the reason was given and that no picture data got out.
    EXPECT_EQ(png.exitCode, 1);
    EXPECT_NE(png.out.find("standard output is a terminal; give FILE.png"), std::string::npos) << png.out;
    EXPECT_EQ(png.out.find("PNG"), std::string::npos) << png.out;
    // The first eight bytes are the PNG signature. It holds a carriage return and line feeds, so a
    // translation of line ends on the way to the pipe would show here.
    EXPECT_EQ(ThroughAPipe(std::string("'") + VNR_CARD_BINARY + "' --device '" + Device().string() +
                           "' qr 'Home\x1b]2;owned\x07' -")
                  .substr(0, 8),
              "\x89PNG\r\n\x1a\n");

    // A file and a pipe get the vCard as it is, the same bytes both.
    const fs::path file = Folder() / "home.vcf";
    std::vector<std::string> toFile = command;
    toFile.push_back(file.string());
    // Drops "--device" and its path, leaving export, the name and the file for Run to put behind
    // its own device option.
    ASSERT_EQ(Run({toFile.begin() + 2, toFile.end()}).code, 0);
    const std::string written = ReadFile(file);
    EXPECT_NE(written.find("FN:J\x1b[2J\x1b[H\r\n"), std::string::npos) << written;
    std::string quoted;
    // Single quotes let the shell pass the control characters and the "]" and ";" of the name
    // through unchanged. This holds as long as no word contains a single quote.
    for (const std::string& word : command) {
        quoted += " '" + word + "'";
    }
    EXPECT_EQ(ThroughAPipe(std::string("'") + VNR_CARD_BINARY + "'" + quoted), written);
}

// An export into a full file system fails with the reason, and the export
// that was there before is still whole, with nothing left beside it. The
// file system is a small one of the test's own, where a mount namespace can
// be had.
TEST_F(VnrCardTool, ExportAllEndsWithTheDefaultCardWhenItHoldsAValue) {
    MakeCard(u"Home", {{u"FName", u"H"}});
    // The blank values have to be written before Company; the other way round they would wipe it.
    // The default card then holds one value with text and counts as a card worth exporting.
    WriteBlankCardValues(CARD_ROOT);
    CRegistry().SetString(HKEY_CURRENT_USER, CARD_ROOT, u"Company", u"Acme");
    const RunResult all = Run({"export", "--all"});
    ASSERT_EQ(all.code, 0) << all.err;
    const RunResult home = Run({"export", "Home"});
    const RunResult fallback = Run({"export", "--default"});
    // Compares bytes, not just names: the export of all cards is the single exports put end to
    // end, the default card after the named ones.
    EXPECT_EQ(all.out, home.out + fallback.out);
    // The default card has no name to carry, which is why the import below has to find one, and
    // takes the company "Acme".
    EXPECT_EQ(fallback.out.find("X-VELNORA-CARD"), std::string::npos) << fallback.out;

    // Into a second device it comes as a card of its own, named as an
    // import names a card without one.
    const fs::path other = Folder() / "other";
    WriteFile(Folder() / "all.vcf", all.out);
    const RunResult imported = RunProgram(
        Folder(), {VNR_CARD_BINARY, "--device", other.string(), "import", (Folder() / "all.vcf").string()});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported Home\nimported Acme\n");
    vnr::registry::UseFolder(other);
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\Acme"), CardOf({{u"Company", u"Acme"}}));
}

TEST_F(VnrCardTool, AnExportThatTheDiskCannotHoldLeavesTheEarlierExport) {
    // More than the page the earlier export frees when it is emptied.
    for (const char16_t* name : {u"A", u"B", u"C", u"D"}) {
        // Four cards with two texts of 500 characters make 4000 bytes. The BEGIN, VERSION and END
        // lines add 37 bytes a card, 148 in all, so the export passes a page of 4096 bytes even
        // before property names are counted.
        MakeCard(name,
                 {{u"Slogans", std::u16string(500, u's')}, {u"Certifications", std::u16string(500, u'c')}});
    }
    const fs::path small = Folder() / "small";
    fs::create_directories(small);
    // The script's arguments are the mount point twice, the binary and the device. The mount uses
    // the first and shifts it away, after which $1 is the mount point again, $2 the binary and $3
    // the device. dd writes until nothing fits, so its own error is expected and discarded. The
    // code 99 is kept for a mount that failed.
    const std::string shell =
        "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 99; shift\n"
        "printf 'earlier export' >\"$1\"/cards.vcf\n"
        "dd if=/dev/zero of=\"$1\"/filler bs=1024 2>/dev/null\n"
        "\"$2\" --device \"$3\" export --all \"$1\"/cards.vcf\n"
        "echo \"exit $?\"; cat \"$1\"/cards.vcf; echo; ls \"$1\"\n";
    // unshare gives the script a mount namespace and a user mapped to root in it, so the mount
    // needs no real privileges and vanishes with the shell. The "sh" after the script becomes $0.
    const RunResult run =
        RunProgram(Folder(), {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", shell, "sh", small.string(),
                              small.string(), VNR_CARD_BINARY, Device().string()});
    // Two ways of not getting the small file system: unshare itself refuses, and says so under its
    // own name, or the mount inside fails with 99. Neither says anything about vnr-card.
    if (run.code == 99 || run.err.starts_with("unshare:")) {
        GTEST_SKIP() << "no private mount namespace here: " << run.err;
    }
    // The listing is part of the check: a temporary file left by the failed export would appear
    // beside cards.vcf and filler.
    EXPECT_EQ(run.out, "exit 1\nearlier export\ncards.vcf\nfiller\n");
    EXPECT_EQ(run.err, "vnr-card: " + (small / "cards.vcf").string() + ": No space left on device\n");
}

// One import that must change nothing. The test compares the whole of standard error, so message
// holds everything up to the closing line that the loop adds, over several lines where a card is
// skipped. The input stays empty when the arguments name a fixture.
struct RefusalCase {
    const char* behaviour;
    std::vector<std::string> arguments;
    std::string input;
    std::string message;  // the first line of standard error
};

TEST_F(VnrCardTool, ARefusedImportLeavesTheRegistryByteForByte) {
    // The existing card gives the refused imports something to damage, and is the one that the
    // --skip-existing case meets.
    MakeCard(u"Ann Lee", {{u"FName", u"Ann"}, {u"Department", u"Old"}});
    const std::string ann = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nEND:VCARD\r\n";
    const std::string bo = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kim;Bo;;;\r\nFN:Bo Kim\r\nEND:VCARD\r\n";
    const std::string none = "vnr-card: no card could be taken";
    const RefusalCase cases[] = {
        {"a second card that never ends",
         {"import", Fixture("malformed-second-card-unended.vcf")},
         "",
         "vnr-card: " + Fixture("malformed-second-card-unended.vcf") +
             ": line 6: the card that begins here has no END:VCARD"},
        {"half a quoted-printable escape in a value the card keeps",
         {"import", Fixture("malformed-quoted-printable.vcf")},
         "",
         "vnr-card: " + Fixture("malformed-quoted-printable.vcf") +
             ": line 1: skipped \"Ann Lee\": NOTE on line 6: the quoted-printable value has a '=' without "
             "two "
             "hex digits\n" +
             none},
        {"a property without ':'",
         {"import", Fixture("malformed-no-colon.vcf")},
         "",
         "vnr-card: " + Fixture("malformed-no-colon.vcf") +
             ": line 5: a property needs a ':' between its name and its value"},
        {"a name with a control character, which the picker never lists",
         {"import", "-"},
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Evil\x1b[2J\r\nEND:VCARD\r\n",
         "vnr-card: standard input: line 1: skipped \"Evil\x1b[2J\": a card name cannot hold a line break or "
         "another control character\n" +
             none},
        {"a name with a line separator, a line break of Unicode's own",
         {"import", "-"},
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\u2028Lee\r\nEND:VCARD\r\n",
         "vnr-card: standard input: line 1: skipped \"Ann\u2028Lee\": a card name cannot hold a line break "
         "or another control character\n" +
             none},
        {"a name given with a next-line character",
         {"import", "-", "--as", "Ann\u0085Lee"},
         bo,
         "vnr-card: standard input: line 1: skipped \"Ann\u0085Lee\": a card name cannot hold a line break "
         "or another control character\n" +
             none},
        {"a name given of blanks only",
         {"import", "-", "--as", "   "},
         bo,
         "vnr-card: standard input: line 1: skipped \"   \": a card name cannot be blanks only\n" + none},
        {"a name with a backslash",
         {"import", "-", "--as", "a\\b"},
         bo,
         "vnr-card: standard input: line 1: skipped \"a\\b\": a card name cannot contain a backslash\n" +
             none},
        {"a name too long for a card",
         {"import", "-"},
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + std::string(260, 'n') + "\r\nEND:VCARD\r\n",
         "vnr-card: standard input: line 1: skipped \"" + std::string(260, 'n') +
             "\": a card name can have at most 259 characters\n" + none},
        {"cards with no name, company, e-mail address or number",
         {"import", "-"},
         "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:met at the fair\r\nBDAY:2000-01-01\r\nURL:x\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n",
         "vnr-card: standard input: line 1: skipped the card of NOTE met at the fair, BDAY 2000-01-01: it "
         "has "
         "no name, company, e-mail address or number\nvnr-card: standard input: line 7: skipped an empty "
         "card: "
         "it has no name, company, e-mail address or number\n" +
             none},
        {"one name for two cards",
         {"import", "-", "--as", "X"},
         bo + ann,
         "vnr-card: standard input holds 2 cards; --as names one"},
        {"a file that is no vCard",
         {"import", "-"},
         "Windows Registry Editor Version 5.00\r\n",
         "vnr-card: standard input: line 1: a card begins with BEGIN:VCARD"},
        {"a value in a character set iconv does not know",
         {"import", "-"},
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=X-NO-SUCH-SET:\xF0\r\nEND:VCARD\r\n",
         "vnr-card: standard input: line 1: skipped a card: FN on line 3: the character set "
         "X-NO-SUCH-SET is not known\n" +
             none},
        {"an existing card kept by --skip-existing",
         {"import", "-", "--skip-existing"},
         ann,
         "vnr-card: standard input: line 1: kept the card \"Ann Lee\" that is there already\n"
         "vnr-card: imported 0 cards, kept 1 that is there already"},
        {"an AGENT card that never ends, so that its card has no end",
         {"import", "-"},
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:X\r\nEND:"
         "VCARD\r\n",
         "vnr-card: standard input: line 1: the card that begins here has no END:VCARD"},
        {"a UTF-16 file without a byte order mark",
         {"import", "-"},
         std::string("B\0E\0G\0I\0N\0", 10),
         "vnr-card: standard input: line 1: the file is UTF-16 without a byte order mark; save it as UTF-8, "
         "or "
         "as UTF-16 with one"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Taken anew for each case, so that a change is blamed on the run that made it. It also
        // closes this process's registry before vnr-card starts.
        const std::string before = RegistryState();
        const RunResult run = Run(c.arguments, c.input);
        // Keeping an existing card is what the user asked for, so that run succeeds and lacks the
        // "nothing was imported" line. The option stands last in its case, which is what this
        // looks at.
        const bool kept = c.arguments.back() == "--skip-existing";
        EXPECT_EQ(run.code, kept ? 0 : 1);
        EXPECT_EQ(run.err, c.message + (kept ? "\n" : "\nvnr-card: nothing was imported\n"));
        EXPECT_EQ(run.out, "");
        // Compared as a truth value, because EXPECT_EQ would print both database files into the
        // log on a difference.
        EXPECT_TRUE(RegistryState() == before) << "the registry changed";
    }
}

// A 2.1 card as desktop address books write it: Windows code page values and
// the card of an assistant on the lines of its AGENT property.
TEST_F(VnrCardTool, ADesktopCardIsImportedWithoutItsAgentAndSaysWhichLinesWereLeftOut) {
    const std::string file = Fixture("v21-desktop-agent.vcf");
    const RunResult run = Run({"import", file});
    // A left-out AGENT card is a notice and no failure: the code is 0, the notice goes to standard
    // error, and standard output has just the imported name.
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "vnr-card: " + file + ": line 7: the AGENT card of lines 8 to 12 is left out\n");
    EXPECT_EQ(run.out, "imported J\u00FCrgen M\u00FCller\n");
    // The dash, the euro sign and the low quotation mark do not exist in Latin-1, so they come out
    // right only if the Windows code page is really applied. The line break inside Slogans is
    // stored as CR LF.
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\J\u00FCrgen M\u00FCller"),
              CardOf({{u"FName", u"J\u00FCrgen"},
                      {u"LName", u"M\u00FCller"},
                      {u"Company", u"B\u00E4ckerei M\u00FCller \u2013 seit 1910"},
                      {u"Telephone", u"+49 30 1234567"},
                      {u"Email", u"j.mueller@baeckerei.example"},
                      {u"Slogans", u"Br\u00F6tchen ab 6 Uhr \u2013 \u20AC 0,50\r\n\u201EFrisch\u201C"}}));
}

// Nothing is said to be left out of an import that is refused as a whole.
TEST_F(VnrCardTool, ARefusedImportSaysNothingOfTheAgentCardLeftOut) {
    const std::string file = Fixture("v21-desktop-agent.vcf");
    // The file is the one that imports well above; the backslash in the name given with --as is
    // what gets it refused.
    const RunResult again = Run({"import", file, "--as", "a\\b"});
    EXPECT_NE(again.code, 0);
    EXPECT_NE(again.err.find("nothing was imported"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("left out"), std::string::npos) << again.err;
}

TEST_F(VnrCardTool, ReplaceTakesTheCardsPlace) {
    MakeCard(u"Ann Lee", {{u"FName", u"Ann"}, {u"Department", u"Old"}, {u"Mobile", u"1"}});
    // A value outside the card's own set, written directly. It tells a card that was replaced from
    // one whose known values were merely overwritten.
    CRegistry().SetString(HKEY_CURRENT_USER, u"Software\\VNR\\Ann Lee", u"Stray", u"left by another program");
    const RunResult run =
        Run({"import", "-", "--replace"},
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:ann lee\r\nTEL;TYPE=CELL:2\r\n"
            "END:VCARD\r\n");
    ASSERT_EQ(run.code, 0) << run.err;
    // Department is gone although the new card does not mention it, and Mobile went from 1 to 2:
    // nothing of the old card is merged in.
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\ann lee"),
              CardOf({{u"FName", u"Ann"}, {u"LName", u"Lee"}, {u"Mobile", u"2"}}));
    CRegistry reg;
    // The names differ only in case, so they mean the same card. There must be one key afterwards,
    // and it must carry the spelling of the imported card.
    EXPECT_EQ(reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT), 1U);
    EXPECT_EQ(reg.EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT, 0), CString(u"ann lee"));
    // Counts what is stored, blanks included: three values hold text, yet 24 are there.
    // ReadCardValues does not return the blank ones. A surviving Stray would raise the count.
    EXPECT_EQ(reg.CountValues(HKEY_CURRENT_USER, u"Software\\VNR\\ann lee"), 24U);
}

TEST_F(VnrCardTool, ImportCutsLongTextsAsTheCardStoreDoesAndSaysSo) {
    // The limit counts UTF-16 units. The 510 letters and the two halves of the pair make 512, so a
    // cut at 511 would leave half a character; the whole pair goes, and 510 letters remain.
    const std::string slogan = std::string(510, 's') + "\xF0\x9F\x8E\x89" + "tail";  // a pair across the cut
    const RunResult run =
        Run({"import", "-"}, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long\r\nNOTE:" + slogan + "\r\nEND:VCARD\r\n");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "vnr-card: Long: Slogans was cut to the 511 characters a card value holds\n");
    EXPECT_EQ(ReadCardValues(u"Software\\VNR\\Long")[u"Slogans"], std::u16string(510, u's'));
}

TEST_F(VnrCardTool, AnImportTheRegistryDoesNotKeepFails) {
    MakeCard(u"Home", {});
    // Makes the card's registry read-only, files and folder both. The -wal and -shm files may be
    // absent, so the results are not checked. The folder is writable again right after the run,
    // since nothing can be removed from it otherwise.
    for (const char* file : {"registry.db", "registry.db-wal", "registry.db-shm"}) {
        ::chmod((Device() / file).c_str(), 0400);
    }
    ::chmod(Device().c_str(), 0500);
    // Root may write whatever the file modes say, which would let the import succeed; the command
    // is therefore wrapped so that the modes count for it.
    const RunResult run = RunProgram(
        Folder(), vnr::test::WithoutFileModeOverrides({VNR_CARD_BINARY, "--device", Device().string(),
                                                       "import", Fixture("v30-grouped.vcf")}));
    ::chmod(Device().c_str(), 0700);
    EXPECT_EQ(run.code, 1);
    // Refused before the first card is written, as every writer refuses a registry it cannot write.
    EXPECT_NE(run.err.find("the registry is read-only here"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("vnr-card: nothing was imported\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// Reads a QR code back with an independent decoder. The run keeps its stream files in the
// picture's folder, replacing those of the run before, so a result needed later must already be in
// a RunResult.
std::string Decoded(const fs::path& png) {
    const RunResult run = RunProgram(png.parent_path(), {"/usr/bin/zbarimg", "--raw", "-q", png.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    std::string text = run.out;
    // Takes off one line feed and no more: the vCard ends in CR LF itself, so the decoder's output
    // ends in "\\r\\n\\n" and the text must keep "\\r\\n".
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();  // zbarimg ends each symbol's text with a line feed
    }
    return text;
}

TEST_F(VnrCardTool, TheQrCodeHoldsTheCardsVCardThreeText) {
    Values full;
    for (const auto& [name, value] : beamtest::FullCard()) {
        full.emplace_back(name, std::u16string(value.View()));
    }
    MakeCard(u"Full", full);
    MakeCard(u"Short", {{u"FName", u"Ann"}, {u"Company", u"A, B; C"}});
    // A short text with a few letters beyond ASCII, which readers take for
    // Shift JIS unless the code says UTF-8.
    MakeCard(u"Accents", {{u"FName", u"Zo\u00EB"}, {u"LName", u"Stra\u00DFe"}});
    for (const char* card : {"Full", "Short", "Accents"}) {
        SCOPED_TRACE(card);
        const fs::path png = Folder() / "card.png";
        const RunResult qr = Run({"qr", card, png.string()});
        ASSERT_EQ(qr.code, 0) << qr.err;
        // The code holds vCard 3.0, so the export it is compared with asks for that version by
        // name.
        const RunResult exported = Run({"export", card, "--format", "3.0"});
        ASSERT_EQ(exported.code, 0);
        EXPECT_EQ(Decoded(png), exported.out);
    }
}

TEST_F(VnrCardTool, TheTerminalQrCodeReadsAsTheSameVCard) {
    MakeCard(u"Short", {{u"FName", u"Ann"}, {u"Slogans", u"Gr\u00FC\u00DFe, always"}});
    const RunResult qr = Run({"qr", "Short"});
    ASSERT_EQ(qr.code, 0) << qr.err;
    EXPECT_EQ(qr.out.find('\x1b'), std::string::npos) << "colours when the output is no terminal";
    std::vector<std::u16string> lines;
    // Splits at line feeds and converts each line to UTF-16, where a half block is one unit; in
    // UTF-8 it takes three bytes and size() would not give the width in modules.
    for (std::size_t start = 0, end = 0; (end = qr.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(vnr::Utf8ToUtf16(qr.out.substr(start, end - start)));
    }
    // With a quiet zone of four modules on each side the smallest code is 21 + 8 = 29 rows high,
    // and two rows to a line make (29 + 1) / 2 = 15 lines.
    ASSERT_GE(lines.size(), 15U);  // the smallest code, 21 modules and the quiet zone, on two rows a line
    const std::size_t width = lines[0].size();
    EXPECT_EQ((width + 1) / 2, lines.size()) << "not square";
    EXPECT_EQ(lines.front(), std::u16string(width, u' ')) << "no quiet zone above";
    EXPECT_EQ(lines.back(), std::u16string(width, u' ')) << "no quiet zone below";

    // The half blocks back into modules, and those into a picture for zbarimg.
    vnr::cardtool::QrModules modules;
    modules.width = static_cast<int>(width);
    for (std::size_t row = 0; row < width; ++row) {
        const std::u16string& line = lines[row / 2];
        ASSERT_EQ(line.size(), width);
        for (char16_t cell : line) {
            ASSERT_TRUE(cell == u' ' || cell == u'\u2580' || cell == u'\u2584' || cell == u'\u2588');
            const bool top = cell == u'\u2580' || cell == u'\u2588';
            const bool bottom = cell == u'\u2584' || cell == u'\u2588';
            modules.dark.push_back(row % 2 == 0 ? top : bottom);
        }
    }
    std::string png;
    std::string error;
    // Draws the modules in this process, so that what zbarimg reads depends on the printed
    // characters alone and not on the program's own PNG output.
    ASSERT_TRUE(vnr::cardtool::QrPng(modules, png, error)) << error;
    WriteFile(Folder() / "drawn.png", png);
    EXPECT_EQ(Decoded(Folder() / "drawn.png"), Run({"export", "Short"}).out);
}

TEST_F(VnrCardTool, ACardTooLargeForAQrCodeIsRefused) {
    Values values;
    // Each value is 300 characters, below the 511 at which texts are cut, but 600 bytes in UTF-8.
    // Five of them make 3000 bytes, already more than the 2953 the largest QR code can hold.
    for (LPCWSTR name : g_aszCardValueNames) {
        values.emplace_back(name, std::u16string(300, u'\u00E9'));
    }
    MakeCard(u"Huge", values);
    const fs::path png = Folder() / "huge.png";
    const RunResult qr = Run({"qr", "Huge", png.string()});
    EXPECT_EQ(qr.code, 1);
    EXPECT_NE(qr.err.find("too large for a QR code"), std::string::npos) << qr.err;
    // The refusal must come before the file is created, or an empty picture would be left behind.
    EXPECT_FALSE(fs::exists(png));
}

// One command line and how its answer begins. Only the beginning is compared, so the usage text
// and the version can grow without touching the table.
struct UsageCase {
    std::vector<std::string> arguments;
    int code;
    std::string start;  // of standard error, or of standard output when the run succeeds
};

TEST_F(VnrCardTool, TheCommandLineIsCheckedBeforeAnythingIsDone) {
    // The card has to exist so that the qr case with a bad path fails at the file and not at the
    // name.
    MakeCard(u"Home", {});
    // The code 2 stands for a command line that is wrong in itself, 1 for a proper one that could
    // not be carried out. "--format=" with nothing behind it counts as a missing value, just like
    // "--format" at the end.
    const UsageCase cases[] = {
        {{"--help"}, 0, "usage: vnr-card [--device DIR] COMMAND ..."},
        {{"--version"}, 0, "vnr-card "},
        {{}, 2, "vnr-card: no command given\nusage: vnr-card"},
        {{"dump"}, 2, "vnr-card: unknown command dump\nusage"},
        {{"--verbose", "list"}, 2, "vnr-card: unknown option --verbose\nusage"},
        {{"export", "Home", "--format="}, 2, "vnr-card: --format needs a value\nusage"},
        {{"import", "-", "--quiet=yes"}, 2, "vnr-card: --quiet takes no value"},
        {{"import", "-", "--replace", "--skip-existing"},
         2,
         "vnr-card: give --replace or --skip-existing, not both"},
        {{"import", "-", "--charset", "X-NO-SUCH-SET"},
         2,
         "vnr-card: --charset: the character set X-NO-SUCH-SET is not known"},
        {{"list", "extra"}, 2, "vnr-card: list takes no arguments"},
        {{"show"}, 2, "vnr-card: show needs a card name or --default"},
        {{"show", "Home", "Away"}, 2, "vnr-card: show takes one card"},
        {{"show", "--all", "Home"}, 2, "vnr-card: unknown option --all"},
        {{"export", "Home", "--format", "5.0"}, 2, "vnr-card: --format takes 2.1, 3.0 or 4.0"},
        {{"export", "Home", "--format"}, 2, "vnr-card: --format needs a value"},
        {{"export", "Home", "a.vcf", "b.vcf"}, 2, "vnr-card: export takes one card (or --all) and one FILE"},
        {{"export", "--all", "--default"}, 2, "vnr-card: give --all or --default, not both"},
        {{"import"}, 2, "vnr-card: import takes FILE (or - for standard input)"},
        {{"import", "-", "--as"}, 2, "vnr-card: --as needs a value"},
        {{"import", "-", "--replace", "--replace"}, 2, "vnr-card: --replace is given twice"},
        {{"qr", "Home", "a.png", "b.png"}, 2, "vnr-card: qr takes one card and an optional FILE.png"},
        {{"export", "Away"}, 1, "vnr-card: no card named \"Away\""},
        {{"import", "/nonexistent/card.vcf"},
         1,
         "vnr-card: /nonexistent/card.vcf: No such file or directory"},
        {{"qr", "Home", "/nonexistent/card.png"},
         1,
         "vnr-card: /nonexistent/card.png: No such file or directory"},
    };
    for (const UsageCase& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) {
            joined += argument + " ";
        }
        SCOPED_TRACE(joined);
        const std::string before = scratch::Snapshot();
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.code, c.code) << run.err;
        // The expected code picks the stream. An output shorter than the expected beginning gives
        // a shorter substr and so fails the comparison.
        EXPECT_EQ((c.code == 0 ? run.out : run.err).substr(0, c.start.size()), c.start);
        EXPECT_EQ(scratch::Snapshot(), before);
    }
}

TEST_F(VnrCardTool, AForeignRegistryIsRefusedUntouched) {
    // No card is made here, so the folder may not exist yet, and WriteFile does not create
    // folders.
    fs::create_directories(Device());
    WriteFile(Device() / "registry.db", "this is no registry");
    // One command that reads and one that writes: neither may repair, replace or initialise a file
    // that is not a registry. The contents are checked after each.
    const std::vector<std::vector<std::string>> commands = {{"list"}, {"import", Fixture("v30-grouped.vcf")}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const RunResult run = Run(command);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("registry.db"), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(Device() / "registry.db"), "this is no registry");
    }
}

}  // namespace
}  // namespace cardtest
