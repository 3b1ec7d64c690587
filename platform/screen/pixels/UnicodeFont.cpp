/*
 * Opens the font files once and serves glyph bitmaps, face numbers and shaping fonts from them. A
 * code point goes first to a face, the earliest file that has it, then to a glyph index in that
 * face, then to a bitmap made on first use; the free functions at the end pass each request to one
 * shared Fonts object. A face number is a position in kFiles throughout, so it means the same to
 * FreeType, to HarfBuzz and to callers.
 */
#include "platform/screen/pixels/UnicodeFont.h"

#include <ft2build.h>

#include "platform/screen/pixels/HarfBuzzLibrary.h"
#include FT_FREETYPE_H

#include <cstdio>
#include <map>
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
// unique_ptr calls this only for a font that was made, which took a working HarfBuzz(), so the
// pointer is not tested again.
struct ShapingCloser {
    void operator()(hb_font_t* font) const { HarfBuzz()->FontDestroy(font); }
};
using ShapingFont = std::unique_ptr<hb_font_t, ShapingCloser>;

// HarfBuzz reads the file itself (its own OpenType functions, not through
// FreeType), so that the two libraries share no state.
ShapingFont OpenShapingFont(const char* path, int pixelSize) {
    const HarfBuzzLibrary* hb = HarfBuzz();
    hb_blob_t* blob = hb != nullptr ? hb->BlobCreateFromFileOrFail(path) : nullptr;
    if (blob == nullptr) {
        return nullptr;
    }
    hb_face_t* face = hb->FaceCreate(blob, 0);
    // The face holds its own reference to the blob, and the font below holds one to the face. Both
    // are let go here, so that destroying the font frees all three.
    hb->BlobDestroy(blob);
    ShapingFont font(hb->FontCreate(face));
    hb->FaceDestroy(face);
    // The em is given in 64ths of a pixel: 13 pixels make a scale of 832, and a position of 64 is
    // one pixel.
    hb->FontSetScale(font.get(), pixelSize * 64, pixelSize * 64);
    hb->FontSetPpem(font.get(), static_cast<unsigned>(pixelSize), static_cast<unsigned>(pixelSize));
    return font;
}

// Each file at its size: DejaVu Sans at 10 pixels has the built-in font's
// capital height; Unifont at 13 fills a line, so it stands two rows lower for
// its tallest glyphs to keep inside the cell.
struct FontFile {
    const char* path;
    int pixelSize;
    // Rows that Make takes off a glyph's top, which moves it down the cell.
    int drop;
};
constexpr FontFile kFiles[] = {
    {VNR_DEJAVU_SANS_FILE, 10, 0},
    {VNR_UNIFONT_FILE, 13, 2},
    {VNR_UNIFONT_UPPER_FILE, 13, 2},
};

struct LoadedFace {
    Face face;
    const FontFile* file;
    // Opened the first time a line is shaped over this file.
    bool shapingTried = false;
    ShapingFont shaping;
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
        // A file that cannot be loaded keeps its place, empty, so that faces
        // are numbered as the files are.
        for (const FontFile& file : kFiles) {
            // The reference is good only until the next emplace_back, which may move the vector;
            // that comes with the next file.
            LoadedFace& loaded = m_faces.emplace_back(LoadedFace{nullptr, &file, false, nullptr});
            FT_Face face = nullptr;
            if (FT_New_Face(m_library.get(), file.path, 0, &face) != 0) {
                std::fprintf(stderr, "vnr: cannot load the font %s; its characters show as boxes\n",
                             file.path);
                continue;
            }
            // Owned before the size is set, so that a failure there closes the face and leaves the
            // place empty.
            Face owned(face);
            if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(file.pixelSize)) != 0) {
                continue;
            }
            loaded.face = std::move(owned);
        }
    }

    int FaceFor(char32_t codePoint) {
        auto known = m_faceOf.find(codePoint);
        if (known != m_faceOf.end()) {
            return known->second;
        }
        // The search stops at the first file that has the character, so the order of kFiles
        // decides between files. A miss is remembered as -1, and the files are not searched for it
        // again.
        int found = -1;
        for (std::size_t i = 0; i < m_faces.size() && found < 0; ++i) {
            if (Has(static_cast<int>(i), codePoint)) {
                found = static_cast<int>(i);
            }
        }
        m_faceOf.emplace(codePoint, found);
        return found;
    }

    bool Has(int face, char32_t codePoint) const {
        // FreeType answers index 0 for a character the file lacks. An empty place has nothing, and
        // any face number out of range is simply false.
        return face >= 0 && face < static_cast<int>(m_faces.size()) &&
               m_faces[static_cast<std::size_t>(face)].face &&
               FT_Get_Char_Index(m_faces[static_cast<std::size_t>(face)].face.get(), codePoint) != 0;
    }

    const UnicodeGlyph* Find(char32_t codePoint) {
        const int face = FaceFor(codePoint);
        if (face < 0) {
            return nullptr;
        }
        return At(face, FT_Get_Char_Index(m_faces[static_cast<std::size_t>(face)].face.get(), codePoint));
    }

    const UnicodeGlyph* At(int face, unsigned index) {
        if (face < 0 || face >= static_cast<int>(m_faces.size()) ||
            !m_faces[static_cast<std::size_t>(face)].face) {
            return nullptr;
        }
        // Map nodes stay where they are when others are added, so a pointer given out holds as
        // long as the Fonts object. A glyph that could not be made is kept as an empty optional
        // and gives null from then on without another try.
        const auto key = std::make_pair(face, index);
        auto known = m_glyphs.find(key);
        if (known != m_glyphs.end()) {
            return known->second ? &*known->second : nullptr;
        }
        std::optional<UnicodeGlyph> made = Make(m_faces[static_cast<std::size_t>(face)], index);
        auto [at, inserted] = m_glyphs.emplace(key, std::move(made));
        return at->second ? &*at->second : nullptr;
    }

    hb_font_t* Shaping(int face) {
        if (face < 0 || face >= static_cast<int>(m_faces.size()) ||
            !m_faces[static_cast<std::size_t>(face)].face) {
            return nullptr;
        }
        LoadedFace& loaded = m_faces[static_cast<std::size_t>(face)];
        if (!loaded.shapingTried) {
            // Set before the attempt, so that a file HarfBuzz cannot open is tried once and gives
            // null afterwards.
            loaded.shapingTried = true;
            loaded.shaping = OpenShapingFont(loaded.file->path, loaded.file->pixelSize);
        }
        return loaded.shaping.get();
    }

private:
    static std::optional<UnicodeGlyph> Make(const LoadedFace& loaded, unsigned index) {
        FT_Face face = loaded.face.get();
        // The loop below reads one bit a pixel, so a bitmap in another pixel format is turned down
        // instead of being misread.
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 ||
            face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
            return std::nullopt;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        UnicodeGlyph glyph;
        // The advance comes in 64ths of a pixel and is rounded to the nearest: 672 (10.5 pixels)
        // gives 704 >> 6 = 11, while 671 gives 10.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        // With a drop of 2, a bitmap that FreeType puts 11 rows above the baseline gets a top of
        // 9.
        glyph.top = slot->bitmap_top - loaded.file->drop;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
        for (int y = 0; y < glyph.rows; ++y) {
            // Rows lie pitch bytes apart, which may be more than the width needs and is negative
            // when the bitmap is stored bottom up; hence the signed offset.
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            for (int x = 0; x < glyph.width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
                const bool ink = ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
                glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = ink ? 255 : 0;
            }
        }
        return glyph;
    }

    // Members are destroyed from the last to the first, so the faces close before the library
    // does. FT_Done_FreeType frees any face still open, so with the order turned round the faces
    // would be closed twice.
    Library m_library;
    std::vector<LoadedFace> m_faces;  // in the order of kFiles
    std::unordered_map<char32_t, int> m_faceOf;
    std::map<std::pair<int, unsigned>, std::optional<UnicodeGlyph>> m_glyphs;
};

Fonts& TheFonts() {
    // Built on first use, so the files are opened, and any complaint about them printed, once and
    // not before some text needs them.
    static Fonts fonts;
    return fonts;
}

}  // namespace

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

int UnicodeFaceFor(char32_t codePoint) {
    return TheFonts().FaceFor(codePoint);
}

bool UnicodeFaceHas(int face, char32_t codePoint) {
    return TheFonts().Has(face, codePoint);
}

const UnicodeGlyph* UnicodeGlyphAt(int face, unsigned glyphIndex) {
    return TheFonts().At(face, glyphIndex);
}

hb_font_t* UnicodeShapingFont(int face) {
    return TheFonts().Shaping(face);
}

}  // namespace vnr::pixels
