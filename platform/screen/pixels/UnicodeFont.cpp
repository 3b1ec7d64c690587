/*
 * Turns code points into one-byte-per-pixel glyphs with FreeType, taking the first loaded face
 * that has the character. The first lookup opens the fonts, and each result is then kept for the
 * life of the process. Lookups change the cache and the faces' glyph slots without a lock, so they
 * must not overlap between threads.
 */
#include "platform/screen/pixels/UnicodeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>

namespace vnr::pixels {
namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Each file at its size: DejaVu Sans at 10 pixels has the built-in font's
// capital height; Unifont at 13 fills a line, so it stands two rows lower for
// its tallest glyphs to keep inside the cell.
struct FontFile {
    const char* path;
    int pixelSize;
    int drop;
};
// The order is the priority: a character found in an earlier file is never looked up in a later
// one.
constexpr FontFile kFiles[] = {
    {VNR_DEJAVU_SANS_FILE, 10, 0},
    {VNR_UNIFONT_FILE, 13, 2},
    {VNR_UNIFONT_UPPER_FILE, 13, 2},
};

// Carries its own drop because a file that fails to load is skipped, so positions in m_faces need
// not match kFiles.
struct LoadedFace {
    Face face;
    int drop;
};

class Fonts {
public:
    Fonts() {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            std::fputs("vnr: the screen's font library cannot start; text outside ASCII shows as boxes\n",
                       stderr);
            return;
        }
        m_library.reset(library);
        for (const FontFile& file : kFiles) {
            FT_Face face = nullptr;
            if (FT_New_Face(m_library.get(), file.path, 0, &face) != 0) {
                std::fprintf(stderr, "vnr: cannot load the font %s; its characters show as boxes\n",
                             file.path);
                continue;
            }
            // Takes ownership before the size is set, so the continue below closes the face.
            Face owned(face);
            if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(file.pixelSize)) != 0) {
                continue;
            }
            m_faces.push_back(LoadedFace{std::move(owned), file.drop});
        }
    }

    const UnicodeGlyph* Find(char32_t codePoint) {
        auto known = m_glyphs.find(codePoint);
        if (known != m_glyphs.end()) {
            // The pointer stays good as the cache grows: a rehash does not move the map's
            // elements, and none is erased.
            return known->second ? &*known->second : nullptr;
        }
        // A miss is stored too, as an empty optional, so an absent character searches the faces
        // only once.
        std::optional<UnicodeGlyph> made = Make(codePoint);
        auto [at, inserted] = m_glyphs.emplace(codePoint, std::move(made));
        return at->second ? &*at->second : nullptr;
    }

private:
    std::optional<UnicodeGlyph> Make(char32_t codePoint) {
        for (const LoadedFace& loaded : m_faces) {
            FT_Face face = loaded.face.get();
            FT_UInt index = FT_Get_Char_Index(face, codePoint);
            // Index 0 is FreeType's missing glyph, so the next face gets its turn.
            if (index == 0) {
                continue;
            }
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 ||
                face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
                continue;
            }
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            UnicodeGlyph glyph;
            // The advance is in 64ths of a pixel; adding 32 rounds to the nearest: 415 gives 6,
            // 416 gives 7.
            glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top - loaded.drop;
            glyph.width = static_cast<int>(bitmap.width);
            glyph.rows = static_cast<int>(bitmap.rows);
            glyph.coverage.resize(static_cast<std::size_t>(glyph.width) *
                                  static_cast<std::size_t>(glyph.rows));
            for (int y = 0; y < glyph.rows; ++y) {
                const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
                for (int x = 0; x < glyph.width; ++x) {
                    // Eight pixels share a byte, leftmost in the highest bit: x = 10 reads byte 1
                    // shifted right by 5.
                    const bool ink = ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
                    glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = ink ? 255 : 0;
                }
            }
            return glyph;
        }
        return std::nullopt;
    }

    // Must stay declared before m_faces: members are destroyed in reverse, and the faces have to
    // be closed while the library still exists.
    Library m_library;
    std::vector<LoadedFace> m_faces;  // in the order of kFiles
    std::unordered_map<char32_t, std::optional<UnicodeGlyph>> m_glyphs;
};

Fonts& TheFonts() {
    static Fonts fonts;
    return fonts;
}

}  // namespace

// Lists the configured paths without opening them, so a file that cannot be loaded is listed too.
std::vector<std::filesystem::path> UnicodeFontFiles() {
    std::vector<std::filesystem::path> files;
    for (const FontFile& file : kFiles) {
        files.emplace_back(file.path);
    }
    return files;
}

const UnicodeGlyph* UnicodeGlyphFor(char32_t codePoint) {
    return TheFonts().Find(codePoint);
}

}  // namespace vnr::pixels
