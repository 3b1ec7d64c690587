// Screenshots of the 240 x 320 screen, for the headless script's
// "screenshot FILE": the pixel front end installs the writer.
#pragma once

#include <filesystem>
#include <string>

namespace vnr::screen {

// Writes the screen as it is now to a PNG file; false with a message.
using ScreenshotWriter = bool (*)(const std::filesystem::path& file, std::string* error);

void SetScreenshotWriter(ScreenshotWriter writer);
// Fails with a message when no writer is installed.
bool WriteScreenshot(const std::filesystem::path& file, std::string* error);

}  // namespace vnr::screen
