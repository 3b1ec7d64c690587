// wsprintfA on any format. Every argument slot holds a pointer to a valid
// string, so that %s never reads wild memory; a number conversion reads the
// same slot as a number, which the calling convention allows. The output
// stays inside its 1024 characters, is terminated where the result says, and
// a format without directives comes back as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"

namespace {

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_wsprintf: %s\n", what);
    std::abort();
}

constexpr std::size_t kGuard = 64;
constexpr char kGuardByte = '\x5A';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string format(reinterpret_cast<const char*>(data), size);
    format = format.c_str();  // up to the first zero byte
    // Sixteen arguments are passed; a format asking for more would make the
    // harness, not the formatter, read past them.
    if (std::count(format.begin(), format.end(), '%') > 16) {
        return 0;
    }
    static const char kLong[] =
        "a string longer than any width a format is likely to give, so that cutting at the limit shows";
    const char* a = "text";
    const char* b = "";
    const char* c = kLong;

    std::vector<char> out(WSPRINTF_LIMIT + kGuard, kGuardByte);
    const int length = wsprintfA(out.data(), format.c_str(), a, b, c, a, b, c, a, b, c, a, b, c, a, b, c, a);
    if (length < 0 || length >= WSPRINTF_LIMIT) {
        Fault("the result is outside 0 to 1023");
    }
    if (out[static_cast<std::size_t>(length)] != '\0' ||
        std::strlen(out.data()) != static_cast<std::size_t>(length)) {
        Fault("the output is not terminated where the result says");
    }
    for (std::size_t i = WSPRINTF_LIMIT; i < out.size(); i++) {
        if (out[i] != kGuardByte) {
            Fault("the output ran past its 1024 characters");
        }
    }
    if (format.find('%') == std::string::npos &&
        std::string(out.data()) != format.substr(0, WSPRINTF_LIMIT - 1)) {
        Fault("a format without directives did not come back as it was");
    }
    return 0;
}
