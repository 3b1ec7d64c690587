// The same book through a client no one here wrote: Debian's vdirsyncer
// keeps it as a folder of .vcf files, which vobject reads.
#include <nlohmann/json.hpp>

#include "tests/sync/SyncFixture.h"

namespace synctest {
namespace {

// Runs cards back and forth between devices and a vdirsyncer folder through one CardDAV book,
// checking each end. The fixture configures vdirsyncer with the folder as side a and the server as
// side b. Sync moves cards between a device and the server, while Vdir("sync") does so between the
// folder and the server, so a change crosses from one end to the other only after both have run,
// the changed side first. Results are read from the device's values, from the text Sync prints,
// and from the folder's files as parsed by vobject.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The configuration, the status and the vcf folder all lie under Folder(), so successive Vdir
// calls in a test continue from the state the previous one left.
class Vdirsyncer : public SyncFixture {
protected:
    void SetUp() override {
        // The base comes first because the lines below already use Folder() and the server's
        // address.
        SyncFixture::SetUp();
        fs::create_directories(Folder() / "vcf");
        // The local folder is a and the server is b, so "b wins" makes vdirsyncer settle its own
        // conflicts for the server without asking.
        cardtest::WriteFile(
            Folder() / "vdirsyncer.conf",
            "[general]\nstatus_path = \"" + (Folder() / "vdirsyncer-status").string() +
                "/\"\n\n[pair book]\na = \"book_local\"\nb = \"book_remote\"\ncollections = null\n"
                "conflict_resolution = \"b wins\"\n\n"
                "[storage book_local]\ntype = \"filesystem\"\npath = \"" +
                (Folder() / "vcf").string() +
                "/\"\nfileext = \".vcf\"\n\n"
                "[storage book_remote]\ntype = \"carddav\"\nurl = \"" +
                Server().BookUrl() + "\"\nusername = \"" + RadicaleServer::kUser + "\"\npassword = \"" +
                RadicaleServer::kPassword + "\"\n");
        // vdirsyncer wants a pair discovered before its first sync. The two "y" lines answer
        // questions it may ask, since nobody is at the keyboard.
        const RunResult discover = Vdir("discover", "y\ny\n");
        ASSERT_EQ(discover.code, 0) << discover.out << discover.err;
    }

    RunResult Vdir(const std::string& command, const std::string& input = "") {
        return cardtest::RunProgram(
            Folder(), {"/usr/bin/vdirsyncer", "-c", (Folder() / "vdirsyncer.conf").string(), command}, input);
    }

    std::vector<fs::path> Files() {
        std::vector<fs::path> files;
        // directory_iterator promises no order, so callers count the files, search them all, or
        // take the first only once they know there is just one.
        for (const auto& entry : fs::directory_iterator(Folder() / "vcf")) {
            files.push_back(entry.path());
        }
        return files;
    }

    // The card of the folder as vobject reads it, by its X-VELNORA-CARD.
    nlohmann::json ReadByVobject(const fs::path& file) {
        const RunResult read =
            cardtest::RunProgram(Folder(), {"/usr/bin/python3", VNR_VCARD_READER, file.string()});
        // A function that returns a value can't use ASSERT, so a failed read is recorded here and
        // execution goes on. Output that isn't JSON then throws in parse, and an empty array
        // throws in at(0).
        EXPECT_EQ(read.code, 0) << read.err;
        const nlohmann::json cards = nlohmann::json::parse(read.out);
        EXPECT_EQ(cards.size(), 1U) << file;
        return cards.at(0);
    }

    // The file vdirsyncer keeps for the card Velnora calls name.
    fs::path FileOf(const std::string& name) {
        // Searches by content, so the file names vdirsyncer chooses don't matter. An empty path
        // means that no file holds the card.
        for (const fs::path& file : Files()) {
            const std::string text = cardtest::ReadFile(file);
            // The line end is part of the match: without it "Card 1" would also find "Card 1 (from
            // server)". Both CRLF and bare LF are accepted.
            if (Contains(text, "X-VELNORA-CARD:" + name + "\r\n") ||
                Contains(text, "X-VELNORA-CARD:" + name + "\n")) {
                return file;
            }
        }
        return fs::path();
    }
};

TEST_F(Vdirsyncer, SeesVelnorasCardsAndACardItUploadsComesIntoADevice) {
    PutCards("a", 1, 5);
    ASSERT_EQ(Sync("a").code, 0);
    RunResult vdir = Vdir("sync");
    ASSERT_EQ(vdir.code, 0) << vdir.err;
    ASSERT_EQ(Files().size(), 5U);
    std::set<std::string> uids;
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i);
        const fs::path file = FileOf("Card " + n);
        ASSERT_FALSE(file.empty());
        const nlohmann::json card = ReadByVobject(file);
        EXPECT_EQ(card["VERSION"][0]["value"], "3.0");
        // The semicolon belongs to the family name. Were it not escaped in the file, vobject would
        // split there and " Sohn 1" would land in the given name at index 1.
        EXPECT_EQ(card["N"][0]["value"][0], "M\u00FCller; Sohn " + n);
        EXPECT_EQ(card["N"][0]["value"][1], "J\u00FCrgen " + n);
        EXPECT_EQ(card["ORG"][0]["value"][0], "B\u00E4ckerei M\u00FCller; Konditorei " + n);
        EXPECT_EQ(card["EMAIL"][0]["value"], "juergen@example.de " + n);
        // ADR's parts are post box, extended address, street and then city, hence index 3.
        EXPECT_EQ(card["ADR"][0]["value"][3], "K\u00F6ln " + n);
        // Checked before the read below, as operator[] on a const json must not be given an absent
        // key.
        ASSERT_TRUE(card.contains("UID"));
        uids.insert(card["UID"][0]["value"].get<std::string>());
    }
    // The set drops duplicates, so two cards sharing a UID would leave fewer than five.
    EXPECT_EQ(uids.size(), 5U) << "each card has a UID of its own";

    // A card made beside vdirsyncer's files goes up, then into device B.
    cardtest::WriteFile(Folder() / "vcf" / "from-laptop.vcf",
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:from-laptop-1\r\nN:Okafor;Ngozi;;;\r\nFN:Ngozi "
                        "Okafor\r\nORG:Lagos Freight;Imports\r\nTEL;TYPE=WORK,VOICE:+234 1 555 0100\r\n"
                        "EMAIL;TYPE=INTERNET:ngozi@example.ng\r\nEND:VCARD\r\n");
    vdir = Vdir("sync");
    ASSERT_EQ(vdir.code, 0) << vdir.err;
    // Device a has synced before and gets just the new card, whereas b starts with nothing and
    // gets all six, so the output is searched for one line and not compared whole.
    for (const char* device : {"a", "b"}) {
        SCOPED_TRACE(device);
        const RunResult run = Sync(device);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "down \"Ngozi Okafor\"\n")) << run.out;
        const CardValues card = ValuesOf(device, u"Ngozi Okafor");
        EXPECT_EQ(card[u"LName"], u"Okafor");
        // ORG:Lagos Freight;Imports is split at its semicolon: the first part is the company, the
        // second the department.
        EXPECT_EQ(card[u"Company"], u"Lagos Freight");
        EXPECT_EQ(card[u"Department"], u"Imports");
        EXPECT_EQ(card[u"Telephone"], u"+234 1 555 0100");
        EXPECT_EQ(card[u"Email"], u"ngozi@example.ng");
    }
    EXPECT_EQ(NamesOn("a").size(), 6U);
    EXPECT_EQ(NamesOn("b"), NamesOn("a"));
}

TEST_F(Vdirsyncer, WhatNoCardValueHoldsStaysOnTheServerThroughAChangeMadeOnADevice) {
    cardtest::WriteFile(Folder() / "vcf" / "laptop.vcf",
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:laptop-2\r\nN:Sato;Yuki;;;\r\nFN:Yuki Sato\r\n"
                        "NICKNAME:Yu\r\nBDAY:1984-02-29\r\nitem1.X-ABLABEL:assistant\r\n"
                        "X-SOCIALPROFILE;TYPE=\"x,y\":https://example.org/yuki\\,sato\r\n"
                        "EMAIL;TYPE=INTERNET:yuki@example.jp\r\nEND:VCARD\r\n");
    ASSERT_EQ(Vdir("sync").code, 0);
    ASSERT_EQ(Sync("a").code, 0);
    SetValue("a", u"Yuki Sato", u"Email", u"yuki.sato@example.jp");
    const RunResult a = Sync("a");
    ASSERT_EQ(a.code, 0) << a.err;
    // The whole output is compared, so an extra download or conflict would fail here too.
    EXPECT_EQ(a.out, "up \"Yuki Sato\"\n1 up, 0 down, 0 deleted here, 0 deleted there, 0 conflicts\n");
    ASSERT_EQ(Vdir("sync").code, 0);
    // Still one file: the change updated the existing card and did not add a second one beside it.
    ASSERT_EQ(Files().size(), 1U);
    const nlohmann::json card = ReadByVobject(Files()[0]);
    EXPECT_EQ(card["EMAIL"][0]["value"], "yuki.sato@example.jp");
    EXPECT_EQ(card["UID"][0]["value"], "laptop-2");
    EXPECT_EQ(card["NICKNAME"][0]["value"], "Yu");
    EXPECT_EQ(card["BDAY"][0]["value"], "1984-02-29");
    EXPECT_EQ(card["X-ABLABEL"][0]["value"], "assistant");
    // The file holds "yuki\,sato"; the backslash is vCard escaping and goes when the value is
    // read.
    EXPECT_EQ(card["X-SOCIALPROFILE"][0]["value"], "https://example.org/yuki,sato");
    // vobject reads the quoted "x,y" as two types in upper case, so the parameter has to come back
    // with both.
    EXPECT_EQ(card["X-SOCIALPROFILE"][0]["types"], nlohmann::json::array({"X", "Y"}));
}

TEST_F(Vdirsyncer, ACardChangedOnADeviceAndThroughVdirsyncerKeepsBothVersions) {
    PutCard("a", CardName(1), NumberedCard(1));
    PutCard("a", CardName(2), NumberedCard(2));
    ASSERT_EQ(Sync("a").code, 0);
    ASSERT_EQ(Vdir("sync").code, 0);

    // Card 1 changed on both sides: kept side by side.
    SetValue("a", CardName(1), u"Mobile", u"+1 555 0111");
    // An ASSERT that fails in here leaves only the lambda, not the test.
    const auto changeThroughVdirsyncer = [this](const std::string& name, const std::string& email) {
        const fs::path file = FileOf(name);
        ASSERT_FALSE(file.empty()) << name;
        std::string text = cardtest::ReadFile(file);
        const std::size_t start = text.find("EMAIL;");
        // Stops at the first CR or LF, so the replacement covers the EMAIL line's text and keeps
        // its line ending.
        const std::size_t end = text.find_first_of("\r\n", start);
        text.replace(start, end - start, "EMAIL;TYPE=INTERNET:" + email);
        cardtest::WriteFile(file, text);
        // Puts the edit on the server while the device's own change is still unsent, which is what
        // makes the next Sync a conflict.
        const RunResult vdir = Vdir("sync");
        ASSERT_EQ(vdir.code, 0) << vdir.err;
    };
    changeThroughVdirsyncer("Card 1", "laptop@example.org");
    RunResult a = Sync("a");
    // A conflict where both versions are kept ends with exit code 3; the run that follows it, and
    // the one with --prefer server, end with 0.
    EXPECT_EQ(a.code, 3) << a.out << a.err;
    EXPECT_TRUE(Contains(a.out,
                         "conflict \"Card 1\": the device's card kept; the server's version is beside it "
                         "as \"Card 1 (from server)\"\n"))
        << a.out;
    EXPECT_TRUE(Contains(a.out, "0 up, 0 down, 0 deleted here, 0 deleted there, 1 conflict\n")) << a.out;
    CardValues device = NumberedCard(1);
    device[u"Mobile"] = u"+1 555 0111";
    CardValues server = NumberedCard(1);
    server[u"Email"] = u"laptop@example.org";
    // Whole cards are compared: the device's has the new Mobile and the old Email, the server's
    // copy the reverse, so nothing was merged.
    EXPECT_EQ(ValuesOf("a", CardName(1)), device);
    EXPECT_EQ(ValuesOf("a", u"Card 1 (from server)"), server);
    // Nothing lost on the server either: vdirsyncer gets both.
    ASSERT_EQ(Vdir("sync").code, 0);
    // Card 1, its "(from server)" copy and the untouched Card 2.
    EXPECT_EQ(Files().size(), 3U);
    EXPECT_EQ(ReadByVobject(FileOf("Card 1"))["TEL"].size(), 4U);
    EXPECT_EQ(ReadByVobject(FileOf("Card 1 (from server)"))["EMAIL"][0]["value"], "laptop@example.org");
    a = Sync("a");
    EXPECT_EQ(a.code, 0) << a.out << a.err;
    // The conflict is settled for good: another run finds nothing to move and doesn't report it
    // again.
    EXPECT_EQ(a.out, "0 up, 0 down, 0 deleted here, 0 deleted there, 0 conflicts\n");

    // Card 2 changed on both sides, the server preferred.
    SetValue("a", CardName(2), u"Mobile", u"+1 555 0122");
    changeThroughVdirsyncer("Card 2", "laptop2@example.org");
    a = Sync("a", {"--prefer", "server"});
    EXPECT_EQ(a.code, 0) << a.out << a.err;
    EXPECT_TRUE(Contains(a.out, "conflict \"Card 2\": the server's version taken\n")) << a.out;
    server = NumberedCard(2);
    server[u"Email"] = u"laptop2@example.org";
    // The device's new Mobile is gone, because preferring the server takes its card whole.
    EXPECT_EQ(ValuesOf("a", CardName(2)), server);
    // Still the three names from before, so no "(from server)" copy was made of Card 2.
    EXPECT_EQ(NamesOn("a").size(), 3U);
}

}  // namespace
}  // namespace synctest
