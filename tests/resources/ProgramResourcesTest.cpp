// The card program's own resources, as the build embeds them: every template,
// the toolbar with its images, the icon, the strings and the id names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/window/Resources.h"
#include "platform/window/WinConst.h"
#include "res/resource.h"

using namespace vnr::res;

namespace {

// When there are no resources, the failure is recorded and an empty file is returned, so the tests
// go on to fail on their own lookups instead of following a null pointer. The empty file is static
// because a reference to it leaves the function.
const ResourceFile& Program() {
    const ResourceFile* file = ProgramResources();
    if (!file) {
        ADD_FAILURE() << "the program's resources are not registered or are refused";
        static const ResourceFile empty;
        return empty;
    }
    return *file;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The numbers by which a dialog template names the predefined window classes, so no class text is
// expected for these controls.
constexpr std::uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kComboBox = 0x85;
// The id of controls that the script leaves without a number of their own. Several controls in one
// template may share it, so it cannot be used to find one.
constexpr DWORD kNone = 0xFFFF;

// One expected control of a template. The extended style and creation data are not listed, because
// the test requires both to be empty for each control.
struct Control {
    std::uint16_t windowClass;
    DWORD id;
    std::u16string text;  // for an icon static, empty: its title is the icon's number
    std::int16_t x, y, cx, cy;
    DWORD style;
};

// Holds what differs between the templates. What they share, such as the position 0, 0 and the 8
// point System font, is checked directly in the test.
struct Template {
    std::uint16_t id;
    std::u16string caption;
    std::int16_t cx, cy;
    DWORD style;
    DWORD exStyle;
    std::vector<Control> controls;
};

// SS_NOTIFY makes a static control report clicks to its dialog; without it a tap on a card line
// would go unnoticed. SS_LEFTNOWORDWRAP keeps long text on its single row, clipped at the edge
// instead of wrapped.
constexpr DWORD kLine = kChild | WS_GROUP | SS_NOTIFY | SS_LEFTNOWORDWRAP;
// ES_AUTOHSCROLL lets the user type past the visible width of the box, and WS_TABSTOP lets the Tab
// key reach it.
constexpr DWORD kBox = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kLabel = kChild | SS_LEFT | WS_GROUP;
// Includes WS_VISIBLE, so a dialog with this style shows itself once created. The small dialogs
// below lack the flag.
constexpr DWORD kEditorStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_CONTROL |
                               DS_SETFOREGROUND | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kSmallDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;

// Controls are listed in template order, because the test matches them by index and Windows takes
// the Tab order from it. In the card this is not the order on screen: the line at y = 70 comes
// after the one at y = 115.
const std::vector<Template>& Templates() {
    static const std::vector<Template> templates = {
        {IDD_CARD,
         u"Velnora",
         139,
         151,
         WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_SETFOREGROUND | DS_CENTER,
         WS_EX_CAPTIONOKBTN | WS_EX_APPWINDOW,
         {
             {kStatic, 1000, u"Name:", 5, 5, 130, 8, kLine},
             {kStatic, 1001, u"Position:", 5, 15, 130, 8, kLine},
             {kStatic, 1002, u"Company:", 5, 25, 130, 8, kLine},
             {kStatic, 1003, u"Telephone:", 5, 50, 130, 8, kLine},
             {kStatic, 1004, u"Fax:", 5, 80, 130, 8, kLine},
             {kStatic, 1005, u"Pager:", 5, 90, 130, 8, kLine},
             {kStatic, 1007, u"Street Addr:", 5, 115, 130, 8, kLine},
             {kStatic, 1008, u"Email:", 5, 70, 130, 8, kLine},
             {kStatic, 1009, u"Web Site:", 5, 100, 130, 8, kLine},
             {kStatic, 1010, u"Slogans:", 5, 135, 130, 8, kLine},
             {kStatic, 1011, u"Department:", 5, 35, 130, 8, kLine},
             {kStatic, 1012, u"Mobile:", 5, 60, 130, 8, kLine},
             {kStatic, 1013, u"Certifications:", 5, 125, 130, 8, kLine},
         }},
        {IDD_NAME,
         u"Dialog",
         137,
         106,
         kEditorStyle,
         0,
         {
             {kEdit, 1019, u"", 50, 5, 80, 14, kBox},
             {kEdit, 1015, u"", 50, 25, 80, 14, kBox},
             {kEdit, 1016, u"", 50, 45, 80, 14, kBox},
             {kEdit, 1017, u"", 50, 65, 80, 14, kBox},
             {kEdit, 1018, u"", 50, 85, 80, 14, kBox},
             {kStatic, kNone, u"First Name:", 5, 28, 38, 8, kLabel},
             {kStatic, kNone, u"Middle Name:", 5, 48, 44, 8, kLabel},
             {kStatic, kNone, u"Last Name:", 5, 68, 37, 8, kLabel},
             {kStatic, kNone, u"Suffix", 5, 87, 20, 8, kLabel},
             {kStatic, kNone, u"Title:", 5, 8, 17, 8, kLabel},
         }},
        {IDD_FIELD,
         u"Dialog",
         137,
         106,
         WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
         0,
         {
             {kStatic, 1020, u"", 5, 8, 40, 8, kLabel},
             {kEdit, 1021, u"", 6, 20, 125, 14, kChild | WS_BORDER | ES_AUTOHSCROLL},
         }},
        {IDD_SELECT_CARD,
         u"Select Card",
         137,
         71,
         kSmallDialogStyle,
         0,
         {
             {kButton, IDOK, u"OK", 44, 50, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
             {kComboBox, 1022, u"", 7, 7, 123, 57,
              kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
         }},
        {IDD_NEW_CARD,
         u"New Business Card",
         137,
         61,
         kSmallDialogStyle,
         0,
         {
             {kButton, IDOK, u"OK", 43, 40, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
             {kStatic, kNone, u"Card Name:", 7, 10, 39, 8, kLabel},
             {kEdit, 1023, u"", 50, 7, 80, 14, kBox},
         }},
        {IDD_ABOUT,
         u"About Velnora",
         137,
         77,
         kSmallDialogStyle,
         0,
         {
             {kButton, IDOK, u"OK", 12, 55, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
             {kButton, IDCANCEL, u"Cancel", 74, 55, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
             {kStatic, kNone, u"", 6, 12, 21, 20, kChild | SS_ICON},
             {kStatic, kNone, u"Velnora\nVersion 1.0\nCopyright (C) 2026 Velnora", 36, 10, 95, 25, kLabel},
             {kStatic, kNone, u"www.velnora.example", 1, 40, 135, 8, kChild | SS_CENTER | WS_GROUP},
         }},
        {IDD_PHONE,
         u"Phone Number",
         137,
         106,
         kEditorStyle,
         0,
         {
             {kEdit, IDC_PHONE_NUMBER, u"", 50, 5, 80, 14, kBox},
             {kEdit, IDC_PHONE_EXT, u"", 50, 25, 80, 14, kBox},
             {kStatic, IDC_PHONE_CAPTION, u"Number:", 5, 8, 44, 8, kLabel},
             {kStatic, kNone, u"Extension:", 5, 28, 44, 8, kLabel},
         }},
        {IDD_ADDRESS,
         u"Street Address",
         137,
         115,
         kEditorStyle,
         0,
         {
             {kEdit, IDC_ADDR_STREET1, u"", 50, 5, 80, 14, kBox},
             {kEdit, IDC_ADDR_STREET2, u"", 50, 23, 80, 14, kBox},
             {kEdit, IDC_ADDR_CITY, u"", 50, 41, 80, 14, kBox},
             {kEdit, IDC_ADDR_STATE, u"", 50, 59, 80, 14, kBox},
             {kEdit, IDC_ADDR_ZIP, u"", 50, 77, 80, 14, kBox},
             {kEdit, IDC_ADDR_COUNTRY, u"", 50, 95, 80, 14, kBox},
             {kStatic, kNone, u"Street:", 5, 8, 44, 8, kLabel},
             {kStatic, kNone, u"Street 2:", 5, 26, 44, 8, kLabel},
             {kStatic, kNone, u"City:", 5, 44, 44, 8, kLabel},
             {kStatic, kNone, u"State:", 5, 62, 44, 8, kLabel},
             {kStatic, kNone, u"Zip:", 5, 80, 44, 8, kLabel},
             {kStatic, kNone, u"Country:", 5, 98, 44, 8, kLabel},
         }},
    };
    return templates;
}

}  // namespace

TEST(ProgramResources, EveryTemplateIsLaidOutAsTheProgramNeedsIt) {
    for (const Template& t : Templates()) {
        SCOPED_TRACE("template " + std::to_string(t.id));
        std::string error;
        const auto dialog = Program().LoadDialog(t.id, &error);
        // Ends the test at the first template that does not load; the ones after it are then not
        // examined.
        ASSERT_TRUE(dialog) << error;
        EXPECT_EQ(dialog->caption, t.caption);
        EXPECT_EQ(dialog->x, 0);
        EXPECT_EQ(dialog->y, 0);
        EXPECT_EQ(dialog->cx, t.cx);
        EXPECT_EQ(dialog->cy, t.cy);
        EXPECT_EQ(dialog->style, t.style) << std::hex << dialog->style;
        EXPECT_EQ(dialog->exStyle, t.exStyle) << std::hex << dialog->exStyle;
        EXPECT_EQ(dialog->pointSize, 8);
        EXPECT_EQ(dialog->typeface, u"System");
        // An ordinal of 0 means the template names no menu, and the class below is judged in the
        // same way.
        EXPECT_TRUE(dialog->menu.IsOrdinal() && dialog->menu.ordinal == 0);
        EXPECT_TRUE(dialog->windowClass.IsOrdinal() && dialog->windowClass.ordinal == 0);
        // The loop indexes the loaded items by the expected count, so the counts must agree before
        // it starts.
        ASSERT_EQ(dialog->items.size(), t.controls.size());
        for (std::size_t i = 0; i < t.controls.size(); ++i) {
            SCOPED_TRACE("control " + std::to_string(i));
            const DialogItem& item = dialog->items[i];
            const Control& c = t.controls[i];
            EXPECT_TRUE(item.windowClass.IsOrdinal());
            EXPECT_EQ(item.windowClass.ordinal, c.windowClass);
            EXPECT_EQ(item.id, c.id);
            // An icon control is recognised by its exact style. Its title is the number of the
            // icon to show, so there is no text to compare, and the expected text stays empty.
            if (c.style == (kChild | SS_ICON)) {
                EXPECT_TRUE(item.title.IsOrdinal());
                EXPECT_EQ(item.title.ordinal, IDI_APP);
            } else {
                EXPECT_EQ(item.title.text, c.text);
            }
            EXPECT_EQ(item.x, c.x);
            EXPECT_EQ(item.y, c.y);
            EXPECT_EQ(item.cx, c.cx);
            EXPECT_EQ(item.cy, c.cy);
            EXPECT_EQ(item.style, c.style) << std::hex << item.style;
            EXPECT_EQ(item.exStyle, 0u);
            EXPECT_TRUE(item.creationData.empty());
        }
    }
}

TEST(ProgramResources, TheCardLinesCoverTheCardFromTopToBottom) {
    // Sorted by y, the lines read Name ... Slogans with no two on one row.
    const auto dialog = Program().LoadDialog(IDD_CARD);
    ASSERT_TRUE(dialog);
    std::vector<std::pair<int, DWORD>> rows;
    for (const DialogItem& item : dialog->items) {
        // With y first in the pair, sorting puts the lines in their order on screen; the id would
        // decide only between two lines on one row.
        rows.emplace_back(item.y, item.id);
    }
    std::sort(rows.begin(), rows.end());
    // This order is written out separately from the table above, so moving a line in both the
    // script and that table still fails here if it changes the reading order.
    const std::vector<DWORD> order = {
        IDC_NAME, IDC_POSITION, IDC_COMPANY, IDC_DEPARTMENT, IDC_TELEPHONE,      IDC_MOBILE, IDC_EMAIL,
        IDC_FAX,  IDC_PAGER,    IDC_WEBSITE, IDC_STREET,     IDC_CERTIFICATIONS, IDC_SLOGANS};
    ASSERT_EQ(rows.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(rows[i].second, order[i]) << "row " << i;
        if (i > 0) {
            // Lines are 8 units high, so a distance of 10 keeps them from overlapping and leaves a
            // gap of 2. Larger steps are allowed, such as the one from Department at 35 to
            // Telephone at 50.
            EXPECT_GE(rows[i].first - rows[i - 1].first, 10) << "row " << i;
        }
    }
}

TEST(ProgramResources, TheAboutNoticeHasThreeLinesStartingWithTheProductName) {
    const auto dialog = Program().LoadDialog(IDD_ABOUT);
    ASSERT_TRUE(dialog);
    // The notice and the web address are picked by index below, so the number of controls has to
    // be settled first. Inserting a control ahead of them would shift both.
    ASSERT_EQ(dialog->items.size(), 5u);
    const std::u16string& notice = dialog->items[3].title.text;
    // Two line breaks make three lines. The second and third may change freely; only the first is
    // compared.
    EXPECT_EQ(std::count(notice.begin(), notice.end(), u'\n'), 2);
    EXPECT_EQ(notice.substr(0, notice.find(u'\n')), u"Velnora");
    EXPECT_EQ(dialog->items[4].title.text.find(u'\n'), std::u16string::npos);
}

TEST(ProgramResources, TheToolbarListsTheCommandsInOrder) {
    std::string error;
    const auto toolbar = Program().LoadToolbar(IDR_CARDBAR, &error);
    ASSERT_TRUE(toolbar) << error;
    EXPECT_EQ(toolbar->version, 1);
    EXPECT_EQ(toolbar->width, 16);
    EXPECT_EQ(toolbar->height, 15);
    // The 0 is a separator between Delete and Beam. It has no button image, so six items need only
    // five images in the bitmap of the same number.
    EXPECT_EQ(toolbar->items, (std::vector<std::uint16_t>{ID_CARD_NEW, ID_CARD_OPEN, ID_CARD_DELETE, 0,
                                                          ID_CARD_BEAM, ID_ABOUT}));
}

TEST(ProgramResources, TheToolbarBitmapHoldsFiveDistinctButtonImages) {
    std::string error;
    const auto bitmap = Program().LoadBitmap(IDR_CARDBAR, &error);
    ASSERT_TRUE(bitmap) << error;
    // Five images of 16 pixels side by side make the width of 80, and the height equals that of
    // one button.
    EXPECT_EQ(bitmap->width, 80);
    EXPECT_EQ(bitmap->height, 15);
    EXPECT_EQ(bitmap->bitsPerPixel, 4);
    EXPECT_EQ(bitmap->paletteSize, 16);
    // The button face is the colour of the top-left corner; every image draws on it.
    const std::uint32_t face = bitmap->argb[0];
    // Holds each button's pixels as a whole. Two identical images would fall together in the set
    // and leave it with fewer than five.
    std::set<std::vector<std::uint32_t>> images;
    for (int button = 0; button < 5; ++button) {
        std::vector<std::uint32_t> image;
        int drawn = 0;
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The images share the bitmap's rows, so a step down is 80 pixels and a step to
                // the next button 16. Pixel (3, 1) of button 2 is at 80 + 32 + 3 = 115.
                const std::uint32_t pixel = bitmap->argb[static_cast<std::size_t>(y * 80 + button * 16 + x)];
                image.push_back(pixel);
                // The comparison adds 1 for each pixel that differs from the face colour.
                drawn += pixel != face;
            }
        }
        // An image has 240 pixels, and more than 30 must be drawn, so a blank or nearly blank
        // button is caught.
        EXPECT_GT(drawn, 30) << "button " << button;
        images.insert(image);
    }
    EXPECT_EQ(images.size(), 5u);
}

TEST(ProgramResources, TheIconHasALargeAndASmallSixteenColourImage) {
    std::string error;
    const auto group = Program().LoadIconGroup(IDI_APP, &error);
    ASSERT_TRUE(group) << error;
    ASSERT_EQ(group->images.size(), 2u);
    // The large image must come first; the sizes are matched to the images by index.
    const int sizes[] = {32, 16};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const IconImage& image = group->images[i];
        EXPECT_EQ(image.colour.width, sizes[i]);
        EXPECT_EQ(image.colour.height, sizes[i]);
        EXPECT_EQ(image.colourCount, 16);
        EXPECT_EQ(image.colour.bitsPerPixel, 4);
        // The card does not fill its square: the corners are see-through, the middle is not.
        const auto at = [&](int x, int y) {
            // Reads one pixel from the rows stored top first. The sizes were checked with EXPECT,
            // which does not stop the test, so the index assumes an image of the listed size.
            return image.colour.argb[static_cast<std::size_t>(y * sizes[i] + x)];
        };
        // The top byte of a pixel is its alpha: 0 is transparent and 0xFF opaque. For the large
        // image the points tested are (0, 0), (31, 31) and (16, 16).
        EXPECT_EQ(at(0, 0) >> 24, 0u);
        EXPECT_EQ(at(sizes[i] - 1, sizes[i] - 1) >> 24, 0u);
        EXPECT_EQ(at(sizes[i] / 2, sizes[i] / 2) >> 24, 0xFFu);
    }
}

TEST(ProgramResources, TheCommandStringsAreThere) {
    struct Case {
        std::uint16_t id;
        std::optional<std::u16string> text;
    };
    const Case cases[] = {
        {32773, u"Cards"},     {32774, u"Create a new card"}, {32775, u"Open"},
        {32776, u"Beam Card"}, {32778, u"About Velnora"},     {32780, u"Delete this card"},
        {32781, std::nullopt},
    };
    // The id 32781 is the Beam command, which has no string under its own number; the text "Beam
    // Card" is stored under 32776. An id without a string must give no value, even though its
    // block of 16 ids, 32768 to 32783, exists.
    for (const Case& c : cases) {
        EXPECT_EQ(Program().LoadString(c.id), c.text) << "string " << c.id;
    }
}

TEST(ProgramResources, NamesOfTheScriptHaveTheirNumbers) {
    struct Case {
        const char* name;
        int id;
    };
    // The numbers are written out instead of taken from resource.h, so renumbering a name there
    // shows up here.
    const Case cases[] = {
        {"IDD_CARD", 102},         {"IDD_NAME", 130},       {"IDD_FIELD", 134},
        {"IDD_SELECT_CARD", 135},  {"IDD_NEW_CARD", 136},   {"IDD_ABOUT", 143},
        {"IDI_APP", 128},          {"IDR_CARDBAR", 139},    {"IDC_NAME", 1000},
        {"IDC_POSITION", 1001},    {"IDC_COMPANY", 1002},   {"IDC_TELEPHONE", 1003},
        {"IDC_FAX", 1004},         {"IDC_PAGER", 1005},     {"IDC_STREET", 1007},
        {"IDC_EMAIL", 1008},       {"IDC_WEBSITE", 1009},   {"IDC_SLOGANS", 1010},
        {"IDC_DEPARTMENT", 1011},  {"IDC_MOBILE", 1012},    {"IDC_CERTIFICATIONS", 1013},
        {"IDC_FIRST", 1015},       {"IDC_MIDDLE", 1016},    {"IDC_LAST", 1017},
        {"IDC_SUFFIX", 1018},      {"IDC_TITLE", 1019},     {"IDC_FIELD_CAPTION", 1020},
        {"IDC_FIELD_VALUE", 1021}, {"IDC_CARD_LIST", 1022}, {"IDC_CARD_NAME", 1023},
        {"ID_CARD_NEW", 32774},    {"ID_CARD_OPEN", 32775}, {"ID_CARD_DELETE", 32780},
        {"ID_CARD_BEAM", 32781},   {"ID_ABOUT", 32778},     {"IDS_CARDS", 32773},
        {"IDS_BEAM_CARD", 32776},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindResourceName(c.name), c.id) << c.name;
    }
    // An unknown name gives no value instead of some number, and the lookup tells capitals from
    // small letters, so "idc_name" does not find IDC_NAME.
    EXPECT_FALSE(FindResourceName("IDC_NOTHING"));
    EXPECT_FALSE(FindResourceName("idc_name"));
}

TEST(ProgramResources, NoTwoNamesShareANumber) {
    // A clash would make a tap or a command reach the wrong handler.
    std::set<int> seen;
    for (const ResourceName& name : Registered().names) {
        // The insertion reports false when the number is already in the set. The message names the
        // second holder of the number; the first has to be looked up.
        EXPECT_TRUE(seen.insert(name.id).second) << name.name << " " << name.id;
    }
    // With an empty list the loop would check nothing and the test would pass, so at least one
    // name is required.
    EXPECT_FALSE(seen.empty());
}
