// Screenshots of the screen as the pixel front end draws it. Linking this
// library into a program installs WritePixelScreenshot as the writer of the
// headless script's "screenshot FILE".
#pragma once

#include <filesystem>
#include <string>

namespace vnr::pixels {

// Paints the screen as it is now and writes it to a PNG file; false with a message.
bool WritePixelScreenshot(const std::filesystem::path& file, std::string* error);

}  // namespace vnr::pixels
