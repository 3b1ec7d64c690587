#include "platform/screen/pixels/PixelScreenshot.h"

#include "platform/screen/ScreenModel.h"
#include "platform/screen/Screenshot.h"
#include "platform/screen/pixels/PngFile.h"
#include "platform/screen/pixels/ScreenPainter.h"

namespace vnr::pixels {

bool WritePixelScreenshot(const std::filesystem::path& file, std::string* error) {
    return WritePng(PaintScreen(screen::Capture()), file, error);
}

namespace {

// This file is linked as an object of the program (an OBJECT library), so the
// writer is installed before main runs.
struct Installer {
    Installer() { screen::SetScreenshotWriter(&WritePixelScreenshot); }
};
const Installer kInstaller;

}  // namespace

}  // namespace vnr::pixels
