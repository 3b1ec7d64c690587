/*
 * Splits UTF-32 text into grapheme clusters and counts the terminal cells each one takes.
 * GraphemesOf takes a short cut for text below U+0300 and otherwise walks ICU's boundaries,
 * measuring each cluster with GraphemeWidth, which reads the process-wide rules that
 * SetClusterRules stores. Widths are worked out at the time of the call, so Grapheme values made
 * before a change of rules keep their old widths.
 */
#include "platform/screen/tty/GraphemeWidth.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "platform/screen/tty/DisplayWidth.h"

namespace vnr::screen::tty {
namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kEmojiSelector = 0xFE0F;

ClusterRules g_rules;

bool IsSkinTone(char32_t c) {
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// Below the combining marks every character is a cluster of its own (a
// carriage return before a line feed aside, which the screen never shows).
bool AllSimple(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x300; });
}

icu::BreakIterator* Clusters() {
    // One iterator for the thread: making one costs far more than a line.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failure is kept as null for the rest of the thread; GraphemesOf then takes each
        // character as a cluster.
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

}  // namespace

void SetClusterRules(const ClusterRules& rules) {
    g_rules = rules;
}

int GraphemeWidth(std::u32string_view cluster) {
    int width = 0;
    bool joined = false;
    for (std::size_t i = 0; i < cluster.size(); ++i) {
        const char32_t c = cluster[i];
        // Only the character right after a joiner is dropped, not the joiner itself. A skin tone
        // that comes first keeps its cells under either rule.
        const bool none =
            (joined && g_rules.joinsJoinedEmoji) || (i > 0 && IsSkinTone(c) && g_rules.joinsSkinTones);
        if (!none) width += CellWidth(c);
        if (c == kEmojiSelector && i == 1 && g_rules.selectorWidens && width == 1) width = 2;
        joined = c == kZeroWidthJoiner;
    }
    return width;
}

int CursesWidth(std::u32string_view cluster) {
    int width = 0;
    for (char32_t c : cluster) width += CellWidth(c);
    return width;
}

std::vector<Grapheme> GraphemesOf(std::u32string_view text) {
    std::vector<Grapheme> graphemes;
    icu::BreakIterator* clusters = AllSimple(text) ? nullptr : Clusters();
    if (clusters == nullptr) {
        graphemes.reserve(text.size());
        for (char32_t c : text) graphemes.push_back({std::u32string(1, c), CellWidth(c)});
        return graphemes;
    }
    const icu::UnicodeString string = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
    clusters->setText(string);
    std::size_t from = 0;  // in characters of `text`
    int32_t start = 0;     // in UTF-16 units of `string`
    for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE; end = clusters->next()) {
        // ICU's boundaries count UTF-16 units while `text` counts characters: an emoji with a skin
        // tone spans 4 units but moves `from` on by 2.
        const std::size_t count = static_cast<std::size_t>(string.countChar32(start, end - start));
        const std::u32string_view cluster = text.substr(from, count);
        graphemes.push_back({std::u32string(cluster), GraphemeWidth(cluster)});
        from += count;
        start = end;
    }
    return graphemes;
}

}  // namespace vnr::screen::tty
