/*
 * Builds the JSON text of a captured screen by joining strings, from the outside in: the screen
 * holds windows, a window holds its controls and perhaps a menu bar, and each level is written by
 * a function that returns one complete value. Nothing is kept between calls and nothing is
 * printed; the caller gets the finished line without a newline. Text shown on the screen goes
 * through JsonString, which adds the quotes as well as the escapes.
 */
#include "platform/screen/headless/DumpJson.h"

#include <cstdio>

#include "platform/base/Utf.h"

namespace vnr::screen::headless {
namespace {

std::string Bool(bool value) {
    return value ? "true" : "false";
}

// Writes position and size, not the four edges: left 10, top 20, right 110 and bottom 50 become
// [10, 20, 100, 30].
std::string Rect(const RECT& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right - r.left) + ", " + std::to_string(r.bottom - r.top) + "]";
}

std::string Size(const SIZE& s) {
    return "[" + std::to_string(s.cx) + ", " + std::to_string(s.cy) + "]";
}

std::string Control(const ControlView& c) {
    std::string out = "{\"id\": " + std::to_string(c.id) + ", \"class\": \"" + c.className +
                      "\", \"text\": " + JsonString(c.text) + ", \"visible\": " + Bool(c.visible) +
                      ", \"rect\": " + Rect(c.rect) + ", \"enabled\": " + Bool(c.enabled);
    if (c.className == "ComboBox") {
        out += ", \"items\": [";
        for (size_t i = 0; i < c.items.size(); ++i) {
            out += (i == 0 ? "" : ", ") + JsonString(c.items[i]);
        }
        out += "], \"dropped\": " + Bool(c.dropped);
        // The fields of the list are written only while it is open, so a reader must look at
        // "dropped" before asking for "list".
        if (c.dropped) {
            out += ", \"list\": {\"rect\": " + Rect(c.listRect) +
                   ", \"first\": " + std::to_string(c.listFirst) +
                   ", \"rows\": " + std::to_string(c.listRows) + "}";
        }
    }
    return out + "}";
}

std::string MenuBar(const MenuBarView& bar) {
    std::string out = "{\"buttons\": [";
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        // The separator has to be a std::string here because a string literal follows, and two
        // character pointers cannot be added. The other loops join it to a std::string and need no
        // wrapping.
        out += std::string(i == 0 ? "" : ", ") + "{\"id\": " + std::to_string(bar.buttons[i].id) +
               ", \"rect\": " + Rect(bar.buttons[i].rect) + "}";
    }
    return out + "], \"button_size\": " + Size(bar.buttonSize) + ", \"image_size\": " + Size(bar.imageSize) +
           "}";
}

// Two ways of saying "none" are used. "template" and "focus" are present in every window and null
// when unset, while "type" and "menubar" are left out altogether.
std::string Window(const WindowView& w) {
    std::string out =
        "{\"template\": " + (w.templateId ? std::to_string(*w.templateId) : std::string("null")) +
        ", \"caption\": " + JsonString(w.caption) + ", \"fullscreen\": " + Bool(w.fullScreen) +
        ", \"done\": " + Bool(w.doneButton) + ", \"active\": " + Bool(w.active) +
        ", \"focus\": " + (w.focusId ? std::to_string(*w.focusId) : std::string("null"));
    if (w.messageBox) {
        out += ", \"type\": " + std::to_string(w.messageBoxType);
    }
    out += ", \"controls\": [";
    for (size_t i = 0; i < w.controls.size(); ++i) {
        out += (i == 0 ? "" : ", ") + Control(w.controls[i]);
    }
    out += "]";
    if (w.menuBar) {
        out += ", \"menubar\": " + MenuBar(*w.menuBar);
    }
    return out + "}";
}

}  // namespace

// Works byte by byte on the UTF-8 form. Bytes from 0x80 up belong to longer characters and are
// copied unchanged, so such text stays readable in the output.
std::string JsonString(std::u16string_view text) {
    std::string utf8 = vnr::Utf16ToUtf8(text);
    std::string out = "\"";
    for (char ch : utf8) {
        // The range test below needs the unsigned value: where char is signed, a byte such as 0xC3
        // is negative and would pass for a control character.
        auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// Windows keep the order they have in the capture. The three fields after them are written every
// time, with null for a missing notice or button.
std::string DumpJson(const ScreenView& screen) {
    std::string out = "{\"windows\": [";
    for (size_t i = 0; i < screen.windows.size(); ++i) {
        out += (i == 0 ? "" : ", ") + Window(screen.windows[i]);
    }
    return out + "], \"sip\": \"" + (screen.sipUp ? "up" : "down") +
           "\", \"notice\": " + (screen.notice ? JsonString(*screen.notice) : std::string("null")) +
           ", \"sipbutton\": " + (screen.sipButton ? Rect(*screen.sipButton) : std::string("null")) + "}";
}

}  // namespace vnr::screen::headless
