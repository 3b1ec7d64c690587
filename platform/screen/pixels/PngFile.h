// PNG files of a canvas, through libpng.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/screen/pixels/Canvas.h"

namespace vnr::pixels {

// Writes the canvas as an 8-bit RGB PNG; false with a message.
bool WritePng(const Canvas& canvas, const std::filesystem::path& file, std::string* error);
// Reads a PNG back into a canvas (for tests and tools); none with a message.
std::optional<Canvas> ReadPng(const std::filesystem::path& file, std::string* error);

}  // namespace vnr::pixels
