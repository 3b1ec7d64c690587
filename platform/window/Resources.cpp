// The .res file's framing, the resources that need only a few lines (strings,
// toolbars, icon groups), and the program's registered resources.

#include "platform/window/Resources.h"

#include <cstdio>

#include "platform/window/ResourceReader.h"
#include "platform/window/WinConst.h"

namespace vnr::res {
namespace {

// Two DWORD sizes, type and name as 4-byte ordinals, then 16 bytes of fixed fields: 8 + 8 + 16.
constexpr std::uint32_t kEmptyEntryHeaderSize = 32;
constexpr std::uint16_t kStringsPerBlock = 16;
constexpr std::uint16_t kToolbarVersion = 1;
constexpr std::uint16_t kIconType = 1;
// Four single bytes, two WORDs, a DWORD and the WORD image id: 4 + 4 + 4 + 2.
constexpr std::size_t kGroupEntrySize = 14;  // GRPICONDIRENTRY

// A static inside a function is built on first use, so Register can run during another file's
// static initialisation without finding it unconstructed.
Embedded& Storage() {
    static Embedded embedded;
    return embedded;
}

// Reads one header and its data, leaving the reader at the next entry. The reads go unchecked
// until Ok(), because a failure makes the later ones fail too. Data version, memory flags, version
// and characteristics are read only to step over them.
bool ReadEntry(ResourceReader& reader, ResourceFile::Entry& entry) {
    const std::size_t start = reader.Offset();
    std::uint32_t dataSize = 0, headerSize = 0, dataVersion = 0, version = 0, characteristics = 0;
    std::uint16_t memoryFlags = 0;
    reader.U32(dataSize, "data size");
    reader.U32(headerSize, "header size");
    reader.NameOrOrdinal(entry.type, "type");
    reader.NameOrOrdinal(entry.name, "name");
    reader.Align(4, "header alignment");
    reader.U32(dataVersion, "data version");
    reader.U16(memoryFlags, "memory flags");
    reader.U16(entry.language, "language");
    reader.U32(version, "version");
    reader.U32(characteristics, "characteristics");
    if (!reader.Ok()) {
        return false;
    }
    // The header's length varies with its names, so the stated size is checked against what was
    // consumed. An ordinal type and the name "AB" take 8 + 4 + 6 = 18 bytes, padded to 20, plus 16
    // fixed: 36.
    if (reader.Offset() - start != headerSize) {
        return reader.Fail("entry at byte " + std::to_string(start) + " gives a header size of " +
                           std::to_string(headerSize) + " for a header of " +
                           std::to_string(reader.Offset() - start) + " bytes");
    }
    // The data is padded to a multiple of 4, so 5 bytes are followed by 3 more. The last entry
    // needs its padding as well, or it is refused as truncated.
    return reader.Bytes(dataSize, entry.data, "resource data") && reader.Align(4, "entry padding");
}

// Callers may pass null when they don't want the reason.
void Report(const ResourceReader& reader, std::string* error) {
    if (error) {
        *error = reader.Error();
    }
}

void Report(const std::string& reason, std::string* error) {
    if (error) {
        *error = reason;
    }
}

}  // namespace

// Copies the two spans, not what they point to, so the embedded arrays must outlive every use. A
// second call replaces the first registration.
void Register(const Embedded& embedded) {
    Storage() = embedded;
}

const Embedded& Registered() {
    return Storage();
}

// Entries keep views into the given bytes, which must therefore outlive the returned file. One bad
// entry refuses the whole file.
std::optional<ResourceFile> ResourceFile::Parse(std::span<const std::uint8_t> bytes, std::string* error) {
    ResourceReader reader(bytes, "resource file");
    ResourceFile file;
    Entry first;
    // The leading empty entry serves as a signature: no data, a 32-byte header, and ordinal 0 for
    // both type and name. It is checked but not stored. If ReadEntry itself fails, its own reason
    // stands.
    if (bytes.empty()) {
        reader.Fail("empty");
    } else if (ReadEntry(reader, first) &&
               (first.data.size() != 0 || reader.Offset() != kEmptyEntryHeaderSize ||
                !first.type.IsOrdinal() || first.type.ordinal != 0 || !first.name.IsOrdinal() ||
                first.name.ordinal != 0)) {
        reader.Fail("does not begin with the empty entry of a .res file");
    }
    while (reader.Ok() && !reader.AtEnd()) {
        Entry entry;
        if (ReadEntry(reader, entry)) {
            file.m_entries.push_back(std::move(entry));
        }
    }
    if (!reader.Ok()) {
        Report(reader, error);
        return std::nullopt;
    }
    return file;
}

// A linear search in file order. The language is not compared, so of several translations the
// first wins, and entries with a text type or name are never matched. The pointer goes into this
// file's entry list and must not outlive it.
const ResourceFile::Entry* ResourceFile::Find(std::uint16_t type, std::uint16_t name) const {
    for (const Entry& entry : m_entries) {
        if (entry.type.IsOrdinal() && entry.type.ordinal == type && entry.name.IsOrdinal() &&
            entry.name.ordinal == name) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<DialogTemplate> ResourceFile::LoadDialog(std::uint16_t id, std::string* error) const {
    const Entry* entry = Find(RT_DIALOG, id);
    if (!entry) {
        Report("no dialog template " + std::to_string(id), error);
        return std::nullopt;
    }
    return ParseDialog(entry->data, error);
}

std::optional<std::u16string> ResourceFile::LoadString(std::uint16_t id) const {
    // Blocks are numbered from 1: string 100 is in block 100 / 16 + 1 = 7, at slot 100 % 16 = 4.
    const Entry* entry = Find(RT_STRING, static_cast<std::uint16_t>(id / kStringsPerBlock + 1));
    if (!entry) {
        return std::nullopt;
    }
    // A block holds sixteen counted strings; an absent one has length 0.
    ResourceReader reader(entry->data, "string table");
    std::u16string text;
    // Strings vary in length, so the slots before the wanted one have to be walked through. Damage
    // in a later slot goes unnoticed.
    for (std::uint16_t index = 0; index <= id % kStringsPerBlock; ++index) {
        std::uint16_t length = 0;
        std::span<const std::uint8_t> units;
        // The length counts UTF-16 units, hence twice as many bytes. That also keeps units.size()
        // even, so units[i + 1] below stays in range.
        if (!reader.U16(length, "string length") ||
            !reader.Bytes(static_cast<std::size_t>(length) * 2, units, "string text")) {
            return std::nullopt;
        }
        if (index == id % kStringsPerBlock) {
            for (std::size_t i = 0; i < units.size(); i += 2) {
                text.push_back(static_cast<char16_t>(units[i] | (units[i + 1] << 8)));
            }
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<Bitmap> ResourceFile::LoadBitmap(std::uint16_t id, std::string* error) const {
    const Entry* entry = Find(RT_BITMAP, id);
    if (!entry) {
        Report("no bitmap " + std::to_string(id), error);
        return std::nullopt;
    }
    return ParseBitmap(entry->data, error);
}

// The group is only a directory: each record names an RT_ICON entry that holds the pixels. One
// missing, unreadable or mismatched image refuses the whole group, and failures found outside the
// reader go through reader.Fail so that they share its prefix and exit.
std::optional<IconGroup> ResourceFile::LoadIconGroup(std::uint16_t id, std::string* error) const {
    const Entry* entry = Find(RT_GROUP_ICON, id);
    if (!entry) {
        Report("no icon group " + std::to_string(id), error);
        return std::nullopt;
    }
    ResourceReader reader(entry->data, "icon group " + std::to_string(id));
    std::uint16_t reserved = 0, type = 0, count = 0;
    reader.U16(reserved, "reserved word");
    reader.U16(type, "type");
    reader.U16(count, "image count");
    if (reader.Ok() && (reserved != 0 || type != kIconType)) {
        reader.Fail("not an icon directory (type " + std::to_string(type) + ")");
    }
    if (reader.Ok() && count == 0) {
        reader.Fail("no images");
    }
    // Checked before any image is decoded, so a wrong count gives one clear reason: 3 images need
    // 42 bytes, and with 30 left there is room for 2.
    if (reader.Ok() && static_cast<std::size_t>(count) * kGroupEntrySize > reader.Remaining()) {
        reader.Fail(std::to_string(count) + " images listed, room for " +
                    std::to_string(reader.Remaining() / kGroupEntrySize));
    }
    IconGroup group;
    for (std::uint16_t i = 0; reader.Ok() && i < count; ++i) {
        std::uint8_t width = 0, height = 0, colours = 0, zero = 0;
        std::uint16_t planes = 0, bitCount = 0, imageId = 0;
        std::uint32_t bytes = 0;
        reader.U8(width, "image width");
        reader.U8(height, "image height");
        reader.U8(colours, "image colours");
        reader.U8(zero, "reserved byte");
        reader.U16(planes, "image planes");
        reader.U16(bitCount, "image bit count");
        // Planes, bit count and size are read only to reach the image id; the image's real length
        // comes from its own entry.
        reader.U32(bytes, "image size");
        reader.U16(imageId, "image id");
        if (!reader.Ok()) {
            break;
        }
        const Entry* image = Find(RT_ICON, imageId);
        if (!image) {
            reader.Fail("image " + std::to_string(imageId) + " is missing");
            break;
        }
        std::string reason;
        std::optional<Bitmap> bitmap = ParseIconImage(image->data, &reason);
        if (!bitmap) {
            reader.Fail(reason);
            break;
        }
        // A size byte of 0 stands for 256.
        const int listedWidth = width == 0 ? 256 : width;
        const int listedHeight = height == 0 ? 256 : height;
        // Relies on ParseIconImage giving the icon's own height, not the doubled height stored in
        // the image.
        if (bitmap->width != listedWidth || bitmap->height != listedHeight) {
            reader.Fail("image " + std::to_string(imageId) + " is " + std::to_string(bitmap->width) + " x " +
                        std::to_string(bitmap->height) + ", listed as " + std::to_string(listedWidth) +
                        " x " + std::to_string(listedHeight));
            break;
        }
        IconImage icon;
        // The listed byte cannot hold 256, so 0 is worked out from the depth: 8 bits give 1 << 8 =
        // 256. Above 8 bits the count stays 0.
        icon.colourCount =
            colours != 0 ? colours : (bitmap->bitsPerPixel <= 8 ? 1 << bitmap->bitsPerPixel : 0);
        icon.colour = std::move(*bitmap);
        group.images.push_back(std::move(icon));
    }
    if (!reader.Ok()) {
        Report(reader, error);
        return std::nullopt;
    }
    return group;
}

std::optional<Toolbar> ResourceFile::LoadToolbar(std::uint16_t id, std::string* error) const {
    const Entry* entry = Find(RT_TOOLBAR, id);
    if (!entry) {
        Report("no toolbar " + std::to_string(id), error);
        return std::nullopt;
    }
    return ParseToolbar(entry->data, error);
}

namespace {

// GNU windres writes its TOOLBAR statement in a layout of its own: DWORDs of
// width, height, count and items, with no version. Its first word, a width, is
// never 1, the version of the standard layout.
std::optional<Toolbar> ParseWindresToolbar(std::span<const std::uint8_t> data) {
    // Failures here carry no reason, because the caller then tries the standard layout and reports
    // that one's error.
    ResourceReader reader(data, "toolbar");
    std::uint32_t width = 0, height = 0, count = 0;
    reader.U32(width, "image width");
    reader.U32(height, "image height");
    reader.U32(count, "item count");
    // The size must match exactly, which keeps other data from passing as this layout: a count of
    // 3 needs 12 bytes after the 12-byte header. The 0xFFFF limits keep the narrowing casts below
    // from losing bits.
    if (!reader.Ok() || width == 0 || width > 0xFFFF || height == 0 || height > 0xFFFF ||
        reader.Remaining() != static_cast<std::size_t>(count) * 4) {
        return std::nullopt;
    }
    // The version keeps its default of 0, which marks this layout.
    Toolbar toolbar;
    toolbar.width = static_cast<std::uint16_t>(width);
    toolbar.height = static_cast<std::uint16_t>(height);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t item = 0;
        reader.U32(item, "item");
        if (item > 0xFFFF) {
            return std::nullopt;
        }
        toolbar.items.push_back(static_cast<std::uint16_t>(item));
    }
    return toolbar;
}

}  // namespace

std::optional<Toolbar> ParseToolbar(std::span<const std::uint8_t> data, std::string* error) {
    // A first word of 16, say, cannot be the standard version, so the other layout is tried first.
    // If that fails, the standard parse below runs anyway and supplies the reason. Data shorter
    // than 2 bytes goes straight there and is reported as truncated.
    if (data.size() >= 2 && (data[0] | (data[1] << 8)) != kToolbarVersion) {
        if (auto toolbar = ParseWindresToolbar(data)) {
            return toolbar;
        }
    }
    ResourceReader reader(data, "toolbar");
    Toolbar toolbar;
    std::uint16_t count = 0;
    reader.U16(toolbar.version, "version");
    reader.U16(toolbar.width, "image width");
    reader.U16(toolbar.height, "image height");
    reader.U16(count, "item count");
    if (reader.Ok() && toolbar.version != kToolbarVersion) {
        reader.Fail("version " + std::to_string(toolbar.version) + " (1 expected)");
    }
    if (reader.Ok() && (toolbar.width == 0 || toolbar.height == 0)) {
        reader.Fail("image size " + std::to_string(toolbar.width) + " x " + std::to_string(toolbar.height));
    }
    // Each item is a WORD, so 3 items need 6 bytes. Extra bytes after the items are accepted.
    if (reader.Ok() && static_cast<std::size_t>(count) * 2 > reader.Remaining()) {
        reader.Fail(std::to_string(count) + " items listed, room for " +
                    std::to_string(reader.Remaining() / 2));
    }
    for (std::uint16_t i = 0; reader.Ok() && i < count; ++i) {
        std::uint16_t item = 0;
        if (reader.U16(item, "item")) {
            toolbar.items.push_back(item);
        }
    }
    if (!reader.Ok()) {
        Report(reader, error);
        return std::nullopt;
    }
    return toolbar;
}

// The cache is keyed by the address and size of the registered bytes, so a change of content in
// place is not noticed. The pointer returned refers to the static copy, and a later parse replaces
// what it points to.
const ResourceFile* ProgramResources() {
    // Parsed again only if other bytes were registered since the last call.
    static const std::uint8_t* parsedBytes = nullptr;
    static std::size_t parsedSize = 0;
    static std::optional<ResourceFile> parsed;
    const Embedded& embedded = Registered();
    if (embedded.res.empty()) {
        return nullptr;
    }
    if (embedded.res.data() != parsedBytes || embedded.res.size() != parsedSize) {
        // Recorded before parsing, so that refused bytes are not parsed and reported again on
        // every call.
        parsedBytes = embedded.res.data();
        parsedSize = embedded.res.size();
        std::string reason;
        parsed = ResourceFile::Parse(embedded.res, &reason);
        if (!parsed) {
            std::fprintf(stderr, "velnora: the program's resources are refused: %s\n", reason.c_str());
        }
    }
    return parsed ? &*parsed : nullptr;
}

// An exact, case-sensitive match in table order; the first of any duplicates wins. It uses only
// the registered names, so it works even when the .res itself is refused.
std::optional<int> FindResourceName(std::string_view name) {
    for (const ResourceName& entry : Registered().names) {
        if (name == entry.name) {
            return entry.id;
        }
    }
    return std::nullopt;
}

}  // namespace vnr::res
