// Truncated and malformed resources are refused with a reason and never read
// past their end (the sanitizer build checks the latter: every truncated copy
// owns exactly its bytes).
#include <gtest/gtest.h>

#include <functional>

#include "platform/window/Resources.h"
#include "platform/window/WinConst.h"
#include "tests/resources/ResBuilder.h"

using namespace vnr::res;

namespace {

// The entries' data point into kSampleRes itself, which the truncation test uses to work out
// offsets. The overload further down, with three arguments, returns a patched copy of one entry
// instead.
const ResourceFile& Sample() {
    static const std::optional<ResourceFile> file = ResourceFile::Parse(kSampleRes);
    return *file;
}

// Copies the bytes, so a caller can cut or patch them without touching the shared sample. A
// missing entry is recorded as a failure and gives empty bytes, which avoids following a null
// pointer.
Bytes EntryData(std::uint16_t type, std::uint16_t name) {
    const ResourceFile::Entry* entry = Sample().Find(type, name);
    EXPECT_NE(entry, nullptr) << "type " << type << " name " << name;
    return entry ? Bytes(entry->data.begin(), entry->data.end()) : Bytes{};
}

using Parser = std::function<bool(const Bytes&, std::string*)>;

// The whole resource must parse first, or the refusals would prove nothing. Its last byte must
// also be one the parser needs: with spare padding at the end, the longest prefixes would still
// parse and fail the check.
void ExpectEveryPrefixRefused(const Bytes& whole, const Parser& parse, const std::string& what) {
    std::string error;
    ASSERT_TRUE(parse(whole, &error)) << what << ": " << error;
    for (std::size_t size = 0; size < whole.size(); ++size) {
        // Without this, a reason left by an earlier size could hide a refusal that gives none.
        error.clear();
        EXPECT_FALSE(parse(Prefix(whole, size), &error)) << what << " cut to " << size << " bytes";
        EXPECT_FALSE(error.empty()) << what << " cut to " << size << " bytes";
    }
}

// This wrapper and those after it bring parsers with different result types to the one signature
// of Parser, so that a table can hold them side by side. Only success or failure comes out; the
// parsed value is dropped.
bool ParsesDialog(const Bytes& b, std::string* e) {
    return ParseDialog(b, e).has_value();
}

bool ParsesBitmap(const Bytes& b, std::string* e) {
    return ParseBitmap(b, e).has_value();
}

bool ParsesIconImage(const Bytes& b, std::string* e) {
    return ParseIconImage(b, e).has_value();
}

bool ParsesToolbar(const Bytes& b, std::string* e) {
    return ParseToolbar(b, e).has_value();
}

bool ParsesFile(const Bytes& b, std::string* e) {
    return ResourceFile::Parse(b, e).has_value();
}

}  // namespace

TEST(Truncation, EveryCutInsideAnEntryIsRefused) {
    // A .res file has no count of its entries: cut between two entries it is a
    // shorter file, which must hold exactly the entries before the cut.
    const Bytes whole(kSampleRes.begin(), kSampleRes.end());
    const auto full = ResourceFile::Parse(kSampleRes);
    ASSERT_TRUE(full);
    std::vector<std::size_t> ends;  // where each entry, padding included, ends
    for (const auto& entry : full->Entries()) {
        // The distance from the start of the sample to the entry's data, plus its size, is the
        // offset just past the data. This works only because the data is a view into kSampleRes
        // and not a copy.
        const auto end = static_cast<std::size_t>(entry.data.data() - kSampleRes.data()) + entry.data.size();
        // Entries start at multiples of 4, so the end is rounded up: 45 becomes 48, and 48 stays
        // 48.
        ends.push_back((end + 3) / 4 * 4);
    }
    // The last entry must end where the file does; otherwise the offsets below would not describe
    // all of it.
    ASSERT_EQ(ends.back(), whole.size());
    std::size_t complete = 0;  // entries wholly before the cut
    for (std::size_t size = 0; size < whole.size(); ++size) {
        // The ends rise and so does size, so the count only moves forward and never has to be
        // worked out afresh.
        while (complete < ends.size() && ends[complete] <= size) {
            ++complete;
        }
        std::string error;
        const auto cut = ResourceFile::Parse(Prefix(whole, size), &error);
        // The empty first entry takes 32 bytes, so a cut at exactly 32 leaves a valid file with no
        // entries, and anything shorter is refused. If the first real entry ended at 100, the cuts
        // at 32 and 100 would be boundaries and 33 to 99 would not. A cut within the padding after
        // an entry's data counts as inside that entry.
        const bool atBoundary = size >= 32 && (complete > 0 ? ends[complete - 1] == size : size == 32);
        if (atBoundary) {
            ASSERT_TRUE(cut) << "cut at " << size << ": " << error;
            EXPECT_EQ(cut->Entries().size(), complete) << "cut at " << size;
        } else {
            EXPECT_FALSE(cut) << "cut at " << size;
            EXPECT_FALSE(error.empty()) << "cut at " << size;
        }
    }
}

// Runs the cut test on the parsers directly, without the framing of a file. String blocks are left
// to the next test, because a short block is no parse error: its string is simply absent.
TEST(Truncation, EveryPrefixOfEachResourceIsRefused) {
    struct Case {
        std::uint16_t type, name;
        Parser parse;
    };
    const Case cases[] = {
        {RT_DIALOG, 200, ParsesDialog},   {RT_DIALOG, 201, ParsesDialog}, {RT_DIALOG, 202, ParsesDialog},
        {RT_BITMAP, 400, ParsesBitmap},   {RT_BITMAP, 401, ParsesBitmap}, {RT_BITMAP, 402, ParsesBitmap},
        {RT_BITMAP, 403, ParsesBitmap},   {RT_BITMAP, 404, ParsesBitmap}, {RT_BITMAP, 405, ParsesBitmap},
        {RT_ICON, 1, ParsesIconImage},    {RT_ICON, 2, ParsesIconImage},  {RT_TOOLBAR, 300, ParsesToolbar},
        {RT_TOOLBAR, 301, ParsesToolbar},
    };
    for (const Case& c : cases) {
        ExpectEveryPrefixRefused(EntryData(c.type, c.name), c.parse,
                                 "resource " + std::to_string(c.type) + "/" + std::to_string(c.name));
    }
}

TEST(Truncation, AShortStringBlockYieldsNoString) {
    // Cut the block of ids 16-31 inside "sixteen": the string is not read from beyond the cut.
    Bytes block = EntryData(RT_STRING, 2);
    ResBuilder builder;
    // Eight bytes keep the length word, which still says 7, and the first three characters, "six".
    // The entry's own size is written to match, so the file parses and only the string lookup
    // meets the cut.
    builder.Add(RT_STRING, 2, Prefix(block, 8));
    const auto file = ResourceFile::Parse(builder.Get());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->LoadString(16));
}

namespace {

// One damaged input and the parser that must refuse it. The input is built by a function, when its
// case runs.
struct MalformedCase {
    const char* name;
    std::function<Bytes()> make;
    Parser parse;
    const char* reason;  // a word the refusal names
};

// Takes the bytes by value, so the patch works on a copy and the result can be used inside a
// single expression.
Bytes Patched(Bytes bytes, const std::function<void(Bytes&)>& patch) {
    patch(bytes);
    return bytes;
}

Bytes Sample(std::uint16_t type, std::uint16_t name, const std::function<void(Bytes&)>& patch) {
    return Patched(EntryData(type, name), patch);
}

// A classic template of one control, with its offsets for patching.
constexpr std::size_t kClassicCountAt = 8;
// Style and extended style take 8 bytes, which puts the count at offset 8. The count and four
// coordinates bring the header to 18, and three empty words to 24. That is already a multiple of
// 4, so no padding follows.
constexpr std::size_t kClassicItemAt =
    24;  // the header with empty menu, class, caption and no font is 24 bytes

// Builds 50 bytes, the smallest template the cases need. Within the control, which starts at 24,
// the class ordinal is at offset 20 and the creation data size at 24; the patches rely on these
// places, so a field added here shifts them.
Bytes ClassicTemplate() {
    Bytes out;
    PutU32(out, WS_POPUP);
    PutU32(out, 0);
    PutU16(out, 1);
    for (int i = 0; i < 4; ++i) {
        PutU16(out, 10);
    }
    PutU16(out, 0);  // menu
    PutU16(out, 0);  // class
    PutU16(out, 0);  // caption
    // Controls start at multiples of 4. Nothing is added with the empty header fields above, but a
    // caption could change that.
    Align4(out);
    PutU32(out, WS_CHILD);
    PutU32(out, 0);
    for (int i = 0; i < 4; ++i) {
        PutU16(out, 1);
    }
    PutU16(out, 9);       // id
    // The word 0xFFFF announces that a number follows instead of text.
    PutU16(out, 0xFFFF);  // class ordinal
    PutU16(out, 0x82);
    PutU16(out, 0);  // title
    // In a classic template this word counts itself when it is not 0. That is why the cases below
    // treat 1 as too small, and 6 as asking for four more bytes than the template has.
    PutU16(out, 0);  // creation data
    return out;
}

// The count in the header and the number of items written are separate arguments, so a case can
// make them disagree: 3 and 2 give a toolbar that promises one item more than it holds. Items are
// numbered from 100.
Bytes ToolbarData(std::uint16_t version, std::uint16_t width, std::uint16_t height, std::uint16_t count,
                  std::size_t items) {
    Bytes out;
    PutU16(out, version);
    PutU16(out, width);
    PutU16(out, height);
    PutU16(out, count);
    for (std::size_t i = 0; i < items; ++i) {
        PutU16(out, static_cast<std::uint16_t>(100 + i));
    }
    return out;
}

// Each row is written as 4 bytes, the padded length of an 8-bit row, so width must be from 1 to 4.
// With (2, 2, 3, 5) the pixels are 8 bytes of index 5, beyond the 3 colours of the palette.
Bytes Bitmap8(std::int32_t width, std::int32_t height, std::uint32_t colours, std::uint8_t index) {
    Bytes out = InfoHeader(width, height, 8, colours);
    // A colour count of 0 in the header means the full palette for the depth, here 256 entries, so
    // that many have to be written.
    for (std::uint32_t i = 0; i < (colours ? colours : 256); ++i) {
        PutU32(out, i);
    }
    for (std::int64_t i = 0; i < 4 * std::int64_t{height < 0 ? -height : height}; ++i) {
        out.push_back(index);
    }
    return out;
}

// The offsets of a BITMAPINFOHEADER's fields.
constexpr std::size_t kHeaderSizeAt = 0, kWidthAt = 4, kHeightAt = 8, kPlanesAt = 12, kBitsAt = 14,
                      kCompressionAt = 16, kColoursAt = 32;

}  // namespace

TEST(Malformed, EachCaseIsRefusedWithItsReason) {
    const MalformedCase cases[] = {
        {"empty file", [] { return Bytes{}; }, ParsesFile, "empty"},
        {"no empty first entry",
         [] { return Patched(ResBuilder().Get(), [](Bytes& b) { SetU16(b, 10, 5); }); }, ParsesFile,
         "empty entry"},
        {"first entry with data",
         [] { return Patched(ResBuilder().Get(), [](Bytes& b) { SetU32(b, 0, 4); }); }, ParsesFile,
         "truncated"},
        {"header size too small",
         [] {
             // The empty first entry fills bytes 0 to 31, which puts the next entry's data size at
             // 32 and its header size at 36. With a number for both type and name the header is 32
             // bytes long, so 28 cannot hold its fields.
             return Patched(ResBuilder().Add(RT_RCDATA, 1, {1, 2, 3, 4}).Get(),
                            [](Bytes& b) { SetU32(b, 36, 28); });
         },
         ParsesFile, "header size"},
        {"header size too large",
         [] {
             // Here the header claims 4 bytes more than its fields fill.
             return Patched(ResBuilder().Add(RT_RCDATA, 1, {1, 2, 3, 4}).Get(),
                            [](Bytes& b) { SetU32(b, 36, 36); });
         },
         ParsesFile, "header size"},
        {"data size past the end",
         [] {
             // The size is close to the 32-bit limit on purpose. The data starts at 64, and 64 +
             // 0xFFFFFFF0 wraps to 48 in 32 bits, which lies inside the file; the bounds check
             // must not be fooled by that.
             return Patched(ResBuilder().Add(RT_RCDATA, 1, {1, 2, 3, 4}).Get(),
                            [](Bytes& b) { SetU32(b, 32, 0xFFFFFFF0); });
         },
         ParsesFile, "truncated"},
        {"unterminated type name",
         [] {
             // The type starts as text, "AB", and the file ends before the zero that would close
             // it.
             Bytes b = ResBuilder().Get();
             PutU32(b, 0);
             PutU32(b, 32);
             PutU16(b, 'A');
             PutU16(b, 'B');
             return b;
         },
         ParsesFile, "type"},

        {"extended template of version 2",
         [] { return Sample(RT_DIALOG, 201, [](Bytes& b) { SetU16(b, 0, 2); }); }, ParsesDialog, "version"},
        {"control class ordinal not predefined",
         [] { return Patched(ClassicTemplate(), [](Bytes& b) { SetU16(b, kClassicItemAt + 20, 0x86); }); },
         ParsesDialog, "ordinal"},
        {"implausible control count",
         [] { return Patched(ClassicTemplate(), [](Bytes& b) { SetU16(b, kClassicCountAt, 5000); }); },
         ParsesDialog, "count"},
        {"more controls than the template holds",
         [] { return Patched(ClassicTemplate(), [](Bytes& b) { SetU16(b, kClassicCountAt, 2); }); },
         ParsesDialog, "truncated"},
        {"classic creation data smaller than its size word",
         [] { return Patched(ClassicTemplate(), [](Bytes& b) { SetU16(b, kClassicItemAt + 24, 1); }); },
         ParsesDialog, "creation data"},
        {"classic creation data past the end",
         [] { return Patched(ClassicTemplate(), [](Bytes& b) { SetU16(b, kClassicItemAt + 24, 6); }); },
         ParsesDialog, "truncated"},
        {"font flag without a font",
         [] { return Patched(ClassicTemplate(), [](Bytes& b) { SetU32(b, 0, WS_POPUP | DS_SETFONT); }); },
         ParsesDialog, "truncated"},

        {"core header of 12 bytes",
         [] { return Sample(RT_BITMAP, 400, [](Bytes& b) { SetU32(b, kHeaderSizeAt, 12); }); }, ParsesBitmap,
         "header size"},
        {"two planes", [] { return Sample(RT_BITMAP, 400, [](Bytes& b) { SetU16(b, kPlanesAt, 2); }); },
         ParsesBitmap, "planes"},
        {"16 bits per pixel", [] { return Sample(RT_BITMAP, 403, [](Bytes& b) { SetU16(b, kBitsAt, 16); }); },
         ParsesBitmap, "bits per pixel"},
        {"run-length compression",
         [] { return Sample(RT_BITMAP, 401, [](Bytes& b) { SetU32(b, kCompressionAt, 1); }); }, ParsesBitmap,
         "compression"},
        {"zero width", [] { return Sample(RT_BITMAP, 400, [](Bytes& b) { SetU32(b, kWidthAt, 0); }); },
         ParsesBitmap, "size"},
        {"zero height", [] { return Sample(RT_BITMAP, 400, [](Bytes& b) { SetU32(b, kHeightAt, 0); }); },
         ParsesBitmap, "size"},
        {"huge width",
         [] { return Sample(RT_BITMAP, 400, [](Bytes& b) { SetU32(b, kWidthAt, 0x7FFFFFFF); }); },
         ParsesBitmap, "size"},
        {"most negative height",
         [] { return Sample(RT_BITMAP, 400, [](Bytes& b) { SetU32(b, kHeightAt, 0x80000000u); }); },
         ParsesBitmap, "size"},
        {"rows past the end",
         [] { return Sample(RT_BITMAP, 400, [](Bytes& b) { SetU32(b, kHeightAt, 50); }); }, ParsesBitmap,
         "truncated"},
        {"more palette colours than the depth allows",
         [] { return Sample(RT_BITMAP, 400, [](Bytes& b) { SetU32(b, kColoursAt, 17); }); }, ParsesBitmap,
         "palette"},
        {"pixel beyond a short palette", [] { return Bitmap8(2, 2, 3, 5); }, ParsesBitmap, "palette of 3"},

        {"icon image of odd height",
         [] { return Sample(RT_ICON, 1, [](Bytes& b) { SetU32(b, kHeightAt, 63); }); }, ParsesIconImage,
         "odd height"},
        {"compressed icon image", [] { return Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}; },
         ParsesIconImage, "PNG"},

        {"toolbar of version 2", [] { return ToolbarData(2, 16, 15, 1, 1); }, ParsesToolbar, "version"},
        {"toolbar with no image size", [] { return ToolbarData(1, 0, 15, 1, 1); }, ParsesToolbar,
         "image size"},
        {"toolbar listing more items than it holds", [] { return ToolbarData(1, 16, 15, 3, 2); },
         ParsesToolbar, "room for 2"},
    };
    for (const MalformedCase& c : cases) {
        std::string error;
        EXPECT_FALSE(c.parse(c.make(), &error)) << c.name;
        // Looks for the expected word as well as the refusal, so a case does not pass because some
        // other check stopped the input first.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

namespace {

// Writes a 6-byte header and 14 bytes for each image. The count is given apart from the list, so
// it can promise more images than follow.
Bytes IconGroupData(std::uint16_t reserved, std::uint16_t type, std::uint16_t count,
                    const std::vector<std::pair<std::uint8_t, std::uint16_t>>& images) {
    Bytes out;
    PutU16(out, reserved);
    PutU16(out, type);
    PutU16(out, count);
    for (const auto& [size, id] : images) {
        // The one size serves as both width and height, since the images used here are square.
        out.push_back(size);
        out.push_back(size);
        out.push_back(16);
        out.push_back(0);
        PutU16(out, 1);
        PutU16(out, 4);
        PutU32(out, 0);
        PutU16(out, id);
    }
    return out;
}

}  // namespace

TEST(Malformed, IconGroupsAreRefusedWithTheirReason) {
    const Bytes big = EntryData(RT_ICON, 1);
    const Bytes small = EntryData(RT_ICON, 2);
    struct Case {
        const char* name;
        Bytes group;
        const char* reason;
    };
    const Case cases[] = {
        {"a cursor directory", IconGroupData(0, 2, 1, {{32, 1}}), "not an icon directory"},
        {"no images", IconGroupData(0, 1, 0, {}), "no images"},
        {"more images than listed", IconGroupData(0, 1, 3, {{32, 1}, {16, 2}}), "room for 2"},
        {"a missing image", IconGroupData(0, 1, 2, {{32, 1}, {16, 9}}), "9 is missing"},
        {"an image of another size", IconGroupData(0, 1, 1, {{16, 1}}), "listed as 16 x 16"},
        {"a cut directory", Prefix(IconGroupData(0, 1, 1, {{32, 1}}), 19), "room for 0"},
    };
    for (const Case& c : cases) {
        // The icon images are the sample's own and are intact, so whatever is refused is refused
        // because of the directory.
        ResBuilder builder;
        builder.Add(RT_ICON, 1, big).Add(RT_ICON, 2, small).Add(RT_GROUP_ICON, 7, c.group);
        const auto file = ResourceFile::Parse(builder.Get());
        // A bad directory does not stop the file from parsing; it is examined only when the group
        // is loaded.
        ASSERT_TRUE(file) << c.name;
        std::string error;
        EXPECT_FALSE(file->LoadIconGroup(7, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // The same images with a sound directory load.
    ResBuilder builder;
    builder.Add(RT_ICON, 1, big)
        .Add(RT_ICON, 2, small)
        .Add(RT_GROUP_ICON, 7, IconGroupData(0, 1, 2, {{32, 1}, {16, 2}}));
    std::string error;
    EXPECT_TRUE(ResourceFile::Parse(builder.Get())->LoadIconGroup(7, &error)) << error;
}

TEST(Malformed, ABuiltFileParsesLikeACompiledOne) {
    // The builder's framing is the one the malformed cases start from; it must be sound.
    ResBuilder builder;
    builder.Add(RT_TOOLBAR, 3, ToolbarData(1, 16, 15, 2, 2)).Add(RT_RCDATA, 4, {9});
    std::string error;
    const auto file = ResourceFile::Parse(builder.Get(), &error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->Entries().size(), 2u);
    // The single byte is padded in the file, but the entry must report its true size of 1, not the
    // padded 4.
    EXPECT_EQ(file->Entries()[1].data.size(), 1u);
    EXPECT_EQ(file->Entries()[1].language, 0x0409);
    const auto toolbar = file->LoadToolbar(3, &error);
    ASSERT_TRUE(toolbar) << error;
    EXPECT_EQ(toolbar->items, (std::vector<std::uint16_t>{100, 101}));
}
