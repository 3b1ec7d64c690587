// The vCard reader on its own: how lines are unfolded, values decoded and
// unescaped in each version, and where a malformed file is faulted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Utf.h"
#include "tools/vnr-card/VCardReader.h"

namespace vnr::cardtool {
namespace {

std::string Card(const std::string& version, const std::string& lines) {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + lines + "END:VCARD\r\n";
}

// Text as UTF-16 bytes, each unit in the given order.
std::string Utf16Bytes(const std::string& utf8, bool bigEndian) {
    // No byte order mark is written here. The tests that need one put it in front, and those on
    // files without a mark use the bytes as they are.
    std::string bytes;
    // Goes by UTF-16 units, not characters. A 'B', 0x0042, gives the bytes 42 00 in little-endian
    // order and 00 42 in big-endian order.
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Gives the first property of that name, or null if the read failed, if there is not exactly one
// card, or if the card has no such property. A second property of the same name goes unnoticed.
// The pointer leads into read, so the result of ReadVCards must be held in a variable for as long
// as the pointer is used.
const VCardProperty* Only(const VCardReadResult& read, const std::string& name) {
    if (!read.Ok() || read.cards.size() != 1) {
        return nullptr;
    }
    for (const VCardProperty& property : read.cards[0].properties) {
        // The comparison minds case, so callers ask in capitals; the row with "note:x" finds its
        // property as NOTE because the reader gives names in that form.
        if (property.name == name) {
            return &property;
        }
    }
    return nullptr;
}

// A whole file, the property to look for in it, and the text expected of that property in UTF-8.
struct TextCase {
    const char* behaviour;
    std::string file;
    std::string name;
    std::string text;
};

TEST(VCardReader, TextValuesComeOutAsTheirVersionWritesThem) {
    // Unfolding depends on the version: "one", a line end and two blanks before "two" give "one
    // two" in 3.0, where one blank is dropped, while 2.1 keeps the blank and needs just one for
    // the same text. Guessing is more lenient than a named set: the byte 0x81 becomes U+0081 when
    // no set is named, but is a problem under CHARSET=WINDOWS-1252, as a later test shows. Lines
    // joined to a value are not looked at as BEGIN, VERSION or END.
    const TextCase cases[] = {
        {"3.0 unfolding drops the one blank that starts a continued line",
         Card("3.0", "NOTE:one\r\n  two\r\n"), "NOTE", "one two"},
        {"4.0 unfolds as 3.0 does", Card("4.0", "NOTE:ab\r\n\tcd\r\n"), "NOTE", "abcd"},
        {"2.1 unfolding keeps the white space it folded at", Card("2.1", "NOTE:one\r\n two\r\n"), "NOTE",
         "one two"},
        {"a quoted-printable soft break joins the next line as it is",
         Card("2.1", "NOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0A=\r\ntwo =3D=\r\n three\r\n"), "NOTE",
         "one\r\ntwo = three"},
        {"quoted-printable is decoded in any version",
         Card("3.0", "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Zo=C3=AB\r\n"), "NOTE", "Zo\u00EB"},
        {"a quoted-printable NUL is dropped, not the text after it",
         Card("2.1", "NOTE;ENCODING=QUOTED-PRINTABLE:one=00two\r\n"), "NOTE", "onetwo"},
        {"a bare 2.1 encoding is taken as the encoding", Card("2.1", "NOTE;QUOTED-PRINTABLE:a=3Db\r\n"),
         "NOTE", "a=b"},
        {"ISO-8859-1 becomes UTF-8",
         Card("2.1", "NOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller\r\n"), "NOTE",
         "M\u00FCller"},
        {"bytes that name no character set and are not UTF-8 are read as WINDOWS-1252",
         Card("2.1", "NOTE:M\xFCller \x80\r\n"), "NOTE", "M\u00FCller \u20AC"},
        {"3.0 bytes that are not UTF-8 too", Card("3.0", "NOTE:M\xFCller\r\n"), "NOTE", "M\u00FCller"},
        {"the five bytes WINDOWS-1252 leaves out are read as Latin-1", Card("2.1", "NOTE:a\x81\r\n"), "NOTE",
         "a\u0081"},
        {"SHIFT_JIS", Card("2.1", "NOTE;CHARSET=SHIFT_JIS:\x93\x8C\x8B\x9E\r\n"), "NOTE", "\u6771\u4EAC"},
        {"WINDOWS-1251 in quoted-printable",
         Card("2.1", "NOTE;CHARSET=Windows-1251;ENCODING=QUOTED-PRINTABLE:=CC=EE=F1=EA=E2=E0\r\n"), "NOTE",
         "\u041C\u043E\u0441\u043A\u0432\u0430"},
        {"KOI8-R", Card("2.1", "NOTE;CHARSET=KOI8-R:\xED\xCF\xD3\xCB\xD7\xC1\r\n"), "NOTE",
         "\u041C\u043E\u0441\u043A\u0432\u0430"},
        {"WINDOWS-1252 quoted-printable, with the letters Latin-1 lacks",
         Card("2.1", "NOTE;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:=80 5, =93Caf=E9=94 =9Aa=85\r\n"),
         "NOTE", "\u20AC 5, \u201CCaf\u00E9\u201D \u0161a\u2026"},
        {"WINDOWS-1252 bytes as they are, the name in any case",
         Card("2.1", "NOTE;CHARSET=windows-1252:\x80\xE9\r\n"), "NOTE", "\u20AC\u00E9"},
        {"ISO-8859-1 reads 0x80 as the control character it is",
         Card("2.1", "NOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=80=E9\r\n"), "NOTE", "\u0080\u00E9"},
        {"US-ASCII as before: a byte beyond it is read as Latin-1",
         Card("2.1", "NOTE;CHARSET=US-ASCII:a\xE9\r\n"), "NOTE", "a\u00E9"},
        {"WINDOWS-1252 in a 3.0 card", Card("3.0", "NOTE;CHARSET=WINDOWS-1252:a\\,\x80\r\n"), "NOTE",
         "a,\u20AC"},
        {"3.0 escapes", Card("3.0", "NOTE:a\\,b\\;c\\\\d\\ne\\Nf\r\n"), "NOTE", "a,b;c\\d\ne\nf"},
        {"any other 3.0 backslash pair is its character, so that links work",
         Card("3.0", "URL:http\\://example.com/\\\"a\\\"\r\n"), "URL", "http://example.com/\"a\""},
        {"4.0 reads such pairs as 3.0 does", Card("4.0", "URL:http\\://example.com\r\n"), "URL",
         "http://example.com"},
        {"an unescaped comma in 3.0 text stays", Card("3.0", "NOTE:a,b\r\n"), "NOTE", "a,b"},
        {"2.1 text has no escapes", Card("2.1", "NOTE:a\\nb\\,c\r\n"), "NOTE", "a\\nb\\,c"},
        {"names, BEGIN and END in any case", "begin:vcard\r\nversion:3.0\r\nnote:x\r\nend:vcard\r\n", "NOTE",
         "x"},
        {"LF line ends", "BEGIN:VCARD\nVERSION:3.0\nNOTE:x\n  y\nEND:VCARD\n", "NOTE", "x y"},
        {"CR line ends", "BEGIN:VCARD\rVERSION:3.0\rNOTE:x\r  y\rEND:VCARD\r", "NOTE", "x y"},
        {"CR CR LF line ends, as phones write them",
         "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nNOTE:x\r\r\n  y\r\r\nEND:VCARD\r\r\n", "NOTE", "x y"},
        {"a quoted-printable soft break before CR CR LF",
         "BEGIN:VCARD\r\r\nVERSION:2.1\r\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\r\nb\r\r\nEND:VCARD\r\r\n",
         "NOTE", "ab"},
        {"UTF-16LE with a byte order mark",
         std::string("\xFF\xFE", 2) + Utf16Bytes(Card("3.0", "NOTE:Zo\u00EB \u6771\r\n"), false), "NOTE",
         "Zo\u00EB \u6771"},
        {"UTF-16BE with a byte order mark",
         std::string("\xFE\xFF", 2) + Utf16Bytes(Card("3.0", "NOTE:Zo\u00EB\r\n"), true), "NOTE", "Zo\u00EB"},
        {"a character set named in a UTF-16 file is what the file's own text already is",
         std::string("\xFF\xFE", 2) + Utf16Bytes(Card("2.1", "NOTE;CHARSET=WINDOWS-1251:\u00EB\r\n"), false),
         "NOTE", "\u00EB"},
        {"a byte order mark before the card", "\xEF\xBB\xBF" + Card("3.0", "NOTE:x\r\n"), "NOTE", "x"},
        {"a ':' inside a quoted parameter is no end of the name", Card("4.0", "NOTE;X-A=\"a:b\":value\r\n"),
         "NOTE", "value"},
        {"a grouped property", Card("3.0", "item1.TEL;TYPE=CELL:555\r\n"), "TEL", "555"},
        {"a folded line that reads END:VCARD is part of the value", Card("3.0", "NOTE:xx\r\n END:VCARD\r\n"),
         "NOTE", "xxEND:VCARD"},
        {"a folded line that reads BEGIN:VCARD or VERSION is part of the value",
         Card("2.1", "NOTE:a\r\n BEGIN:VCARD\r\n VERSION:4.0\r\n"), "NOTE", "a BEGIN:VCARD VERSION:4.0"},
        {"END:VCARD after a quoted-printable soft break is part of the value",
         Card("2.1", "NOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nEND:VCARD\r\n"), "NOTE", "aEND:VCARD"},
        {"a 2.1 photo's base64 lines and the empty line after them are passed over",
         Card("2.1", "PHOTO;ENCODING=BASE64;TYPE=GIF:\r\n    R0lGODdh\r\n    fgA4\r\n\r\nNOTE:after\r\n"),
         "NOTE", "after"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const VCardReadResult read = ReadVCards(c.file);
        ASSERT_TRUE(read.Ok()) << "line " << read.errorLine << ": " << read.error;
        const VCardProperty* property = Only(read, c.name);
        // The property is dereferenced below, so a null must end the test here.
        ASSERT_NE(property, nullptr);
        // The version is passed along because it decides about escapes: a backslash and n make a
        // line break in 3.0 and 4.0 and stay two characters in 2.1.
        EXPECT_EQ(TextValue(*property, read.cards[0].version), c.text);
    }
}

TEST(VCardReader, AGroupAndItsParametersAreKept) {
    const VCardReadResult read =
        ReadVCards(Card("4.0", "item1.TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:1\r\n"));
    const VCardProperty* tel = Only(read, "TEL");
    ASSERT_NE(tel, nullptr);
    EXPECT_EQ(tel->group, "item1");
    EXPECT_EQ(tel->line, 3);
    // The quoted list "work,voice" counts as two types, and neither the file's spelling nor the
    // caller's has to match in case.
    EXPECT_TRUE(HasType(*tel, "WORK"));
    EXPECT_TRUE(HasType(*tel, "voice"));
    EXPECT_FALSE(HasType(*tel, "CELL"));
    // Names of parameters are found in any case as well.
    EXPECT_EQ(ParamValue(*tel, "pref"), "1");
    EXPECT_EQ(ParamValue(*tel, "VALUE"), "uri");

    // In 2.1 a type may stand without TYPE=, and HasType must find it there too. The result has a
    // variable of its own because bare points into it.
    const VCardReadResult read21 = ReadVCards(Card("2.1", "TEL;WORK;FAX:1\r\n"));
    const VCardProperty* bare = Only(read21, "TEL");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(HasType(*bare, "work"));
    EXPECT_TRUE(HasType(*bare, "FAX"));
}

// The value is written as a C++ literal, so two backslashes in a row stand for one in the file.
struct ComponentCase {
    const char* behaviour;
    std::string version;
    std::string value;
    std::vector<std::string> components;
};

TEST(VCardReader, StructuredValuesSplitOnlyOnUnescapedSemicolons) {
    const ComponentCase cases[] = {
        {"3.0 components", "3.0", "a;b;;d", {"a", "b", "", "d"}},
        {"3.0 escaped ';' and ',' stay in their component", "3.0", "a\\;b;c\\,d", {"a;b", "c,d"}},
        {"3.0 list items keep their comma", "3.0", "x;Lee,Ann", {"x", "Lee,Ann"}},
        {"3.0 line break in a component", "3.0", "a\\nb;c", {"a\nb", "c"}},
        {"an escaped backslash before a ';' does not escape it", "3.0", "a\\\\;b", {"a\\", "b"}},
        {"2.1 escaped ';' and '\\'", "2.1", "a\\;b;c\\\\d", {"a;b", "c\\d"}},
        {"2.1 keeps other backslashes", "2.1", "a\\,b;c\\n", {"a\\,b", "c\\n"}},
        {"a backslash at the very end", "3.0", "a;b\\", {"a", "b\\"}},
    };
    for (const ComponentCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The property's value still has its escapes at this point. If they were resolved before
        // the split, an escaped ';' could no longer be told from one that separates components.
        const VCardReadResult read = ReadVCards(Card(c.version, "ADR:" + c.value + "\r\n"));
        const VCardProperty* adr = Only(read, "ADR");
        ASSERT_NE(adr, nullptr);
        EXPECT_EQ(Components(*adr, read.cards[0].version), c.components);
    }
}

TEST(VCardReader, SeveralCardsAreReadInOrder) {
    // The empty line between the first two cards is allowed, though other text there is an error.
    const VCardReadResult read = ReadVCards(Card("2.1", "FN:one\r\n") + "\r\n" + Card("3.0", "FN:two\r\n") +
                                            Card("4.0", "FN:three\r\n"));
    ASSERT_TRUE(read.Ok()) << read.error;
    ASSERT_EQ(read.cards.size(), 3U);
    EXPECT_EQ(read.cards[0].version, VCardVersion::V21);
    EXPECT_EQ(read.cards[1].version, VCardVersion::V30);
    EXPECT_EQ(read.cards[1].line, 6);
    EXPECT_EQ(read.cards[2].version, VCardVersion::V40);
    // FN is the first property although VERSION stands before it, so VERSION is kept as the card's
    // version and not among the properties.
    EXPECT_EQ(read.cards[2].properties[0].value, "three");
}

// A file that must be refused, the line the error must name, counted from 1, and words its message
// must contain.
struct FaultCase {
    const char* behaviour;
    std::string file;
    int line;
    std::string message;  // a part of the message
};

TEST(VCardReader, AMalformedFileIsFaultedAtItsLine) {
    const std::string good = Card("3.0", "FN:a\r\n");  // four lines
    const FaultCase cases[] = {
        {"an empty file", "", 1, "no card"},
        {"only blank lines", "\r\n\r\n", 1, "no card"},
        {"text before the first card", "hello\r\n" + good, 1, "BEGIN:VCARD"},
        {"text between cards", good + "stray\r\n" + good, 5, "BEGIN:VCARD"},
        {"a card without its end", good + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:b\r\n", 5, "no END:VCARD"},
        {"a card inside a card", "BEGIN:VCARD\r\nVERSION:3.0\r\nBEGIN:VCARD\r\nEND:VCARD\r\n", 3, "inside"},
        {"a card without a version", "BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\n", 1, "no VERSION"},
        {"an unknown version", "BEGIN:VCARD\r\nFN:a\r\nVERSION:5.0\r\nEND:VCARD\r\n", 3, "5.0"},
        {"a line without ':'", Card("3.0", "FN:a\r\nTEL;CELL 555\r\n"), 4, "':'"},
        {"a property without a name", Card("3.0", ":value\r\n"), 3, "without a name"},
        {"a property name with a blank in it", Card("3.0", "TE L:1\r\n"), 3, "not valid"},
        {"a continued line at the start", "BEGIN:VCARD\r\n VERSION:3.0\r\nVERSION:3.0\r\nEND:VCARD\r\n", 2,
         "continued line"},
        {"UTF-16 without a byte order mark", Utf16Bytes(good, false), 1, "the file is UTF-16"},
        {"big-endian UTF-16 without a byte order mark", Utf16Bytes(good, true), 1, "the file is UTF-16"},
        {"UTF-16 with a byte order mark that ends in half a character",
         std::string("\xFF\xFE", 2) + Utf16Bytes(good, false) + "B", 1, "the file is UTF-16"},
        {"NUL bytes in a file of one byte a character", good + std::string("\0\0", 2) + good, 1, "NUL"},
        {"a NUL character in UTF-16",
         std::string("\xFF\xFE", 2) + Utf16Bytes(good, false) + std::string("\0\0", 2), 1, "NUL"},
        {"NUL bytes after a UTF-8 byte order mark", "\xEF\xBB\xBF" + good + std::string("a\0", 2), 1, "NUL"},
        {"an AGENT card without its end takes the outer end, leaving the outer card unended",
         Card("2.1", "AGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:agent\r\n"), 1, "no END:VCARD"},
        {"an AGENT card without a version", Card("2.1", "AGENT:\r\nBEGIN:VCARD\r\nFN:agent\r\nEND:VCARD\r\n"),
         4, "no VERSION"},
        {"a malformed line inside an AGENT card",
         Card("2.1", "AGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN agent\r\nEND:VCARD\r\n"), 6, "':'"},
        {"a card after a property with a value is no AGENT card",
         Card("2.1", "AGENT:x\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nEND:VCARD\r\n"), 4, "inside"},
        {"the fault of a later card with the line it has in the file",
         good + good + Card("3.0", "FN:c\r\nTEL\r\n"), 12, "':'"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const VCardReadResult read = ReadVCards(c.file);
        EXPECT_FALSE(read.Ok());
        // One fault discards the whole file, including good cards before it, as in the row with
        // stray text after a complete card. A caller never gets a part of a malformed file.
        EXPECT_TRUE(read.cards.empty());
        EXPECT_EQ(read.errorLine, c.line) << read.error;
        // Looks for a part of the message, so its wording may change around the words the row
        // names.
        EXPECT_NE(read.error.find(c.message), std::string::npos) << read.error;
    }
}

// The lines hold one NOTE, and problem is the full text of the reason, since it is compared for
// equality.
struct ValueProblemCase {
    const char* behaviour;
    std::string lines;  // of a 2.1 card
    std::string problem;
};

// A value that cannot be decoded is no fault of the file: the property
// keeps the reason, and the card decides whether it needs that value.
TEST(VCardReader, AValueThatCannotBeDecodedKeepsItsReason) {
    // In the first row, "a=4" ends after one digit, so an escape cut off by the end of the value
    // fails like one with letters that are not hex. A character set that is named is taken at its
    // word: M\xFCller under CHARSET=UTF-8 is a problem and is not read as Windows-1252, as it
    // would be if no set were named.
    const ValueProblemCase cases[] = {
        {"a '=' without two hex digits", "NOTE;ENCODING=QUOTED-PRINTABLE:a=4\r\n",
         "the quoted-printable value has a '=' without two hex digits"},
        {"a '=' with letters that are not hex", "NOTE;ENCODING=QUOTED-PRINTABLE:a=XYb\r\n",
         "the quoted-printable value has a '=' without two hex digits"},
        {"a character set iconv does not know", "NOTE;CHARSET=X-NO-SUCH-SET:x\r\n",
         "the character set X-NO-SUCH-SET is not known"},
        {"a byte that is no character of WINDOWS-1252",
         "NOTE;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:a=81b\r\n",
         "the value is not valid WINDOWS-1252"},
        {"half a SHIFT_JIS character", "NOTE;CHARSET=SHIFT_JIS:\x93\r\n", "the value is not valid SHIFT_JIS"},
        {"a value said to be UTF-8 that is not", "NOTE;CHARSET=UTF-8:M\xFCller\r\n",
         "the value is not valid UTF-8"},
    };
    for (const ValueProblemCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The FN in front can be decoded, so the card shows both outcomes side by side.
        const VCardReadResult read = ReadVCards(Card("2.1", "FN:a\r\n" + c.lines));
        ASSERT_TRUE(read.Ok()) << read.error;
        const VCardProperty* note = Only(read, "NOTE");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->problem, c.problem);
        // Nothing of the value is kept, not even the "a" that stands before the bad part.
        EXPECT_EQ(note->value, "");
        // The reason belongs to the one property and must not spread to others of the card.
        EXPECT_EQ(Only(read, "FN")->problem, "");
    }
}

TEST(VCardReader, TextThatNamesNoCharacterSetIsReadInTheOneGiven) {
    VCardReadOptions options;
    // Applies to text that names no character set itself; it takes the place of the guess.
    options.charset = "WINDOWS-1255";
    const VCardReadResult read = ReadVCards(Card("2.1", "FN:\xF9\xEC\xE5\xED\r\nNOTE:plain\r\n"), options);
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(Only(read, "FN")->value, "\u05E9\u05DC\u05D5\u05DD");
    // The flag is off because the set was given by the caller, and it is what lets a caller warn
    // about a guess.
    EXPECT_FALSE(Only(read, "FN")->guessedCharacterSet);
    const VCardReadResult guessed = ReadVCards(Card("2.1", "FN:\xF9\xEC\xE5\xED\r\nNOTE:plain\r\n"));
    EXPECT_EQ(Only(guessed, "FN")->value, "\u00F9\u00EC\u00E5\u00ED");
    EXPECT_TRUE(Only(guessed, "FN")->guessedCharacterSet);
    // Plain ASCII is valid UTF-8, so nothing was guessed for this property, though the FN of the
    // same card was. The flag is kept by property.
    EXPECT_FALSE(Only(guessed, "NOTE")->guessedCharacterSet);
}

// 2.1 writers put the card of an AGENT property on the lines after it; the
// card (with an agent of its own inside) is read and left out, and the
// outer card keeps everything around it.
TEST(VCardReader, AnAgentCardIsLeftOutWithANoteAndTheRestIsRead) {
    // The AGENT inside has a group and a parameter and must still be known as one, or its card
    // would be refused as a card inside a card.
    const std::string agent =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Friday;Fred\r\n"
        "item1.AGENT;X-A=1:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:inner\r\nEND:VCARD\r\n"
        "END:VCARD\r\n";  // lines 5 to 13
    const VCardReadResult read = ReadVCards(Card("2.1", "FN:Outer\r\nAGENT:\r\n" + agent + "NOTE:after\r\n") +
                                            Card("3.0", "FN:next\r\n"));
    ASSERT_TRUE(read.Ok()) << "line " << read.errorLine << ": " << read.error;
    ASSERT_EQ(read.cards.size(), 2U);
    std::vector<std::string> names;
    for (const VCardProperty& property : read.cards[0].properties) {
        names.push_back(property.name + ":" + property.value);
    }
    // Neither the AGENT property nor anything of the two cards inside it remains, and NOTE, which
    // follows them, still belongs to the outer card.
    EXPECT_EQ(names, (std::vector<std::string>{"FN:Outer", "NOTE:after"}));
    EXPECT_EQ(read.cards[1].line, 16);
    // One note stands for the whole agent; the one nested in it gets none of its own.
    ASSERT_EQ(read.notes.size(), 1U);
    EXPECT_EQ(read.notes[0].line, 4);
    EXPECT_EQ(read.notes[0].message, "the AGENT card of lines 5 to 13 is left out");

    std::string deep = "FN:x\r\n";
    // Each round wraps the text so far in one more AGENT card, which makes nine inside one
    // another, and Card adds the outer one.
    for (int i = 0; i < 9; ++i) {
        deep = "AGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\n" + deep + "END:VCARD\r\n";
    }
    const VCardReadResult tooDeep = ReadVCards(Card("2.1", deep));
    EXPECT_FALSE(tooDeep.Ok());
    EXPECT_NE(tooDeep.error.find("nested too deeply"), std::string::npos) << tooDeep.error;
    // A read that fails gives no notes either, just as it gives no cards.
    EXPECT_TRUE(tooDeep.notes.empty());
}

}  // namespace
}  // namespace vnr::cardtool
