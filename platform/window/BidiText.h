// BidiText: a line of UTF-16 text in the order the screen shows it. The text
// is kept in logical order (the order it is typed and stored); ICU's bidi
// algorithm says which runs read right to left and where they stand, the
// paragraph's direction taken from its first strong character. The edit box
// moves its caret through the characters as they are shown, and the pixel
// front end draws the runs in the same order.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vnr::win {

struct BidiRun {
    std::size_t start = 0;   // in UTF-16 units of the text
    std::size_t length = 0;  // units
    bool rightToLeft = false;
};

// The runs from the left of the line to its right. Text of one direction is
// one run; an empty text has none.
std::vector<BidiRun> VisualRuns(std::u16string_view text);

// How the front end shows a line: in the order the bidi algorithm gives (the
// pixel screens), or in the order of the text, as a terminal without bidi
// of its own shows it.
enum class LineOrder { Visual, Logical };
void SetLineOrder(LineOrder order);

// The caret one character (grapheme cluster) to the left or the right of
// `caret` as the line is shown, in logical UTF-16 indexes; the caret stays
// where it is at the line's end.
int CaretLeftOf(std::u16string_view text, int caret);
int CaretRightOf(std::u16string_view text, int caret);

}  // namespace vnr::win
