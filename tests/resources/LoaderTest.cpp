// The loader against a script compiled by windres: every field lands where
// the script put it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/window/Resources.h"
#include "platform/window/WinConst.h"
#include "tests/resources/ResBuilder.h"

using namespace vnr::res;

namespace {

// The sample is parsed once, inside the initializer of a static, so the tests share one read-only
// file. A parse error is recorded against whichever test calls this first.
const ResourceFile& Sample() {
    static const std::optional<ResourceFile> file = [] {
        std::string error;
        auto parsed = ResourceFile::Parse(kSampleRes, &error);
        EXPECT_TRUE(parsed) << error;
        return parsed;
    }();
    return *file;
}

// Builds the numeric form of an Id, with its text left empty. The comparison below looks at both
// members, so a number matches only when the loaded Id has no text.
Id Ordinal(std::uint16_t ordinal) {
    return Id{ordinal, {}};
}

// Builds the named form of an Id. The ordinal stays 0, so it cannot equal an Id that was read as a
// predefined class or a nonzero resource number.
Id Text(std::u16string text) {
    return Id{0, std::move(text)};
}

// Folds only the letters a to z, whatever the locale: u'k' (0x6B) becomes u'K' (0x4B), while
// digits, punctuation and letters outside that range come back unchanged.
char16_t Upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Class and resource names compare without regard to case (windres writes them in capitals).
bool operator==(const Id& a, const Id& b) {
    // The form of std::equal that takes both end iterators returns false when the lengths differ,
    // so a name does not match a longer one that merely begins with it. Titles are compared
    // through this operator too, which means their case plays no part in the result.
    return a.ordinal == b.ordinal && std::equal(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
                                                [](char16_t x, char16_t y) { return Upper(x) == Upper(y); });
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// One expected control. Coordinates are signed 16-bit values because a control may start left of
// its dialog, as the one at x = -5 in template 201 does. Help ids, extended styles and creation
// data have no place here; the tests that need them check them on their own.
struct ItemCase {
    std::uint16_t windowClass;  // 0 when the class is the text below
    std::u16string classText;
    DWORD id;
    Id title;
    std::int16_t x, y, cx, cy;
    DWORD style;
};

// Matches controls by index, so the order of the template is checked along with its fields. The
// size assertion has to come first because the loop indexes dialog.items up to cases.size(). When
// it fails it leaves only this helper, and the calling test goes on.
void ExpectItems(const DialogTemplate& dialog, const std::vector<ItemCase>& cases) {
    ASSERT_EQ(dialog.items.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Adds the control's index to every failure in the loop body. The checks there are EXPECT,
        // so one run shows each field that differs.
        SCOPED_TRACE("control " + std::to_string(i));
        const DialogItem& item = dialog.items[i];
        const ItemCase& expected = cases[i];
        // A nonzero number selects the ordinal form. With 0x82 the loaded class must be the
        // ordinal 0x82 with no text, even where the script wrote the class as a name.
        if (expected.windowClass) {
            EXPECT_TRUE(item.windowClass == Ordinal(expected.windowClass));
        } else {
            EXPECT_TRUE(item.windowClass == Text(expected.classText));
        }
        EXPECT_EQ(item.id, expected.id);
        EXPECT_TRUE(item.title == expected.title);
        EXPECT_EQ(item.x, expected.x);
        EXPECT_EQ(item.y, expected.y);
        EXPECT_EQ(item.cx, expected.cx);
        EXPECT_EQ(item.cy, expected.cy);
        EXPECT_EQ(item.style, expected.style) << std::hex << item.style;
    }
}

}  // namespace

// The controls are deliberately compared in script order, not by position: the icon at y = 12
// comes after the combo box at y = 30.
TEST(Loader, ReadsAClassicTemplateInTemplateOrder) {
    std::string error;
    const auto dialog = Sample().LoadDialog(200, &error);
    ASSERT_TRUE(dialog) << error;
    EXPECT_FALSE(dialog->extended);
    EXPECT_EQ(dialog->style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER);
    EXPECT_EQ(dialog->exStyle, static_cast<DWORD>(WS_EX_CAPTIONOKBTN));
    EXPECT_EQ(dialog->x, 3);
    EXPECT_EQ(dialog->y, 4);
    EXPECT_EQ(dialog->cx, 137);
    EXPECT_EQ(dialog->cy, 106);
    // A template without a menu or a class of its own gives an empty Id for each, not a missing
    // value.
    EXPECT_TRUE(dialog->menu == Id{});
    EXPECT_TRUE(dialog->windowClass == Id{});
    EXPECT_EQ(dialog->caption, u"Classic");
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_EQ(dialog->typeface, u"System");
    ExpectItems(*dialog,
                {
                    {0x80, {}, IDOK, Text(u"OK"), 44, 50, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
                    {0x82, {}, 1001, Text(u"&Name:"), 7, 10, 39, 8, kChild | SS_LEFT | WS_GROUP},
                    {0x81, {}, 1002, Id{}, 50, 7, 80, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
                    {0x85,
                     {},
                     1003,
                     Id{},
                     7,
                     30,
                     123,
                     57,
                     kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
                    {0x82, {}, 0xFFFF, Ordinal(500), 6, 12, 21, 20, kChild | SS_ICON},
                    // A predefined class written by name reads as its ordinal.
                    {0x82, {}, 1004, Text(u"Named"), 5, 90, 130, 8, kChild | SS_NOTIFY | SS_LEFTNOWORDWRAP},
                    {0, u"VnrThing", 1005, Text(u"Custom"), 1, 2, 3, 4, kChild | WS_TABSTOP},
                    {0x80, {}, IDCANCEL, Text(u"Cancel"), 74, 55, 50, 14, kChild | WS_TABSTOP | WS_DISABLED},
                });
    // ItemCase carries no creation data, so its absence is checked here for the whole template.
    for (const DialogItem& item : dialog->items) {
        EXPECT_TRUE(item.creationData.empty());
    }
}

// An extended template stores 32-bit control ids. The id 70000 shows that they are read whole: cut
// to 16 bits it would come out as 4464. In the same way x = -5 would read as 65531 if the sign
// were lost.
TEST(Loader, ReadsAnExtendedTemplateWithHelpIdsFontAndCreationData) {
    std::string error;
    const auto dialog = Sample().LoadDialog(201, &error);
    ASSERT_TRUE(dialog) << error;
    EXPECT_TRUE(dialog->extended);
    EXPECT_EQ(dialog->helpId, 77u);
    EXPECT_EQ(dialog->style, WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(dialog->exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_EQ(dialog->x, 10);
    EXPECT_EQ(dialog->y, 20);
    EXPECT_EQ(dialog->cx, 140);
    EXPECT_EQ(dialog->cy, 150);
    // The two header fields use different forms on purpose: the menu is a number and the class is
    // a name, so both branches of reading an Id are taken.
    EXPECT_TRUE(dialog->menu == Ordinal(5));
    EXPECT_TRUE(dialog->windowClass == Text(u"VnrDialogClass"));
    EXPECT_EQ(dialog->caption, u"Extended");
    EXPECT_EQ(dialog->pointSize, 9);
    EXPECT_EQ(dialog->weight, 700);
    EXPECT_TRUE(dialog->italic);
    EXPECT_EQ(dialog->typeface, u"Tahoma");
    ExpectItems(*dialog,
                {
                    {0x80, {}, 70000, Text(u"Data"), -5, 6, 7, 8, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
                    {0x82, {}, 0xFFFFFFFF, Text(u"centre"), 1, 40, 135, 8, kChild | SS_CENTER | WS_GROUP},
                });
    EXPECT_EQ(dialog->items[0].exStyle, static_cast<DWORD>(WS_EX_CLIENTEDGE));
    EXPECT_EQ(dialog->items[0].helpId, 99u);
    // Only the data itself is kept; the size stored in front of it is not part of creationData.
    EXPECT_EQ(dialog->items[0].creationData, (Bytes{0x34, 0x12, 0x78, 0x56}));
    EXPECT_TRUE(dialog->items[1].creationData.empty());
}

// Without DS_SETFONT the template holds no font fields, and the controls follow the caption
// directly. A loader that read a point size anyway would take it from the first control, and the
// item check at the end would fail.
TEST(Loader, ATemplateWithoutSetFontHasNoFont) {
    const auto dialog = Sample().LoadDialog(202);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->style & DS_SETFONT, 0u);
    EXPECT_EQ(dialog->pointSize, 0);
    EXPECT_TRUE(dialog->typeface.empty());
    ExpectItems(*dialog, {{0x82, {}, 7, Text(u"x"), 1, 1, 5, 5, kChild | SS_LEFT | WS_GROUP}});
}

TEST(Loader, AMissingTemplateIsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(Sample().LoadDialog(203, &error));
    // The message has to carry the number asked for, so that a failed load can be traced to its
    // template.
    EXPECT_NE(error.find("203"), std::string::npos) << error;
    // A toolbar of that number is not a dialog.
    EXPECT_FALSE(Sample().LoadDialog(300));
}

// Strings are stored in blocks of 16: id / 16 + 1 gives the block and id % 16 the slot. So 15 is
// the last slot of block 1, 16 the first of block 2, and 300 is slot 12 of block 19. Ids such as 2
// and 301 fall in empty slots of blocks that exist, while 65535 needs block 4096, which the file
// does not have.
TEST(Loader, FindsStringsAcrossBlocks) {
    struct Case {
        std::uint16_t id;
        std::optional<std::u16string> text;
    };
    const Case cases[] = {
        {1, u"one"},
        {15, u"fifteen"},
        {16, u"sixteen"},
        {300, u"three hundred"},
        {32773, u"Cards & more"},
        {0, std::nullopt},
        {2, std::nullopt},
        {17, std::nullopt},
        {301, std::nullopt},
        {32772, std::nullopt},
        {65535, std::nullopt},
    };
    for (const Case& c : cases) {
        // Compares optionals, so an empty slot must give no value; an empty string would not pass
        // for it.
        EXPECT_EQ(Sample().LoadString(c.id), c.text) << "string " << c.id;
    }
}

TEST(Loader, ReadsToolbarsInBothLayouts) {
    struct Case {
        std::uint16_t id;
        std::uint16_t version;
    };
    // Both layouts must yield the same size and items. The 0 among the items is a separator and
    // keeps its place in the list.
    for (const Case c : {Case{300, 1}, Case{301, 0}}) {
        std::string error;
        const auto toolbar = Sample().LoadToolbar(c.id, &error);
        ASSERT_TRUE(toolbar) << "toolbar " << c.id << ": " << error;
        EXPECT_EQ(toolbar->version, c.version);
        EXPECT_EQ(toolbar->width, 16);
        EXPECT_EQ(toolbar->height, 15);
        EXPECT_EQ(toolbar->items, (std::vector<std::uint16_t>{40001, 40002, 0, 40003})) << "toolbar " << c.id;
    }
    EXPECT_FALSE(Sample().LoadToolbar(302));
}

namespace {

// The palette and patterns of tests/resources/fixtures/make_fixtures.py.
std::uint32_t PaletteColour(unsigned i) {
    // Alpha is full. For i = 3, red is 48, green 207 and blue 15, giving 0xFF30CF0F. From i = 16
    // on the green subtraction wraps below zero, which is harmless in unsigned arithmetic because
    // 256 divides the range: i = 16 gives 255 again.
    return 0xFF000000u | ((i * 16 % 256) << 16) | (((255 - i * 16) % 256) << 8) | (i * 5 % 256);
}

std::uint32_t PatternColour(int x, int y, int bits) {
    if (bits > 8) {
        return 0xFF000000u |
               static_cast<std::uint32_t>((x * 16 % 256) << 16 | (y * 16 % 256) << 8 | ((x + y) * 8 % 256));
    }
    // At 4 bits, pixel (3, 2) has index 3 + 4 = 7 and so the colour 0xFF708F23. The weight 2 on y
    // makes neighbouring rows differ, which reveals rows read in the wrong order. At 1 bit it
    // drops out of the remainder and the rows are alike, so the deeper bitmaps carry that check.
    return PaletteColour(static_cast<unsigned>(x + 2 * y) % (1u << bits));
}

}  // namespace

TEST(Loader, DecodesBitmapsOfEveryDepthTopRowFirst) {
    struct Case {
        std::uint16_t id;
        int width, height, bits;
    };
    const Case cases[] = {
        {400, 7, 5, 4}, {401, 5, 3, 8}, {402, 9, 2, 1}, {403, 3, 4, 24}, {404, 3, 4, 32}, {405, 7, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bitmap " + std::to_string(c.id));
        std::string error;
        const auto bitmap = Sample().LoadBitmap(c.id, &error);
        ASSERT_TRUE(bitmap) << error;
        EXPECT_EQ(bitmap->width, c.width);
        EXPECT_EQ(bitmap->height, c.height);
        EXPECT_EQ(bitmap->bitsPerPixel, c.bits);
        // A palette is expected at its full size for the depth: 2, 16 or 256 colours. Bitmaps of
        // 24 and 32 bits have none.
        EXPECT_EQ(bitmap->paletteSize, c.bits <= 8 ? 1 << c.bits : 0);
        ASSERT_EQ(bitmap->argb.size(), static_cast<std::size_t>(c.width * c.height));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Pixels lie row by row from the top without padding, so in the 7 x 5 bitmap (2,
                // 3) is at index 23. The assertion stops at the first wrong pixel instead of
                // reporting each one.
                ASSERT_EQ(bitmap->argb[static_cast<std::size_t>(y * c.width + x)],
                          PatternColour(x, y, c.bits))
                    << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(Loader, DecodesBothIconImagesWithTheirMasks) {
    std::string error;
    const auto group = Sample().LoadIconGroup(500, &error);
    ASSERT_TRUE(group) << error;
    ASSERT_EQ(group->images.size(), 2u);
    const int sizes[] = {32, 16};
    for (std::size_t i = 0; i < 2; ++i) {
        const Bitmap& image = group->images[i].colour;
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(group->images[i].colourCount, 16);
        EXPECT_EQ(image.bitsPerPixel, 4);
        ASSERT_EQ(image.width, sizes[i]);
        ASSERT_EQ(image.height, sizes[i]);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t colour = PatternColour(x, y, 4);
                // The fixture's mask makes the diagonal transparent. There the loader clears alpha
                // but keeps the colour: (1, 1) has palette index 3 and turns from 0xFF30CF0F into
                // 0x0030CF0F.
                const std::uint32_t expected = x == y ? (colour & 0x00FFFFFFu) : colour;
                ASSERT_EQ(image.argb[static_cast<std::size_t>(y * image.width + x)], expected)
                    << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_FALSE(Sample().LoadIconGroup(501, &error));
}

// Counts the entries by type, and a type outside the list is a failure. The empty entry that opens
// a .res file must not be listed, since its type 0 would reach the default case.
TEST(Loader, ListsEveryEntryOfTheFile) {
    int dialogs = 0, bitmaps = 0, icons = 0, groups = 0, toolbars = 0, strings = 0;
    for (const auto& entry : Sample().Entries()) {
        ASSERT_TRUE(entry.type.IsOrdinal());
        switch (entry.type.ordinal) {
            case RT_DIALOG:
                ++dialogs;
                break;
            case RT_BITMAP:
                ++bitmaps;
                break;
            case RT_ICON:
                ++icons;
                break;
            case RT_GROUP_ICON:
                ++groups;
                break;
            case RT_TOOLBAR:
                ++toolbars;
                break;
            case RT_STRING:
                ++strings;
                break;
            default:
                ADD_FAILURE() << "unexpected type " << entry.type.ordinal;
        }
    }
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(bitmaps, 6);
    EXPECT_EQ(icons, 2);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(toolbars, 2);
    // Blocks 1 (ids 0-15), 2 (16-31), 19 (288-303) and 2049 (32768-32783).
    EXPECT_EQ(strings, 4);
}
