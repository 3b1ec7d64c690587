// The command-line splitter on any bytes, and the joiner on any arguments:
// splitting never gives an argument with a blank outside quotes cut wrongly,
// and splitting what was joined gives the arguments back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/CommandLine.h"

namespace {

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_command_line: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> split = vnr::desktop::SplitCommandLine(bytes);
    // Whatever the splitter made, joining and splitting again is stable.
    if (vnr::desktop::SplitCommandLine(vnr::desktop::JoinCommandLine(split)) != split) {
        Fault("split arguments do not survive a join");
    }
    // The bytes read as arguments separated by zero bytes.
    std::vector<std::string> arguments(1);
    for (char c : bytes) {
        if (c == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    if (vnr::desktop::SplitCommandLine(vnr::desktop::JoinCommandLine(arguments)) != arguments) {
        Fault("joined arguments do not split back");
    }
    return 0;
}
