// The headless script reader on any bytes, fed in pieces of any size: the
// lines must come out numbered from 1 without a gap and, joined again, give
// the bytes back; each line is cut into a command as the front end cuts it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/headless/Script.h"

namespace {

using namespace vnr::screen::headless;

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_script: %s\n", what);
    std::abort();
}

void CheckLine(const ScriptLine& line) {
    if (line.text.find('\n') != std::string::npos) {
        Fault("a line holds a line end");
    }
    if (IsBlankOrComment(line.text)) {
        return;
    }
    const Command command = SplitCommand(line.text);
    if (command.verb.find(' ') != std::string::npos) {
        Fault("a verb holds a space");
    }
    if (command.hasArgument) {
        (void)ParseId(command.argument);
        if (const std::optional<long long> ms = ParseWaitMilliseconds(command.argument)) {
            if (*ms < 0 || *ms > kMaxWaitMilliseconds) {
                Fault("a wait outside its range is taken");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte chooses the size of the pieces the rest arrives in.
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    LineReader reader;
    std::vector<std::string> lines;
    auto drain = [&] {
        while (std::optional<ScriptLine> line = reader.Next()) {
            if (line->number != static_cast<int>(lines.size()) + 1) {
                Fault("lines are not numbered one after another");
            }
            CheckLine(*line);
            if (line->tooLong && !line->text.empty()) {
                Fault("an over-long line keeps its text");
            }
            lines.push_back(line->tooLong ? std::string("(too long)") : line->text);
        }
    };
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.Feed(bytes.substr(at, piece));
        drain();
    }
    reader.MarkEnd();
    drain();
    if (reader.Next()) {
        Fault("a line comes after the end");
    }
    // The lines are the bytes cut at each line end, less one carriage return
    // before it; a last line without a line end counts.
    std::vector<std::string> expected;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        std::string text(
            bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (text.size() > vnr::screen::headless::kMaxScriptLineBytes) {
            text = "(too long)";
        } else if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        expected.push_back(text);
        start = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    if (lines != expected) {
        Fault("the lines are not the bytes cut at their line ends");
    }
    return 0;
}
