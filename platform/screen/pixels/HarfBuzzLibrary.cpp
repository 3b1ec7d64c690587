/*
 * Opens HarfBuzz at run time and hands out a table of its calls. Load opens the library and fills
 * the table through Bind, and the table counts as found only when each name was there. HarfBuzz
 * keeps the outcome in a local static, so loading is tried once, even when several threads ask at
 * the same time, and a failure is remembered too.
 */
#include "platform/screen/pixels/HarfBuzzLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <type_traits>

namespace vnr::pixels {
namespace {

// Keeps the first missing name only, so that one message comes out however many are absent.
template <typename Call>
void Bind(void* library, const char* name, Call& call, std::string& error) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (call == nullptr && error.empty()) {
        error = std::string("HarfBuzz has no ") + name;
    }
}

// Trivially destructible, so that fonts closed at exit can still reach it.
struct Loaded {
    bool found = false;
    HarfBuzzLibrary calls;
};

Loaded Load() {
    // RTLD_NOW makes unresolved functions fail here rather than at a later call. The handle stays
    // open, because the table points into the library.
    void* library = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        std::fprintf(stderr, "vnr: cannot load HarfBuzz (%s); text is drawn unshaped\n",
                     why != nullptr ? why : "not found");
        return {};
    }
    HarfBuzzLibrary c;
    std::string e;
    Bind(library, "hb_blob_create_from_file_or_fail", c.BlobCreateFromFileOrFail, e);
    Bind(library, "hb_blob_destroy", c.BlobDestroy, e);
    Bind(library, "hb_face_create", c.FaceCreate, e);
    Bind(library, "hb_face_destroy", c.FaceDestroy, e);
    Bind(library, "hb_font_create", c.FontCreate, e);
    Bind(library, "hb_font_destroy", c.FontDestroy, e);
    Bind(library, "hb_font_set_scale", c.FontSetScale, e);
    Bind(library, "hb_font_set_ppem", c.FontSetPpem, e);
    Bind(library, "hb_buffer_create", c.BufferCreate, e);
    Bind(library, "hb_buffer_destroy", c.BufferDestroy, e);
    Bind(library, "hb_buffer_add_utf16", c.BufferAddUtf16, e);
    Bind(library, "hb_buffer_set_direction", c.BufferSetDirection, e);
    Bind(library, "hb_buffer_guess_segment_properties", c.BufferGuessSegmentProperties, e);
    Bind(library, "hb_buffer_set_flags", c.BufferSetFlags, e);
    Bind(library, "hb_shape", c.Shape, e);
    Bind(library, "hb_buffer_get_glyph_infos", c.BufferGetGlyphInfos, e);
    Bind(library, "hb_buffer_get_glyph_positions", c.BufferGetGlyphPositions, e);
    // One missing call gives up the whole table, so callers need to test only the one pointer.
    if (!e.empty()) {
        std::fprintf(stderr, "vnr: %s; text is drawn unshaped\n", e.c_str());
        return {};
    }
    return Loaded{true, c};
}

static_assert(std::is_trivially_destructible_v<Loaded>);

}  // namespace

const HarfBuzzLibrary* HarfBuzz() {
    static const Loaded loaded = Load();
    return loaded.found ? &loaded.calls : nullptr;
}

}  // namespace vnr::pixels
