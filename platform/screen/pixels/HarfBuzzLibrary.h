// HarfBuzzLibrary: the calls of HarfBuzz that the screen's text shaping
// makes, loaded the first time a line beyond ASCII is shaped rather than
// linked into the program. Linked, HarfBuzz and the eight libraries it
// brings (GLib, graphite2, a second FreeType, ...) cost every start of the
// card program about a millisecond, a third of a one-card start, the
// headless and terminal runs included, which never shape a line.
#pragma once

#include <hb.h>

namespace vnr::pixels {

struct HarfBuzzLibrary {
    decltype(&hb_blob_create_from_file_or_fail) BlobCreateFromFileOrFail = nullptr;
    decltype(&hb_blob_destroy) BlobDestroy = nullptr;
    decltype(&hb_face_create) FaceCreate = nullptr;
    decltype(&hb_face_destroy) FaceDestroy = nullptr;
    decltype(&hb_font_create) FontCreate = nullptr;
    decltype(&hb_font_destroy) FontDestroy = nullptr;
    decltype(&hb_font_set_scale) FontSetScale = nullptr;
    decltype(&hb_font_set_ppem) FontSetPpem = nullptr;
    decltype(&hb_buffer_create) BufferCreate = nullptr;
    decltype(&hb_buffer_destroy) BufferDestroy = nullptr;
    decltype(&hb_buffer_add_utf16) BufferAddUtf16 = nullptr;
    decltype(&hb_buffer_set_direction) BufferSetDirection = nullptr;
    decltype(&hb_buffer_guess_segment_properties) BufferGuessSegmentProperties = nullptr;
    decltype(&hb_buffer_set_flags) BufferSetFlags = nullptr;
    decltype(&hb_shape) Shape = nullptr;
    decltype(&hb_buffer_get_glyph_infos) BufferGetGlyphInfos = nullptr;
    decltype(&hb_buffer_get_glyph_positions) BufferGetGlyphPositions = nullptr;
};

// Loads the library the first time; null when it cannot be had (the reason
// is written once on standard error, and lines are then drawn unshaped).
const HarfBuzzLibrary* HarfBuzz();

}  // namespace vnr::pixels
