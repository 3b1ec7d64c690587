// The terminal's cell widths beside the C library's own table: over whole
// blocks of the scripts a card holds, every character that glibc knows takes
// as many cells here as glibc's wcwidth gives it in C.UTF-8 (which is what
// terminals built on it draw), apart from a few characters named below on
// which the two tables knowingly differ.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

#include "platform/screen/tty/DisplayWidth.h"

namespace vnr::screen::tty {
namespace {

struct Block {
    const char* name;
    char32_t first;
    char32_t last;
};

TEST(TtyText, CellWidthsAgreeWithTheCLibraryOverWholeBlocks) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr) << "glibc has C.UTF-8 built in";
    const Block blocks[] = {
        {"Basic Latin", 0x20, 0x7E},
        {"Latin-1 and Latin Extended", 0xA0, 0x24F},
        {"combining diacritical marks", 0x300, 0x36F},
        {"Greek and Cyrillic", 0x370, 0x52F},
        {"Hebrew", 0x591, 0x5F4},
        {"Devanagari", 0x900, 0x97F},
        {"Thai", 0xE01, 0xE5B},
        {"Hangul Jamo: leading consonants, vowels, finals", 0x1100, 0x11FF},
        {"combining marks for symbols, enclosing marks among them", 0x20D0, 0x20F0},
        {"Hiragana and Katakana", 0x3041, 0x30FF},
        {"Hangul compatibility jamo", 0x3131, 0x318E},
        {"CJK unified ideographs", 0x4E00, 0x9FFF},
        {"Hangul Jamo Extended-A", 0xA960, 0xA97C},
        {"Hangul syllables", 0xAC00, 0xD7A3},
        {"Hangul Jamo Extended-B: vowels and finals", 0xD7B0, 0xD7FB},
        {"combining half marks", 0xFE20, 0xFE2F},
        {"half-width and full-width forms", 0xFF01, 0xFFEE},
        {"emoji: pictographs and faces", 0x1F300, 0x1F64F},
    };
    // Characters glibc gives one cell that draw as nothing: the soft hyphen.
    const std::set<char32_t> knownDifferences = {0xAD};
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.name);
        int compared = 0;
        for (char32_t c = block.first; c <= block.last; ++c) {
            const int expected = ::wcwidth(static_cast<wchar_t>(c));
            if (expected < 0 || knownDifferences.count(c) != 0) continue;  // unassigned for glibc
            ++compared;
            EXPECT_EQ(CellWidth(c), expected)
                << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c);
        }
        EXPECT_GT(compared, 0) << "glibc knows the block";
    }
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace vnr::screen::tty
