// The program's resources: a compiled resource script (.res), embedded in the
// executable at build time, and the loader that reads dialog templates, string
// tables, bitmaps, icons and toolbars from it.
//
// A malformed or truncated resource is refused (an empty optional and a reason),
// never read past its end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace vnr::res {

// A name of the resource script (IDC_NAME, ID_CARD_NEW, ...) with its number,
// for front ends that let a person or a script name controls.
struct ResourceName {
    const char* name;
    int id;
};

// What a program embeds: its compiled .res and the names of its resource.h.
struct Embedded {
    std::span<const std::uint8_t> res;
    std::span<const ResourceName> names;
};

// Called once, by the generated file that embeds the program's resources.
void Register(const Embedded& embedded);
// The registered resources (empty spans when the program has none).
const Embedded& Registered();

// A resource's name or type: a number, or a string.
struct Id {
    std::uint16_t ordinal = 0;  // used when text is empty
    std::u16string text;
    bool IsOrdinal() const { return text.empty(); }
};

struct DialogItem {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD id = 0;                               // 0xFFFF (or -1 in an extended template) when none
    // Ordinal 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar,
    // 0x85 combo box; these classes named by text ("STATIC") read as their ordinals.
    Id windowClass;
    Id title;  // text, or a resource ordinal (the icon of an SS_ICON static)
    std::vector<std::uint8_t> creationData;
};

struct DialogTemplate {
    bool extended = false;  // DLGTEMPLATEEX
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    Id menu;
    Id windowClass;
    std::u16string caption;
    // Font, when the style has DS_SETFONT.
    std::uint16_t pointSize = 0;
    std::uint16_t weight = 0;
    bool italic = false;
    std::u16string typeface;
    std::vector<DialogItem> items;  // template order
};

// A device-independent bitmap decoded to 32-bit pixels, top row first.
struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;             // as stored (4 for 16 colours)
    int paletteSize = 0;              // colours in the palette; 0 above 8 bits per pixel
    std::vector<std::uint32_t> argb;  // width * height pixels, 0xAARRGGBB
};

struct IconImage {
    Bitmap colour;        // the XOR image, with the AND mask applied as alpha
    int colourCount = 0;  // from the group entry (16 for 16 colours)
};

struct IconGroup {
    std::vector<IconImage> images;  // in the group's order
};

struct Toolbar {
    // 1 in the standard layout (WORDs: version, width, height, count, items);
    // 0 for the layout GNU windres writes for a TOOLBAR statement (DWORDs, no version).
    std::uint16_t version = 0;
    std::uint16_t width = 0;           // image width in pixels
    std::uint16_t height = 0;          // image height in pixels
    std::vector<std::uint16_t> items;  // command ids; 0 is a separator
};

// One parsed .res file.
class ResourceFile {
public:
    // Checks the whole file's framing; refuses a truncated or malformed one.
    static std::optional<ResourceFile> Parse(std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);

    struct Entry {
        Id type;
        Id name;
        std::uint16_t language = 0;
        std::span<const std::uint8_t> data;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }
    const Entry* Find(std::uint16_t type, std::uint16_t name) const;

    std::optional<DialogTemplate> LoadDialog(std::uint16_t id, std::string* error = nullptr) const;
    // None when the table holds no string of that id; an empty string counts as none.
    std::optional<std::u16string> LoadString(std::uint16_t id) const;
    std::optional<Bitmap> LoadBitmap(std::uint16_t id, std::string* error = nullptr) const;
    std::optional<IconGroup> LoadIconGroup(std::uint16_t id, std::string* error = nullptr) const;
    std::optional<Toolbar> LoadToolbar(std::uint16_t id, std::string* error = nullptr) const;

private:
    std::vector<Entry> m_entries;
};

// Parsers of single resources, for tests and for ResourceFile.
std::optional<DialogTemplate> ParseDialog(std::span<const std::uint8_t> data, std::string* error = nullptr);
std::optional<Bitmap> ParseBitmap(std::span<const std::uint8_t> data, std::string* error = nullptr);
std::optional<Toolbar> ParseToolbar(std::span<const std::uint8_t> data, std::string* error = nullptr);
// One RT_ICON image: a bitmap of twice the icon's height, colour rows and then the AND mask.
std::optional<Bitmap> ParseIconImage(std::span<const std::uint8_t> data, std::string* error = nullptr);

// The number of a name of the registered resource.h (IDC_NAME), if it has one.
std::optional<int> FindResourceName(std::string_view name);

// The registered resources, parsed once; null when none are registered or they are malformed.
const ResourceFile* ProgramResources();

}  // namespace vnr::res
