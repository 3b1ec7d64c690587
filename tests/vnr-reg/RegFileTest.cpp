/*
 * Checks that registry keys survive being written as .reg text and read back, and that key paths
 * and command-line data are taken or refused as they should be. Written turns trees built here
 * into file bytes, which go either to Parse, whose operations are compared with the input, or to
 * DecodeUtf16, for a look at the exact text. Refusals go through ExpectRefused, which wants the
 * line, a word of the reason and no operations, so that a bad file is not half carried out. The
 * later tests cut files short or hand them over in pieces. No registry is opened: the data stays
 * in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "platform/registry/Registry.h"
#include "tools/vnr-reg/KeyPath.h"
#include "tools/vnr-reg/RegFile.h"
#include "tools/vnr-reg/ValueText.h"

namespace {

using namespace std::string_literals;
using vnr::regfile::Action;
using vnr::regfile::Key;
using vnr::regfile::Operation;
using vnr::regfile::Parse;
using vnr::regfile::ParseResult;
using vnr::regfile::Value;

// Gives text as a registry stores it, in little-endian UTF-16. The terminator is two zero bytes
// and is optional, since stored text may lack it. u"A" with a terminator becomes 41 00 00 00.
std::vector<BYTE> Bytes(std::u16string_view text, bool terminator) {
    std::vector<BYTE> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    if (terminator) {
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

// Pads the text with zeros to 1024 bytes, which is room for 511 units and a terminator. "Ann"
// takes 8 bytes and is followed by 1016 zeros. Longer text would be cut by the resize and lose its
// terminator.
std::vector<BYTE> CardValue(std::u16string_view text) {
    std::vector<BYTE> bytes = Bytes(text, true);
    bytes.resize(1024, 0);
    return bytes;
}

// Skips the two bytes of the byte order mark and ignores an odd byte at the end. The casts to BYTE
// matter where char is signed: without them a byte such as 0xFC would be widened to a negative
// number and spoil the unit.
std::u16string DecodeUtf16(const std::string& bytes) {
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
    }
    return text;
}

// For trees that can be written whole: a name left out fails the test. The message reads front()
// just when that check fails, and the list then has an entry.
std::string Written(const std::vector<Key>& keys) {
    std::string out;
    std::vector<std::string> leftOut;
    vnr::regfile::Write(keys, out, leftOut);
    EXPECT_TRUE(leftOut.empty()) << leftOut.front();
    return out;
}

// A tree with every kind of data a registry holds.
std::vector<Key> SampleTree() {
    // Much of this data does not fit its type on purpose: text without a terminator or of an odd
    // length, a DWORD of two bytes, a lone surrogate, an unknown type. A writer that trusted the
    // type would lose bytes here. The 511 letters fill a card value exactly, 1022 bytes and the
    // terminator, and the 3000-byte blob is there to be wrapped over many lines.
    return {
        {u"HKEY_CURRENT_USER", {}},
        {u"HKEY_CURRENT_USER\\Software\\VNR",
         {{u"", REG_SZ, Bytes(u"default text", true)},
          {u"FName", REG_SZ, CardValue(u"Ann")},
          {u"Department", REG_SZ, CardValue(u"")},
          {u"Slogans", REG_SZ, CardValue(std::u16string(511, u's'))}}},
        {u"HKEY_CURRENT_USER\\Software\\VNR\\Home \"quoted\" [x]",
         {{u"plain", REG_SZ, Bytes(u"C:\\path \"in quotes\"", true)},
          {u"unterminated", REG_SZ, Bytes(u"abc", false)},
          {u"empty data", REG_SZ, {}},
          {u"odd", REG_SZ, {'a', 0, 'b'}},
          {u"two lines", REG_SZ, Bytes(u"one\r\ntwo", true)},
          {u"pair \xD83D\xDE00 and lone \xDC00", REG_SZ, Bytes(u"\xD83D\xDE00 \u00fc \xD800", true)},
          {u"back\\slash", REG_EXPAND_SZ, Bytes(u"%HOME%", true)},
          {u"count", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
          {u"short dword", REG_DWORD, {1, 2}},
          {u"blob", REG_BINARY, {0x00, 0xFF, 0x10}},
          {u"no bytes", REG_BINARY, {}},
          {u"many", REG_MULTI_SZ, Bytes(std::u16string(u"a\0b\0", 4), true)},
          {u"big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
          {u"odd type", 0x1234, {9}},
          {u"none", REG_NONE, {}}}},
        {u"HKEY_CURRENT_USER\\Software\\VNR\\Empty", {}},
        {u"HKEY_LOCAL_MACHINE\\Software\\Apps\\Velnora",
         {{u"Blob", REG_BINARY, std::vector<BYTE>(3000, 0xAB)}}},
    };
}

TEST(RegFileWrite, ParsingTheWrittenFileGivesBackEveryKeyAndValueByte) {
    const std::vector<Key> keys = SampleTree();
    const ParseResult parsed = Parse(Written(keys));
    ASSERT_TRUE(parsed.Ok()) << "line " << parsed.errorLine << ": " << parsed.error;

    std::vector<Key> rebuilt;
    // Builds the tree again from the operations in their order. A value belongs to the key created
    // last, and the path is compared so that a value listed under another key does not slip
    // through.
    for (const Operation& operation : parsed.operations) {
        if (operation.action == Action::CreateKey) {
            rebuilt.push_back(Key{operation.keyPath, {}});
        } else {
            ASSERT_EQ(operation.action, Action::SetValue);
            ASSERT_FALSE(rebuilt.empty());
            ASSERT_EQ(operation.keyPath, rebuilt.back().path);
            rebuilt.back().values.push_back(operation.value);
        }
    }
    EXPECT_EQ(rebuilt, keys);
}

// Looks at the bytes and the text themselves, because a round trip through Parse would also
// succeed if writer and reader shared the same mistake.
TEST(RegFileWrite, IsUtf16LeWithAByteOrderMarkAndCrlfLines) {
    const std::string out = Written(SampleTree());
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(out.size() % 2, 0u);
    const std::u16string text = DecodeUtf16(out);
    EXPECT_TRUE(text.starts_with(u"Windows Registry Editor Version 5.00\r\n\r\n"));
    for (std::size_t i = 0; i < text.size(); i++) {
        // A line feed without a carriage return before it would be a bare line end. The check that
        // i is above 0 keeps text[i - 1] inside the string.
        if (text[i] == u'\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], u'\r') << "at " << i;
        }
    }
    // Long hex data is wrapped so that its lines stay readable.
    std::size_t start = 0;
    std::size_t hexLines = 0;
    // Walks the text from one CRLF to the next. Starting again at end + 2 steps over both
    // characters.
    for (std::size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2) {
        const std::u16string_view line = std::u16string_view(text).substr(start, end - start);
        // A hex value is known by =hex on its first line, and its continuation lines by the two
        // spaces they begin with.
        if (line.find(u"=hex") != std::u16string_view::npos || line.starts_with(u"  ")) {
            hexLines++;
            EXPECT_LE(line.size(), 80u) << vnr::Utf16ToUtf8(line);
        }
    }
    // Two spaces, 25 groups such as "ab," and a backslash make 78 characters, and one more group
    // would make 81. The 3000-byte blob therefore needs about 120 lines, and the padded card
    // values add more.
    EXPECT_GT(hexLines, 3000u / 25);
}

// The line is the complete one expected for the value, without its line end.
struct LineCase {
    Value value;
    std::u16string line;
};

// Quoted text implies exactly one terminator, so data with none, or with two as in "n", has to go
// out as hex. In the same way dword: stands for four bytes: 2A 00 00 00 becomes dword:0000002a,
// but the single byte 2A becomes hex(4):2a. The number in brackets is the type in hex, so type 11,
// REG_QWORD, is written as b. Binary data has no brackets.
TEST(RegFileWrite, WritesTextOnlyWhenTheDataIsExactlyTheTextAndOneTerminator) {
    const LineCase cases[] = {
        {{u"", REG_SZ, Bytes(u"x", true)}, u"@=\"x\""},
        {{u"a\"b\\c", REG_SZ, Bytes(u"d\"e\\f", true)}, u"\"a\\\"b\\\\c\"=\"d\\\"e\\\\f\""},
        {{u"e", REG_SZ, Bytes(u"", true)}, u"\"e\"=\"\""},
        {{u"u", REG_SZ, Bytes(u"ab", false)}, u"\"u\"=hex(1):61,00,62,00"},
        {{u"n", REG_SZ, {'a', 0, 0, 0, 0, 0}}, u"\"n\"=hex(1):61,00,00,00,00,00"},
        {{u"d", REG_DWORD, {0x2A, 0, 0, 0}}, u"\"d\"=dword:0000002a"},
        {{u"s", REG_DWORD, {0x2A}}, u"\"s\"=hex(4):2a"},
        {{u"x", REG_EXPAND_SZ, Bytes(u"a", true)}, u"\"x\"=hex(2):61,00,00,00"},
        {{u"b", REG_BINARY, {}}, u"\"b\"=hex:"},
        {{u"q", REG_QWORD, {1}}, u"\"q\"=hex(b):01"},
    };
    for (const LineCase& c : cases) {
        const std::u16string text = DecodeUtf16(Written({{u"HKEY_CURRENT_USER\\K", {c.value}}}));
        // The line ends on both sides make this a match of the whole line, so extra data after the
        // expected text would fail.
        EXPECT_NE(text.find(u"\r\n" + c.line + u"\r\n"), std::u16string::npos) << vnr::Utf16ToUtf8(c.line);
    }
}

// As quoted text, "Ann" would come back with 8 bytes, and the 1016 zeros after it would be gone.
TEST(RegFileWrite, ACardValueIsWrittenInHexSoItsPaddingSurvives) {
    const std::u16string text =
        DecodeUtf16(Written({{u"HKEY_CURRENT_USER\\K", {{u"FName", REG_SZ, CardValue(u"Ann")}}}}));
    EXPECT_NE(text.find(u"\"FName\"=hex(1):41,00,6e,00,6e,00,00,00,00,"), std::u16string::npos);
}

// A .reg file is read line by line, so a name with a line break in it cannot be written as one
// line.
TEST(RegFileWrite, LeavesOutOnlyTheNamesWithALineBreakAndSaysWhich) {
    const std::vector<Key> keys = {
        {u"HKEY_CURRENT_USER\\a", {{u"kept", REG_SZ, {'k', 0, 0, 0}}, {u"x\ry", REG_SZ, {}}}},
        {u"HKEY_CURRENT_USER\\a\\b\nc", {{u"under", REG_DWORD, {1, 0, 0, 0}}}},
        {u"HKEY_CURRENT_USER\\a\\b\nc\\d", {}},
        {u"HKEY_CURRENT_USER\\e", {{u"also kept", REG_SZ, {'e', 0, 0, 0}}}},
    };
    std::string out;
    std::vector<std::string> leftOut;
    vnr::regfile::Write(keys, out, leftOut);
    // The three are the value "x\ry", the key "b\nc" and its sub-key. The value in the left-out
    // key is not reported on its own, as it goes with its key.
    ASSERT_EQ(leftOut.size(), 3u);
    EXPECT_NE(leftOut[0].find("x\ry"), std::string::npos);
    EXPECT_NE(leftOut[1].find("a\\b\nc"), std::string::npos);
    const vnr::regfile::ParseResult parsed = vnr::regfile::Parse(out);
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    std::vector<std::u16string> written;
    for (const vnr::regfile::Operation& operation : parsed.operations) {
        // An operation that creates a key has no value name, so it shows as a path with nothing
        // after the bar.
        written.push_back(operation.keyPath + u"|" + operation.value.name);
    }
    EXPECT_EQ(written,
              (std::vector<std::u16string>{u"HKEY_CURRENT_USER\\a|", u"HKEY_CURRENT_USER\\a|kept",
                                           u"HKEY_CURRENT_USER\\e|", u"HKEY_CURRENT_USER\\e|also kept"}));
}

// Encodes text as a UTF-16 file, the reverse of DecodeUtf16. It adds no line end of its own, which
// the tests of cut files depend on.
std::string Utf16File(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

const char* const kHandWritten =
    "Windows Registry Editor Version 5.00\n"
    "; a comment\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\VNR\\Home]\n"
    "\"FName\"=\"J\xC3\xBCrgen\"\n"
    "@=dword:ff\n"
    "\"Blob\"=hex:01,02,\\\n"
    "  03,04\n"
    "\"Gone\"=-\n"
    "[-HKEY_CURRENT_USER\\Software\\VNR\\Old]\n"
    "[hkcu\\Software\\]\n";

TEST(RegFileParse, ReadsEveryKindOfLine) {
    const ParseResult parsed = Parse(kHandWritten);
    ASSERT_TRUE(parsed.Ok()) << parsed.errorLine << ": " << parsed.error;
    const std::u16string home = u"HKEY_CURRENT_USER\\Software\\VNR\\Home";
    const std::vector<Operation> expected = {
        {Action::CreateKey, home, {}, 4},
        {Action::SetValue, home, {u"FName", REG_SZ, Bytes(u"J\u00fcrgen", true)}, 5},
        {Action::SetValue, home, {u"", REG_DWORD, {0xFF, 0, 0, 0}}, 6},
        {Action::SetValue, home, {u"Blob", REG_BINARY, {1, 2, 3, 4}}, 7},
        {Action::DeleteValue, home, {u"Gone", 0, {}}, 9},
        {Action::DeleteKey, u"HKEY_CURRENT_USER\\Software\\VNR\\Old", {}, 10},
        {Action::CreateKey, u"HKEY_CURRENT_USER\\Software", {}, 11},
    };
    EXPECT_EQ(parsed.operations, expected);
}

// The encoding must make no difference to the result. The UTF-8 mark also has to be dropped, or
// the first line would not match the expected header.
TEST(RegFileParse, Utf8WithOrWithoutAByteOrderMarkReadsAsUtf16Does) {
    const ParseResult plain = Parse(kHandWritten);
    const ParseResult marked = Parse(std::string("\xEF\xBB\xBF") + kHandWritten);
    const ParseResult wide = Parse(Utf16File(vnr::Utf8ToUtf16(kHandWritten)));
    ASSERT_TRUE(plain.Ok());
    EXPECT_EQ(marked.operations, plain.operations);
    EXPECT_EQ(wide.operations, plain.operations);
}

// The line counts from 1, and says is a part of the message, so the full wording can change
// without breaking the case.
struct MalformedCase {
    const char* what;
    std::string file;
    int line;
    const char* says;
};

// Refused at its line, saying why, with no operation to carry out.
void ExpectRefused(const MalformedCase& c) {
    const ParseResult parsed = Parse(c.file);
    EXPECT_FALSE(parsed.Ok()) << c.what;
    EXPECT_EQ(parsed.errorLine, c.line) << c.what << ": " << parsed.error;
    EXPECT_NE(parsed.error.find(c.says), std::string::npos) << c.what << ": " << parsed.error;
    EXPECT_TRUE(parsed.operations.empty()) << c.what;
}

const std::string kHead = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n";

TEST(RegFileParse, RefusesAMalformedFileWithTheLineAndNoOperations) {
    // A fault in a continuation line is reported at that line, as with 02,zz at 5, but a byte
    // split across two lines is already wrong at 4, where its first half stands. The names are one
    // past their limits, 260 for 259 and 16384 for 16383. The s suffix on the last two keeps the
    // null inside the string, which a plain literal would end at. "C:\\temp" reaches the parser
    // with one backslash before the t, which is no known escape.
    const MalformedCase cases[] = {
        {"empty file", "", 1, "first line"},
        {"older format", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n", 1, "REGEDIT4"},
        {"no header", "[HKEY_CURRENT_USER\\A]\r\n", 1, "first line"},
        {"value before any key", "Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", 2, "[key]"},
        {"value after a deleted key", kHead + "[-HKEY_CURRENT_USER\\B]\r\n\"a\"=\"b\"\r\n", 5, "[key]"},
        {"key line without ]", kHead + "[HKEY_CURRENT_USER\\B\r\n", 4, "]"},
        {"unknown root", kHead + "[HKEY_NOWHERE\\B]\r\n", 4, "root"},
        {"doubled backslash", kHead + "[HKEY_CURRENT_USER\\B\\\\C]\r\n", 4, "empty key name"},
        {"key name too long", kHead + "[HKEY_CURRENT_USER\\" + std::string(260, 'k') + "]\r\n", 4, "259"},
        {"deleting a root", kHead + "[-HKEY_LOCAL_MACHINE]\r\n", 4, "root"},
        {"stray text", kHead + "\"a\"=\"b\"\r\nnonsense\r\n", 5, "expected"},
        {"unclosed name", kHead + "\"a=1\r\n", 4, "quotation"},
        {"unclosed text", kHead + "\"a\"=\"b\r\n", 4, "quotation"},
        {"unknown escape", kHead + "\"a\"=\"C:\\temp\"\r\n", 4, "backslash"},
        {"text after the text", kHead + "\"a\"=\"b\" c\r\n", 4, "after"},
        {"no equals sign", kHead + "\"a\" \"b\"\r\n", 4, "="},
        {"unknown data", kHead + "\"a\"=word:1\r\n", 4, "data"},
        {"dword too long", kHead + "\"a\"=dword:123456789\r\n", 4, "dword"},
        {"dword not hex", kHead + "\"a\"=dword:12g4\r\n", 4, "dword"},
        {"bad hex byte", kHead + "\"a\"=hex:01,2x\r\n", 4, "hex"},
        {"three-digit hex byte", kHead + "\"a\"=hex:010\r\n", 4, "hex"},
        {"empty hex byte", kHead + "\"a\"=hex:01,,02\r\n", 4, "hex"},
        {"bad hex type", kHead + "\"a\"=hex(zz):01\r\n", 4, "TYPE"},
        {"continuation at the end", kHead + "\"a\"=hex:01,\\", 4, "end of the file"},
        {"bad continuation line", kHead + "\"a\"=hex:01,\\\r\n  02,zz\r\n\"b\"=\"c\"\r\n", 5, "hex"},
        {"byte split across lines", kHead + "\"a\"=hex:01,0\\\r\n  2\r\n", 4, "hex"},
        {"error after good lines", kHead + "\"a\"=\"b\"\r\n[HKEY_CURRENT_USER\\C]\r\n\"c\"=dword:\r\n", 6,
         "dword"},
        {"invalid UTF-8", kHead + "\"a\"=\"\xC3\x28\"\r\n", 4, "UTF-8"},
        {"value name too long", kHead + "\"" + std::string(16384, 'v') + "\"=\"b\"\r\n", 4, "16383"},
        {"UTF-16 cut in half", Utf16File(u"Windows Registry Editor Version 5.00\r\n") + "x", 2, "UTF-16"},
        {"big-endian UTF-16", "\xFE\xFF", 1, "big-endian"},
        {"null in a key name", kHead + "[HKEY_CURRENT_USER\\a\0b]\r\n"s, 4, "null"},
        {"null in a value name", kHead + "\"a\0b\"=\"c\"\r\n"s, 4, "null"},
    };
    for (const MalformedCase& c : cases) {
        ExpectRefused(c);
    }
}

TEST(RegFileParse, TakesDataUpToOneMebibyteAndNoMore) {
    // Builds one value of that many zero bytes on a single line, with no comma after the last one:
    // 3 gives 00,00,00. At 1 MiB the line has about 3.1 million characters, below the 4194304 at
    // which a line is refused for its length, so it is the limit on data that is met.
    const auto file = [](std::size_t bytes) {
        std::string text = kHead + "\"a\"=hex:";
        for (std::size_t i = 0; i < bytes; i++) {
            text += i + 1 < bytes ? "00," : "00";
        }
        return text + "\n";
    };
    EXPECT_TRUE(Parse(file(1024 * 1024)).Ok());
    const ParseResult tooLarge = Parse(file(1024 * 1024 + 1));
    EXPECT_FALSE(tooLarge.Ok());
    EXPECT_EQ(tooLarge.errorLine, 4);
}

// The full path is compared for accepted text. For refused text it stays empty.
struct PathCase {
    std::u16string text;
    bool ok;
    std::u16string full;
};

TEST(KeyPath, AcceptsKnownRootsAndSingleBackslashes) {
    // One trailing backslash is dropped, but two in a row stand for a key with an empty name and
    // are refused wherever they occur. The last two cases lie on either side of the limit for one
    // name, 259 characters.
    const PathCase cases[] = {
        {u"HKEY_CURRENT_USER\\Software\\VNR", true, u"HKEY_CURRENT_USER\\Software\\VNR"},
        {u"hkcu\\Software\\VNR\\", true, u"HKEY_CURRENT_USER\\Software\\VNR"},
        {u"HKLM", true, u"HKEY_LOCAL_MACHINE"},
        {u"HKEY_LOCAL_MACHINE\\", true, u"HKEY_LOCAL_MACHINE"},
        {u"HKEY_CURRENT_USER\\\\", false, u""},
        {u"HKEY_CURRENT_USER\\a\\\\b", false, u""},
        {u"HKEY_CURRENT_USER\\a\\\\", false, u""},
        {u"\\HKEY_CURRENT_USER", false, u""},
        {u"HKEY_USERS\\x", false, u""},
        {u"", false, u""},
        {u"HKCU\\" + std::u16string(259, u'k'), true, u"HKEY_CURRENT_USER\\" + std::u16string(259, u'k')},
        {u"HKCU\\" + std::u16string(260, u'k'), false, u""},
    };
    for (const PathCase& c : cases) {
        std::string error;
        const auto path = vnr::regtool::ParseKeyPath(c.text, error);
        EXPECT_EQ(path.has_value(), c.ok) << vnr::Utf16ToUtf8(c.text);
        // Needs both, so that a path accepted by mistake is reported by the check above and not
        // compared with an empty string as well.
        if (path && c.ok) {
            EXPECT_EQ(path->Full(), c.full);
        }
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    std::u16string deep = u"HKCU";
    // Builds 64 names below the root, which is the deepest path accepted. The next check adds a
    // 65th and expects a refusal. The root itself is not counted.
    for (int i = 0; i < 64; i++) {
        deep += u"\\k";
    }
    std::string error;
    EXPECT_TRUE(vnr::regtool::ParseKeyPath(deep, error));
    EXPECT_FALSE(vnr::regtool::ParseKeyPath(deep + u"\\k", error));
}

// Type and data are compared for accepted arguments. Refused ones carry zero and an empty list as
// fillers.
struct DataCase {
    const char* option;
    const char* argument;
    bool ok;
    DWORD type;
    std::vector<BYTE> data;
};

TEST(ValueText, SetArgumentsBecomeTheirData) {
    // Numbers become four bytes, low byte first: 0x1A2b gives 2B 1A 00 00. 4294967295 is the
    // largest that fits, and one more is refused rather than wrapped to 0. Without 0x a number is
    // decimal, so 12a fails. In binary data commas and blanks may stand between bytes but not
    // inside one: "0a0B" is two bytes, while "0 1" is two halves. "\xC3" opens a two-byte UTF-8
    // sequence that does not follow.
    const DataCase cases[] = {
        {"--sz", "Ann", true, REG_SZ, Bytes(u"Ann", true)},
        {"--sz", "", true, REG_SZ, Bytes(u"", true)},
        {"--expand-sz", "%HOME%", true, REG_EXPAND_SZ, Bytes(u"%HOME%", true)},
        {"--dword", "42", true, REG_DWORD, {42, 0, 0, 0}},
        {"--dword", "0x1A2b", true, REG_DWORD, {0x2B, 0x1A, 0, 0}},
        {"--dword", "4294967295", true, REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"--dword", "4294967296", false, 0, {}},
        {"--dword", "-1", false, 0, {}},
        {"--dword", "0x", false, 0, {}},
        {"--dword", "12a", false, 0, {}},
        {"--binary", "01,02 ff", true, REG_BINARY, {1, 2, 0xFF}},
        {"--binary", "0a0B", true, REG_BINARY, {0x0A, 0x0B}},
        {"--binary", "", true, REG_BINARY, {}},
        {"--binary", "0", false, 0, {}},
        {"--binary", "0 1", false, 0, {}},
        {"--binary", "zz", false, 0, {}},
        {"--sz", "\xC3", false, 0, {}},
        {"--text", "x", false, 0, {}},
    };
    for (const DataCase& c : cases) {
        vnr::regfile::Value value;
        std::string error;
        const bool ok = vnr::regtool::ParseDataArgument(c.option, c.argument, value, error);
        EXPECT_EQ(ok, c.ok) << c.option << " " << c.argument;
        if (ok && c.ok) {
            EXPECT_EQ(value.type, c.type) << c.option << " " << c.argument;
            EXPECT_EQ(value.data, c.data) << c.option << " " << c.argument;
        } else {
            // A refusal must come with a reason for the user, whichever option caused it.
            EXPECT_FALSE(error.empty());
        }
    }
}

// The text of a card value ends at its terminator and the padding is not shown. Numbers are shown
// in decimal when the length fits the type: in the QWORD the fifth byte is 1, which is 2 to the
// power of 32, or 4294967296. A DWORD of two bytes is no number and shows as hex, and a type
// without a name shows as hex(99).
TEST(ValueText, QueryShowsTextNumbersAndHex) {
    const struct {
        Value value;
        const char* type;
        const char* data;
    } cases[] = {
        {{u"", REG_SZ, CardValue(u"J\u00fcrgen")}, "REG_SZ", "J\xC3\xBCrgen"},
        {{u"", REG_SZ, Bytes(u"abc", false)}, "REG_SZ", "abc"},
        {{u"", REG_EXPAND_SZ, Bytes(u"%A%", true)}, "REG_EXPAND_SZ", "%A%"},
        {{u"", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}}, "REG_DWORD", "4294967295"},
        {{u"", REG_DWORD, {1, 2}}, "REG_DWORD", "0102"},
        {{u"", REG_QWORD, {0, 0, 0, 0, 1, 0, 0, 0}}, "REG_QWORD", "4294967296"},
        {{u"", REG_BINARY, {0x00, 0xAB}}, "REG_BINARY", "00ab"},
        {{u"", 0x99, {7}}, "hex(99)", "07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vnr::regtool::TypeName(c.value.type), c.type);
        EXPECT_EQ(vnr::regtool::DataText(c.value), c.data) << c.type;
    }
}

// An export of a key whose value is long enough to wrap over several lines.
std::string ExportWithAWrappedValue() {
    // The buffer starts as zeros and stays so after the text, which makes the data more than text
    // and one terminator. The writer then has to use hex, and hex of this length is wrapped.
    std::vector<BYTE> company(1024, 0);
    // Fills the low byte of 20 units with the letters A to T: i = 38 gives 'A' + 19. The high
    // bytes keep their zeros.
    for (std::size_t i = 0; i < 40; i += 2) {
        company[i] = static_cast<BYTE>('A' + i / 2);
    }
    return Written({{u"HKEY_CURRENT_USER\\Software\\VNR\\Home",
                     {{u"Company", REG_SZ, company}, {u"Count", REG_DWORD, {7, 0, 0, 0}}}}});
}

TEST(RegFileParse, AFileCutAtAnyLineBoundaryInsideAValueIsRefused) {
    const std::string whole = ExportWithAWrappedValue();
    ASSERT_TRUE(Parse(whole).Ok());
    const std::u16string text = DecodeUtf16(whole);
    // The value reaches from its own name to the name of the next value, and cuts are made between
    // these two points.
    const std::size_t valueStart = text.find(u"\"Company\"");
    const std::size_t valueEnd = text.find(u"\"Count\"");
    ASSERT_NE(valueStart, std::u16string::npos);
    int cuts = 0;
    // The line feed just before "Count" is at valueEnd - 1 and ends the value. A cut after it
    // falls between whole lines and would be accepted, so the loop stops short of it.
    for (std::size_t at = text.find(u'\n', valueStart); at < valueEnd - 2; at = text.find(u'\n', at + 1)) {
        // Cut after the line end, between its CR and LF, and before the CR.
        for (std::size_t end : {at + 1, at, at - 1}) {
            const ParseResult parsed = Parse(Utf16File(text.substr(0, end)));
            EXPECT_FALSE(parsed.Ok()) << "cut at unit " << end;
            EXPECT_TRUE(parsed.operations.empty()) << "cut at unit " << end;
            cuts++;
        }
    }
    EXPECT_GT(cuts, 30);  // the value really spans many lines
}

TEST(RegFileParse, RefusesHexDataThatEndsOnACommaOrGoesOnIntoNothing) {
    // A comma promises another byte, so data ending on one is taken as cut. After a backslash, a
    // blank line with more text behind it is reported at the blank line, 5, but if nothing except
    // blanks follows up to the end of the file, the value's own line, 4, is reported.
    const MalformedCase cases[] = {
        {"cut after a comma", kHead + "\"a\"=hex:01,02,\r\n", 4, "comma"},
        {"cut after a comma, no line end", kHead + "\"a\"=hex:01,02,", 4, "comma"},
        {"continuation then a blank line", kHead + "\"a\"=hex:01,\\\r\n\r\n\"b\"=\"c\"\r\n", 5, "blank"},
        {"continuation then only blanks", kHead + "\"a\"=hex:01,\\\r\n  \r\n\r\n", 4, "end of the file"},
        {"continuation cut at a line end", kHead + "\"a\"=hex(1):41,00,\\\r\n", 4, "end of the file"},
        {"a value name with a carriage return", kHead + "\"a\rb\"=dword:1\r\n", 4, "line break"},
        {"a key name with a carriage return", kHead + "[HKEY_CURRENT_USER\\a\rb]\r\n", 4, "line break"},
    };
    for (const MalformedCase& c : cases) {
        ExpectRefused(c);
    }
    // Empty data and a last line without a comma are whole values.
    EXPECT_TRUE(Parse(kHead + "\"a\"=hex:\r\n\"b\"=hex:01,\\\r\n  02\r\n").Ok());
}

}  // namespace

namespace {

// Hands the bytes over in pieces of the given size, as a file or a pipe would.
vnr::regfile::ReadPiece InPieces(const std::string& bytes, std::size_t size) {
    // The position is shared, so copies of the returned function carry on from the same place
    // instead of starting again. The bytes are held by reference and must outlive the function.
    auto at = std::make_shared<std::size_t>(0);
    return [&bytes, size, at](std::string& piece, std::string&) {
        // At the end, substr gives an empty piece while the function still returns true. That is
        // how the end is told apart from a failed read, which returns false.
        piece = bytes.substr(*at, size);
        *at += piece.size();
        return true;
    };
}

TEST(RegFileParse, PiecesOfAnySizeReadAsTheWholeFileDoes) {
    const std::string files[] = {kHandWritten, Utf16File(vnr::Utf8ToUtf16(kHandWritten)),
                                 "\xEF\xBB\xBF"s + kHandWritten, ExportWithAWrappedValue()};
    for (const std::string& file : files) {
        // The whole file, given as one view, is the measure for the pieces below.
        const ParseResult whole = Parse(std::string_view(file));
        ASSERT_TRUE(whole.Ok()) << whole.error;
        // Pieces of 1 split UTF-16 units, two-byte UTF-8 characters, CRLF pairs and the byte order
        // mark. Pieces of 3 hold exactly the UTF-8 mark, and 65536 takes each of these files in
        // one go.
        for (std::size_t size : {1, 2, 3, 7, 64, 65536}) {
            const ParseResult pieces = Parse(InPieces(file, size));
            EXPECT_TRUE(pieces.Ok()) << size << ": " << pieces.error;
            EXPECT_EQ(pieces.operations, whole.operations) << "pieces of " << size;
        }
    }
}

TEST(RegFileParse, AFileThatCannotBeReadToTheEndImportsNothing) {
    const std::string file = ExportWithAWrappedValue();
    std::size_t at = 0;
    const vnr::regfile::ReadPiece failing = [&](std::string& piece, std::string& error) {
        // Hands over 100 bytes at a time and fails once more than half the file has been given. By
        // then the header and the key line have been read whole, and even so no operation may come
        // back.
        if (at > file.size() / 2) {
            error = "file.reg: Input/output error";
            return false;
        }
        piece = file.substr(at, 100);
        at += piece.size();
        return true;
    };
    const ParseResult parsed = Parse(failing);
    EXPECT_FALSE(parsed.Ok());
    EXPECT_NE(parsed.error.find("Input/output error"), std::string::npos) << parsed.error;
    EXPECT_TRUE(parsed.operations.empty());
}

TEST(RegFileParse, ALastLineWithoutItsLineEndIsRefused) {
    // A file without its last line end looks the same as one that was cut: hex:01,02 is complete
    // in itself but could be the start of hex:01,02,03. So even a line that reads well, or a
    // comment, is refused. A carriage return alone does not count as a line end.
    const MalformedCase cases[] = {
        {"only the first line", "Windows Registry Editor Version 5.00", 1, "without a line end"},
        {"a key line", "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]", 2, "cut short"},
        {"a text value", kHead + "\"a\"=\"whole text\"", 4, "cut short"},
        {"a dword", kHead + "\"a\"=dword:00000001", 4, "cut short"},
        {"a comment", kHead + "; the rest", 4, "cut short"},
        {"hex cut after a whole byte", kHead + "\"a\"=hex:01,02", 4, "cut short"},
        {"hex cut after a whole byte on a later line", kHead + "\"a\"=hex:01,\\\r\n  02,03", 5, "cut short"},
        {"a carriage return without its line feed", kHead + "\"a\"=hex:01\r", 4, "cut short"},
        {"the same in UTF-16",
         Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"
                   u"\"a\"=hex(1):41,00"),
         4, "cut short"},
    };
    for (const MalformedCase& c : cases) {
        ExpectRefused(c);
    }
    // Blanks after the last line end hold nothing that could have been cut.
    EXPECT_TRUE(Parse(kHead + "\"a\"=hex:01\r\n  ").Ok());
}

// Tries the cut after each UTF-16 unit, where the earlier test tried line boundaries within one
// value.
TEST(RegFileParse, ACutAnywhereIsRefusedUnlessItFallsBetweenWholeLines) {
    const std::string whole = ExportWithAWrappedValue();
    const ParseResult full = Parse(whole);
    ASSERT_TRUE(full.Ok());
    const std::u16string text = DecodeUtf16(whole);
    int refused = 0;
    for (std::size_t end = 0; end < text.size(); end++) {
        const ParseResult parsed = Parse(Utf16File(text.substr(0, end)));
        // A refused cut needs no further look beyond its empty list of operations. The checks
        // below are for cuts that were accepted.
        if (!parsed.Ok()) {
            EXPECT_TRUE(parsed.operations.empty()) << "cut at unit " << end;
            refused++;
            continue;
        }
        // What is taken is the whole file's first lines, every value whole.
        const std::u16string_view kept(text.data(), end);
        // After the last line feed of an accepted piece there may be blanks, tabs or a carriage
        // return, but nothing that could be the start of a line.
        EXPECT_EQ(kept.substr(kept.rfind(u'\n') + 1).find_first_not_of(u" \t\r"), std::u16string_view::npos)
            << "cut at unit " << end << " was taken";
        // Stops the test before the loop below could read past the end of the full list.
        ASSERT_LE(parsed.operations.size(), full.operations.size());
        for (std::size_t i = 0; i < parsed.operations.size(); i++) {
            EXPECT_EQ(parsed.operations[i], full.operations[i]) << "cut at unit " << end;
        }
    }
    // The hex alone has 1024 * 3 = 3072 characters, counting the commas, and a cut at these falls
    // inside the value.
    EXPECT_GT(refused, 3000);  // nearly every cut of the 1,024-byte value's hex
}

TEST(RegFileParse, ALineLongerThanTheCapIsRefusedWithoutBeingHeld) {
    using vnr::regfile::kMaxLineUnits;
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"";
    std::size_t given = 0;
    std::size_t mostAsked = 0;
    // An endless line: the reader must stop on its own.
    const vnr::regfile::ReadPiece endless = [&](std::string& piece, std::string&) {
        // The head comes first and is followed by blocks of 65536 characters without a line end.
        piece = given == 0 ? head : std::string(65536, 'x');
        given += piece.size();
        mostAsked = std::max(mostAsked, given);
        // Gives up after 64 times the cap, so a reader that does not stop by itself fails this
        // test instead of running on.
        return given < 64 * kMaxLineUnits;
    };
    const ParseResult parsed = Parse(endless);
    EXPECT_FALSE(parsed.Ok());
    EXPECT_EQ(parsed.errorLine, 4);
    EXPECT_NE(parsed.error.find("longer than 4194304 characters"), std::string::npos) << parsed.error;
    // Leaves some room above the cap, since text arrives in whole pieces and the reader may have
    // taken a little more than it needed.
    EXPECT_LT(mostAsked, 4 * kMaxLineUnits) << "read on far past the cap";

    // The longest line a value needs: 1 MiB of text, every character escaped.
    std::string longest = head;
    // 524287 characters and the terminator make 524288 units, or 1048576 bytes, exactly the most a
    // value may hold. Each one is a backslash written as two, so the line has just over a million
    // characters and has to pass under the cap.
    for (std::size_t i = 0; i < 512 * 1024 - 1; i++) {
        longest += "\\\\";
    }
    longest += "\"\r\n";
    const ParseResult taken = Parse(longest);
    ASSERT_TRUE(taken.Ok()) << taken.error;
    EXPECT_EQ(taken.operations.back().value.data.size(), 1024u * 1024u);
}

}  // namespace
