// The picture of the 240 x 320 screen: the navigation bar with the title and
// the Done button on top, the dialogs and message boxes from the back to the
// front, the menu bar with its toolbar at the bottom, and the input panel
// above it when it is up.
#pragma once

#include "platform/screen/ScreenModel.h"
#include "platform/screen/pixels/Canvas.h"
#include "platform/window/WindowSystem.h"

namespace vnr::pixels {

// The screen's size and bars, as the window system lays them out.
inline constexpr int kScreenWidth = win::kScreenWidth;
inline constexpr int kScreenHeight = win::kScreenHeight;
inline constexpr int kNavBarHeight = win::kNavBarHeight;
inline constexpr int kMenuBarHeight = win::kMenuBarHeight;

// The colours of the screen, for the painter and its tests.
inline constexpr Colour kWhite = 0xFFFFFFFF;
inline constexpr Colour kBlack = 0xFF000000;
inline constexpr Colour kFace = 0xFFC0C0C0;       // buttons, the menu bar, the input panel
inline constexpr Colour kGreyText = 0xFF808080;   // disabled text
inline constexpr Colour kTitleBar = 0xFF0A246A;   // navigation bar and captions
inline constexpr Colour kHighlight = 0xFF0A246A;  // selected text, the item of an open list
inline constexpr Colour kErrorRed = 0xFFE00000;   // the message boxes' symbols
inline constexpr Colour kWarningYellow = 0xFFFFE000;
inline constexpr Colour kInformationBlue = 0xFF1050D0;

Canvas PaintScreen(const screen::ScreenView& view);

}  // namespace vnr::pixels
