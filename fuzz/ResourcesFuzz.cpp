// The resource loader on any bytes: the .res framing, and every loader call
// on every entry it finds; each single-resource parser on the bytes too. A
// loader may refuse, but must never read outside the bytes or give back an
// image whose pixels do not match its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "platform/window/Resources.h"

namespace {

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_resources: %s\n", what);
    std::abort();
}

void CheckBitmap(const std::optional<vnr::res::Bitmap>& bitmap) {
    if (bitmap && (bitmap->width < 0 || bitmap->height < 0 ||
                   bitmap->argb.size() !=
                       static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height))) {
        Fault("a bitmap's pixels do not match its size");
    }
}

void LoadEverything(const vnr::res::ResourceFile& file) {
    for (const vnr::res::ResourceFile::Entry& entry : file.Entries()) {
        if (!entry.name.IsOrdinal()) {
            continue;
        }
        const std::uint16_t id = entry.name.ordinal;
        std::string error;
        (void)file.LoadDialog(id, &error);
        CheckBitmap(file.LoadBitmap(id, &error));
        if (const std::optional<vnr::res::IconGroup> group = file.LoadIconGroup(id, &error)) {
            for (const vnr::res::IconImage& image : group->images) {
                CheckBitmap(image.colour);
            }
        }
        (void)file.LoadToolbar(id, &error);
        // A string table block n holds the strings (n - 1) * 16 to n * 16 - 1.
        for (unsigned s = 0; s < 16 && id > 0; s++) {
            (void)file.LoadString(static_cast<std::uint16_t>((id - 1u) * 16u + s));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string error;
    if (const std::optional<vnr::res::ResourceFile> file = vnr::res::ResourceFile::Parse(bytes, &error)) {
        LoadEverything(*file);
    }
    (void)vnr::res::ParseDialog(bytes, &error);
    (void)vnr::res::ParseToolbar(bytes, &error);
    CheckBitmap(vnr::res::ParseBitmap(bytes, &error));
    CheckBitmap(vnr::res::ParseIconImage(bytes, &error));
    return 0;
}
