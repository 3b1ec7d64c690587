// Dialog templates, in both layouts: the classic DLGTEMPLATE and DLGTEMPLATEEX.

#include <algorithm>
#include <array>

#include "platform/window/ResourceReader.h"
#include "platform/window/Resources.h"
#include "platform/window/WinConst.h"

namespace vnr::res {
namespace {

constexpr std::uint16_t kFirstClassOrdinal = 0x80;  // button
constexpr std::uint16_t kLastClassOrdinal = 0x85;   // combo box
// A template holds at most this many controls: the count is a WORD, but no real
// dialog comes near it, and a bound keeps a corrupt count from reserving memory.
constexpr std::uint16_t kMaxItems = 1024;

// Folds ASCII letters only, which covers the predefined class names it is used to match.
char16_t Fold(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameName(const std::u16string& a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// The predefined classes named by text ("STATIC", as some compilers write them)
// are the same classes as their ordinals; one spelling keeps the window layer simple.
bool NormaliseClass(Id& windowClass, ResourceReader& reader) {
    // Must stay in the order of the ordinals, because the index is added to kFirstClassOrdinal:
    // "static" matches index 2 and becomes 0x82.
    static constexpr std::array<std::u16string_view, 6> kNames = {u"Button",  u"Edit",      u"Static",
                                                                  u"ListBox", u"ScrollBar", u"ComboBox"};
    if (windowClass.IsOrdinal()) {
        if (windowClass.ordinal < kFirstClassOrdinal || windowClass.ordinal > kLastClassOrdinal) {
            return reader.Fail("control class ordinal " + std::to_string(windowClass.ordinal) +
                               " is not predefined");
        }
        return true;
    }
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (SameName(windowClass.text, kNames[i])) {
            windowClass = Id{static_cast<std::uint16_t>(kFirstClassOrdinal + i), {}};
            break;
        }
    }
    // A name that matches none of these is kept as text and is no error, since a program can
    // register classes of its own.
    return true;
}

// Reads the fields strictly in stored order. Most single reads go unchecked; the function relies
// on the reader to remember a failure and asks Ok() where a value decides what comes next, and
// again at the end.
bool ReadHeader(ResourceReader& reader, DialogTemplate& dialog, std::uint16_t& count) {
    std::uint16_t first = 0, second = 0;
    if (!reader.U16(first, "template signature") || !reader.U16(second, "template signature")) {
        return false;
    }
    // In the classic layout these two words are the halves of the style, while the extended one
    // stores a version and then 0xFFFF. The second word therefore has to be looked at before the
    // first can be given a meaning.
    dialog.extended = second == 0xFFFF;
    if (dialog.extended) {
        if (first != 1) {
            return reader.Fail("extended template version " + std::to_string(first) + " (1 expected)");
        }
        reader.U32(dialog.helpId, "help id");
        reader.U32(dialog.exStyle, "extended style");
        reader.U32(dialog.style, "style");
    } else {
        // The low half comes first: the words 0x00C0 and 0x80C8 make the style 0x80C800C0.
        dialog.style = static_cast<DWORD>(first) | (static_cast<DWORD>(second) << 16);
        reader.U32(dialog.exStyle, "extended style");
    }
    reader.U16(count, "control count");
    reader.I16(dialog.x, "x");
    reader.I16(dialog.y, "y");
    reader.I16(dialog.cx, "width");
    reader.I16(dialog.cy, "height");
    reader.NameOrOrdinal(dialog.menu, "menu");
    reader.NameOrOrdinal(dialog.windowClass, "class");
    reader.String(dialog.caption, "caption");
    // The font fields are present only when the style has DS_SETFONT. Reading them without it
    // would consume the start of the first control and shift everything after it.
    if (reader.Ok() && (dialog.style & DS_SETFONT)) {
        reader.U16(dialog.pointSize, "font size");
        if (dialog.extended) {
            std::uint8_t italic = 0, charset = 0;
            reader.U16(dialog.weight, "font weight");
            reader.U8(italic, "font italic");
            reader.U8(charset, "font character set");
            dialog.italic = italic != 0;
        }
        reader.String(dialog.typeface, "typeface");
    }
    // Checked here because ParseDialog sizes the item list from this count before it has read a
    // single control.
    if (reader.Ok() && count > kMaxItems) {
        return reader.Fail("control count " + std::to_string(count) + " is implausible");
    }
    return reader.Ok();
}

bool ReadCreationData(ResourceReader& reader, bool extended, std::vector<std::uint8_t>& out) {
    std::uint16_t size = 0;
    if (!reader.U16(size, "creation data size")) {
        return false;
    }
    // The extended layout counts the bytes that follow; the classic one counts
    // its size word too.
    std::size_t count = size;
    if (!extended && size != 0) {
        if (size < 2) {
            return reader.Fail("creation data size " + std::to_string(size) +
                               " is smaller than its own word");
        }
        // A classic size of 6 means 4 bytes of data. Sizes 0 and 2 both mean none, and the check
        // for less than 2 keeps this unsigned subtraction from wrapping.
        count = size - 2u;
    }
    std::span<const std::uint8_t> bytes;
    if (!reader.Bytes(count, bytes, "creation data")) {
        return false;
    }
    // Copies the bytes out of the view, so the item does not depend on the resource data staying
    // alive.
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool ReadItem(ResourceReader& reader, bool extended, DialogItem& item) {
    // Strings and creation data can end at any offset, but each control starts on a 4-byte
    // boundary, so the padding is skipped before each one, the first included.
    if (!reader.Align(4, "control alignment")) {
        return false;
    }
    if (extended) {
        reader.U32(item.helpId, "control help id");
        reader.U32(item.exStyle, "control extended style");
        reader.U32(item.style, "control style");
    } else {
        // The two layouts store the style and the extended style in opposite order.
        reader.U32(item.style, "control style");
        reader.U32(item.exStyle, "control extended style");
    }
    reader.I16(item.x, "control x");
    reader.I16(item.y, "control y");
    reader.I16(item.cx, "control width");
    reader.I16(item.cy, "control height");
    if (extended) {
        reader.U32(item.id, "control id");
    } else {
        // The classic id is 16 bits wide and is widened without sign, so 0xFFFF becomes 65535 and
        // not -1.
        std::uint16_t id = 0;
        reader.U16(id, "control id");
        item.id = id;
    }
    reader.NameOrOrdinal(item.windowClass, "control class");
    reader.NameOrOrdinal(item.title, "control title");
    // The order matters: the class is normalised only once all the fields before it were read, and
    // the creation data comes last because it follows the title in the template.
    return reader.Ok() && NormaliseClass(item.windowClass, reader) &&
           ReadCreationData(reader, extended, item.creationData);
}

}  // namespace

// The result is all or nothing: a failure in the header or in any control discards what was read
// so far. The error text is written only on failure, and error may be null.
std::optional<DialogTemplate> ParseDialog(std::span<const std::uint8_t> data, std::string* error) {
    ResourceReader reader(data, "dialog template");
    DialogTemplate dialog;
    std::uint16_t count = 0;
    if (ReadHeader(reader, dialog, count)) {
        dialog.items.resize(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            if (!ReadItem(reader, dialog.extended, dialog.items[i])) {
                break;
            }
        }
    }
    if (!reader.Ok()) {
        if (error) {
            *error = reader.Error();
        }
        return std::nullopt;
    }
    return dialog;
}

}  // namespace vnr::res
