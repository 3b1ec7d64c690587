#include "platform/screen/StylusCursor.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vnr::screen {
namespace {

POINT Middle(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

long DistanceSquared(POINT a, POINT b) {
    const long dx = a.x - b.x;
    const long dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// How far `to` lies from `from` going that way, or nothing when it does not
// lie that way. Moving sideways costs more than moving ahead, so Down from a
// line goes to the line under it rather than to a button far to the side.
// Within the cone of that way, when `cone`: Right from a toolbar button goes
// to the next button before it climbs to a line above.
std::optional<long> Cost(const RECT& from, const RECT& to, Direction direction, bool cone) {
    const POINT a = Middle(from);
    const POINT b = Middle(to);
    const long dx = b.x - a.x;
    const long dy = b.y - a.y;
    const bool vertical = direction == Direction::Up || direction == Direction::Down;
    const bool backwards = direction == Direction::Up || direction == Direction::Left;
    const long ahead = (vertical ? dy : dx) * (backwards ? -1 : 1);
    const long aside = std::labs(vertical ? dx : dy);
    if (ahead <= 0 || (cone && aside > ahead)) return std::nullopt;
    return ahead + 3 * aside;
}

}  // namespace

void StylusCursor::Show(std::vector<TapTarget> targets, HWND topWindow) {
    std::optional<TapTarget> was;
    if (const TapTarget* current = Current()) was = *current;
    const bool sameWindow = topWindow == m_topWindow;
    if (!sameWindow) {
        // The place is kept for the window left, so that the stylus is back on
        // it when that window is on top again (the line whose editor closed).
        // Windows come and go as a stack: back on a window kept below, those
        // that were over it are gone.
        auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                 [topWindow](const auto& entry) { return entry.first == topWindow; });
        if (kept != m_kept.end()) {
            was = kept->second;
            m_kept.erase(kept, m_kept.end());
        } else {
            if (m_topWindow != nullptr && was) m_kept.emplace_back(m_topWindow, *was);
            was.reset();
        }
    }
    m_targets = std::move(targets);
    m_topWindow = topWindow;
    m_current.reset();
    if (m_targets.empty()) return;
    if (!sameWindow && was) {
        // Back on a window: its place, else the control nearest to it (the
        // input panel may lie over the place now).
        std::optional<std::size_t> nearest;
        long best = std::numeric_limits<long>::max();
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            if (m_targets[i].SamePlace(*was)) {
                m_current = i;
                return;
            }
            const long d = DistanceSquared(Middle(m_targets[i].rect), Middle(was->rect));
            if (m_targets[i].kind == TargetKind::Control && d < best) {
                best = d;
                nearest = i;
            }
        }
        if (nearest) {
            m_current = nearest;
            return;
        }
    }
    if (sameWindow && was) {
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            if (m_targets[i].SamePlace(*was)) {
                m_current = i;
                return;
            }
        }
        long best = std::numeric_limits<long>::max();
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            const long d = DistanceSquared(Middle(m_targets[i].rect), Middle(was->rect));
            if (d < best) {
                best = d;
                m_current = i;
            }
        }
        return;
    }
    m_current = 0;
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        if (m_targets[i].kind == TargetKind::Control) {
            m_current = i;
            return;
        }
    }
}

const TapTarget* StylusCursor::Current() const {
    return m_current ? &m_targets[*m_current] : nullptr;
}

bool StylusCursor::Move(Direction direction) {
    const TapTarget* current = Current();
    if (current == nullptr) return false;
    std::optional<std::size_t> best;
    for (const bool cone : {true, false}) {
        long bestCost = std::numeric_limits<long>::max();
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            if (i == *m_current) continue;
            const std::optional<long> cost = Cost(current->rect, m_targets[i].rect, direction, cone);
            if (cost && *cost < bestCost) {
                bestCost = *cost;
                best = i;
            }
        }
        if (best) break;
    }
    if (!best) return false;
    m_current = best;
    return true;
}

void StylusCursor::Next() {
    if (m_current) m_current = (*m_current + 1) % m_targets.size();
}

void StylusCursor::Previous() {
    if (m_current) m_current = (*m_current + m_targets.size() - 1) % m_targets.size();
}

void StylusCursor::Select(std::size_t index) {
    if (index < m_targets.size()) m_current = index;
}

std::string StylusCursor::Tap() const {
    const TapTarget* current = Current();
    if (current == nullptr) return "nothing to tap on this screen";
    return TapOn(*current);
}

}  // namespace vnr::screen
