#include "tools/vnr-card/CharacterSet.h"

#include <iconv.h>

#include <cerrno>

namespace vnr::cardtool {

namespace {

// Owns one iconv handle and closes it once, which is why it cannot be copied. A failed iconv_open
// gives -1, not null, and that value must not reach iconv_close.
class Converter {
public:
    explicit Converter(const char* from) : m_handle(iconv_open("UTF-8", from)) {}
    ~Converter() {
        if (IsOpen()) {
            iconv_close(m_handle);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_handle; }

private:
    iconv_t m_handle;
};

}  // namespace

std::optional<std::string> Utf8FromCharacterSet(std::string_view bytes, const char* characterSet) {
    const Converter converter(characterSet);
    if (!converter.IsOpen()) {
        return std::nullopt;
    }
    std::string text;
    char buffer[1024];
    // iconv takes a char** for input it never writes to.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
        text.append(buffer, sizeof buffer - outLeft);
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            return std::nullopt;  // EILSEQ or EINVAL: a byte that is no character
        }
    }
    // Sets that combine characters (WINDOWS-1255, WINDOWS-1258) hold the
    // last one back until they are told the text has ended.
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(converter.Get(), nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    text.append(buffer, sizeof buffer - outLeft);
    return text;
}

bool KnowsCharacterSet(const char* characterSet) {
    return Converter(characterSet).IsOpen();
}

}  // namespace vnr::cardtool
