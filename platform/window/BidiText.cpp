#include "platform/window/BidiText.h"

#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace vnr::win {
namespace {

LineOrder g_lineOrder = LineOrder::Visual;

struct BidiCloser {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// The logical places a caret can stand: the grapheme cluster boundaries.
std::vector<int> CaretStops(std::u16string_view text) {
    std::vector<int> stops{0};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) {
        for (int i = 1; i <= static_cast<int>(text.size()); ++i) stops.push_back(i);
        return stops;
    }
    const icu::UnicodeString string(false, text.data(), static_cast<int32_t>(text.size()));
    clusters->setText(string);
    for (int32_t at = clusters->next(); at != icu::BreakIterator::DONE; at = clusters->next()) {
        stops.push_back(at);
    }
    return stops;
}

// Where each caret stop shows, counted in clusters from the left of the line:
// a caret before a character stands at its leading edge (its left in a
// left-to-right run, its right in a right-to-left one); at the end of the
// text, at the last character's trailing edge.
std::vector<int> VisualPlaces(std::u16string_view text, const std::vector<int>& stops) {
    struct Cluster {
        int start;
        bool rightToLeft;
    };
    std::vector<Cluster> shown;  // clusters from the left
    for (const BidiRun& run : VisualRuns(text)) {
        std::vector<Cluster> inRun;
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            const auto start = static_cast<std::size_t>(stops[i]);
            if (start >= run.start && start < run.start + run.length) {
                inRun.push_back({stops[i], run.rightToLeft});
            }
        }
        if (run.rightToLeft) std::reverse(inRun.begin(), inRun.end());
        shown.insert(shown.end(), inRun.begin(), inRun.end());
    }
    std::vector<int> places(stops.size(), 0);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const bool atEnd = i + 1 == stops.size();
        const int of = atEnd ? (i > 0 ? stops[i - 1] : -1) : stops[i];
        const auto at =
            std::find_if(shown.begin(), shown.end(), [of](const Cluster& c) { return c.start == of; });
        if (at == shown.end()) continue;
        const int index = static_cast<int>(at - shown.begin());
        const bool leftEdge = at->rightToLeft == atEnd;
        places[i] = leftEdge ? index : index + 1;
    }
    return places;
}

// The stop whose place is the nearest one past the caret's, to the right
// (step 1) or the left (step -1); the caret itself when there is none.
int Step(std::u16string_view text, int caret, int step) {
    const std::vector<int> stops = CaretStops(text);
    std::vector<int> places(stops.size());
    if (g_lineOrder == LineOrder::Visual) {
        places = VisualPlaces(text, stops);
    } else {
        for (std::size_t i = 0; i < stops.size(); ++i) places[i] = static_cast<int>(i);
    }
    auto it = std::lower_bound(stops.begin(), stops.end(), caret);
    if (it == stops.end()) it = stops.end() - 1;
    const int from = places[static_cast<std::size_t>(it - stops.begin())];
    int best = -1;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const int distance = (places[i] - from) * step;
        if (distance > 0 && (best < 0 || distance < (places[static_cast<std::size_t>(best)] - from) * step)) {
            best = static_cast<int>(i);
        }
    }
    return best < 0 ? caret : stops[static_cast<std::size_t>(best)];
}

}  // namespace

std::vector<BidiRun> VisualRuns(std::u16string_view text) {
    std::vector<BidiRun> runs;
    if (text.empty()) return runs;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status));
    if (U_SUCCESS(status)) {
        ubidi_setPara(bidi.get(), text.data(), static_cast<int32_t>(text.size()), UBIDI_DEFAULT_LTR, nullptr,
                      &status);
    }
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi.get(), &status) : 0;
    if (U_FAILURE(status)) {
        // Without the algorithm the line still shows, left to right.
        return {BidiRun{0, text.size(), false}};
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0, length = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), i, &start, &length);
        runs.push_back(BidiRun{static_cast<std::size_t>(start), static_cast<std::size_t>(length),
                               direction == UBIDI_RTL});
    }
    return runs;
}

void SetLineOrder(LineOrder order) {
    g_lineOrder = order;
}

int CaretLeftOf(std::u16string_view text, int caret) {
    return Step(text, caret, -1);
}

int CaretRightOf(std::u16string_view text, int caret) {
    return Step(text, caret, 1);
}

}  // namespace vnr::win
