/*
 * Holds one writer function for the whole program and passes each screenshot request to it;
 * without one the request fails through error, which must not be null.
 */
#include "platform/screen/Screenshot.h"

namespace vnr::screen {
namespace {

ScreenshotWriter g_writer = nullptr;

}  // namespace

void SetScreenshotWriter(ScreenshotWriter writer) {
    g_writer = writer;
}

bool WriteScreenshot(const std::filesystem::path& file, std::string* error) {
    if (g_writer == nullptr) {
        *error = "screenshots need the pixel front end, which this program was built without";
        return false;
    }
    return g_writer(file, error);
}

}  // namespace vnr::screen
