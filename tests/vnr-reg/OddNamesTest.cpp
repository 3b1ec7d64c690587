// vnr-reg with names that begin with what text handling takes for a byte
// order mark: imported from a .reg file and read back exactly, and a
// registry an older build made, which lost such a name, listed and mended.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "TestProcess.h"
#include "platform/base/Utf.h"
#include "tests/OddNames.h"
#include "tests/vnr-reg/VnrRegRun.h"

namespace {

namespace fs = std::filesystem;
using vnr::test::RunProgram;
using vnr::test::RunResult;
using vnr::test::TempFolder;
using vnr::test::WriteFile;

using vnrregtest::VnrReg;

// A .reg file as the export writes one: UTF-16LE with its byte order mark, CRLF.
std::string RegFile(const std::u16string& text) {
    // FF FE is the byte order mark of little-endian UTF-16, so the low byte of each unit comes
    // first below: U+0041 becomes 41 00.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST(VnrRegOddNames, AnImportedNameIsStoredExactlyAndNotTakenForAnother) {
    // A new folder for each name keeps one name's keys out of the next one's listing.
    for (const auto& odd : vnr::test::kOddNames) {
        SCOPED_TRACE(odd.what);
        TempFolder folder;
        const fs::path device = folder.Path() / "device";
        std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n";
        // With an empty plain name there would be no key name to write. Otherwise both names go
        // into the same file, and an import that took one for the other would merge two keys into
        // one.
        if (!odd.plain.empty()) {
            text += u"[HKEY_CURRENT_USER\\Software\\Odd\\" + odd.plain + u"]\r\n\"" + odd.plain +
                    u"\"=\"plain\"\r\n\r\n";
        }
        text += u"[HKEY_CURRENT_USER\\Software\\Odd\\" + odd.name + u"]\r\n\"" + odd.name + u"\"=\"" +
                odd.name + u"\"\r\n\r\n";
        WriteFile(folder.Path() / "odd.reg", RegFile(text));
        const RunResult imported = VnrReg(device, {"import", (folder.Path() / "odd.reg").string()});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;

        const std::string name = vnr::Utf16ToUtf8(odd.name);
        const std::string plain = vnr::Utf16ToUtf8(odd.plain);
        const RunResult listed = VnrReg(device, {"query", "HKCU\\Software\\Odd"});
        // The plain key is expected first, and both have to be listed, each under its exact bytes.
        EXPECT_EQ(listed.out, (odd.plain.empty() ? "" : "HKEY_CURRENT_USER\\Software\\Odd\\" + plain + "\n") +
                                  "HKEY_CURRENT_USER\\Software\\Odd\\" + name + "\n");
        EXPECT_EQ(VnrReg(device, {"query", "HKCU\\Software\\Odd\\" + name}).out,
                  name + "\tREG_SZ\t" + name + "\n");
        if (!odd.plain.empty()) {
            EXPECT_EQ(VnrReg(device, {"query", "HKCU\\Software\\Odd\\" + plain}).out,
                      plain + "\tREG_SZ\tplain\n");
        }
        // And out again as it came in.
        const RunResult exported = VnrReg(device, {"export", "HKCU\\Software\\Odd\\" + name, "-"});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        // The fragment is encoded just as the file is and loses its first two bytes, because the
        // byte order mark stands at the start of a file and not in the middle.
        EXPECT_NE(exported.out.find(RegFile(u"\"" + odd.name + u"\"=\"" + odd.name + u"\"").substr(2)),
                  std::string::npos);
    }
}

TEST(VnrRegOddNames, ACardAnOlderBuildStoredWithoutItsNameIsListedAndCanBeDeleted) {
    TempFolder folder;
    const fs::path device = folder.Path() / "device";
    // sqlite3_open creates a missing file but not the folder it belongs in.
    fs::create_directories(device);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((device / "registry.db").c_str(), &db), SQLITE_OK);
    // The registry is built by SQL and not by vnr-reg, so the program meets a layout and a lost
    // name that it did not write itself.
    ASSERT_EQ(sqlite3_exec(db, vnr::test::kSecondLayoutWithALostName, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // EF BB BF is U+FEFF in UTF-8. The card is listed under that name, and the listed path must
    // work when given back to query and delete, or the user could see the card but not remove it.
    const std::string lost = "HKEY_CURRENT_USER\\Software\\VNR\\\xEF\xBB\xBF";
    const RunResult listed = VnrReg(device, {"query", "HKCU\\Software\\VNR"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "HKEY_CURRENT_USER\\Software\\VNR\\Card001\n" + lost + "\n");
    EXPECT_EQ(VnrReg(device, {"query", lost, "FName"}).out, "FName\tREG_SZ\tBo\n");

    const RunResult deleted = VnrReg(device, {"delete", lost});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(VnrReg(device, {"query", "HKCU\\Software\\VNR"}).out,
              "HKEY_CURRENT_USER\\Software\\VNR\\Card001\n");
    // Deleting the odd card must leave its neighbour's value as it was.
    EXPECT_EQ(VnrReg(device, {"query", "HKCU\\Software\\VNR\\Card001"}).out, "FName\tREG_SZ\tAnn\n");
}

}  // namespace
