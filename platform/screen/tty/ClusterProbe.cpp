/*
 * Measures how far the cursor moves over three test clusters and turns the distances into
 * ClusterRules. AskTerminal sends all the probes in one request, then gathers replies until it has
 * three or the time is up. Replies are matched to kProbes by order alone, so the probes and the
 * rules read from widths must stay in step.
 */
#include "platform/screen/tty/ClusterProbe.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <regex>
#include <vector>

namespace vnr::screen::tty {
namespace {

// Each probe at the first column of the first row, then the request; the
// line is blanked afterwards.
constexpr std::array<const char*, 3> kProbes = {
    "\U0001F468\u200D\U0001F469",  // man, joiner, woman: 2 cells joined, 4 not
    "\U0001F44D\U0001F3FD",        // thumbs up, skin tone: 2 joined, 4 beside
    "\u2764\uFE0F",                // heart, emoji selector: 2 widened, 1 not
};

// A write may take only part of the bytes or be interrupted by a signal, so it goes on from where
// it stopped.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<ClusterRules> AskTerminal(int in, int out, std::chrono::milliseconds wait, std::string* other) {
    std::string request;
    // Going back to column 1 before each probe makes the reported column depend on that probe
    // alone.
    for (const char* probe : kProbes) request += std::string("\033[1;1H") + probe + "\033[6n";
    request += "\033[1;1H\033[2K";
    if (!WriteAll(out, request)) return std::nullopt;

    // "ESC [ row ; column R", the cursor's place after each probe.
    static const std::regex report("\033\\[([0-9]+);([0-9]+)R");
    std::vector<int> widths;
    std::string bytes;
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    while (widths.size() < kProbes.size()) {
        // Worked out anew each turn, so that typed keys and signals cannot stretch the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waiting{in, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (waiting.revents & POLLIN) == 0) break;
        char chunk[256];
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        std::smatch match;
        // One read may bring several replies or part of one; an unfinished reply stays in bytes
        // until the rest arrives.
        while (widths.size() < kProbes.size() && std::regex_search(bytes, match, report)) {
            // Columns count from 1: "ESC [ 1 ; 3 R" means the probe took 2 cells.
            widths.push_back(std::stoi(match[2].str()) - 1);
            *other += bytes.substr(0, static_cast<std::size_t>(match.position(0)));
            bytes.erase(0, static_cast<std::size_t>(match.position(0) + match.length(0)));
        }
    }
    *other += bytes;
    if (widths.size() < kProbes.size()) return std::nullopt;
    ClusterRules rules;
    rules.joinsJoinedEmoji = widths[0] == 2;
    rules.joinsSkinTones = widths[1] == 2;
    rules.selectorWidens = widths[2] == 2;
    return rules;
}

}  // namespace vnr::screen::tty
