// wsprintfA: the platform's small formatter, never longer than 1024 characters.
#include <cstring>
#include <string>

#include "platform/desktop/Desktop.h"

namespace {

// One parsed directive. A precision of -1 means none was given, which differs from 0: "%d" prints
// zero as "0", "%.0d" prints it as nothing.
struct Directive {
    bool left = false;
    bool zero = false;
    bool alternate = false;
    int width = 0;
    int precision = -1;
    char size = 0;
    char conversion = 0;
};

// Collects output up to the limit and drops the rest.
class Output {
public:
    explicit Output(LPSTR out) : m_out(out) {}

    void Put(char c) {
        // One place stays free so that Finish can store the terminator even after output was
        // dropped: at most 1023 characters go in, and m_length stops there.
        if (m_length < WSPRINTF_LIMIT - 1) {
            m_out[m_length++] = c;
        }
    }
    void Put(const char* text, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            Put(text[i]);
        }
    }
    void Pad(char c, int count) {
        for (int i = 0; i < count; ++i) {
            Put(c);
        }
    }
    int Finish() {
        m_out[m_length] = '\0';
        return m_length;
    }

private:
    LPSTR m_out;
    int m_length = 0;
};

// Reads flags, width, precision, size and conversion in that order and returns a pointer to the
// conversion character itself, because the loop in wvsprintfA steps past it. "%-8.3lx" gives left,
// width 8, precision 3, size 'l' and conversion 'x'.
const char* ParseDirective(const char* p, Directive& directive) {
    for (;; ++p) {
        if (*p == '-') {
            directive.left = true;
        } else if (*p == '0') {
            directive.zero = true;
        } else if (*p == '#') {
            directive.alternate = true;
        } else {
            break;
        }
    }
    while (*p >= '0' && *p <= '9') {
        // From 100000 on, further digits are read but ignored, so the int cannot overflow: the
        // largest value reached is 99999 * 10 + 9 = 999999.
        directive.width = directive.width < 100000 ? directive.width * 10 + (*p - '0') : directive.width;
        ++p;
    }
    if (*p == '.') {
        ++p;
        // A '.' with no digits after it counts as precision 0.
        directive.precision = 0;
        while (*p >= '0' && *p <= '9') {
            directive.precision =
                directive.precision < 100000 ? directive.precision * 10 + (*p - '0') : directive.precision;
            ++p;
        }
    }
    if (*p == 'l' || *p == 'h') {
        directive.size = *p++;
    }
    directive.conversion = *p;
    return p;
}

// The prefix is kept apart from the body so that zeros can go between sign and digits. For width
// 6, "-" and "42" give "-00042" with '0', "-42   " with '-', and "   -42" with neither. '-' wins
// over '0', and text is never padded with zeros.
void PutField(Output& out, const Directive& directive, const std::string& prefix, const std::string& body,
              bool numeric) {
    const int length = static_cast<int>(prefix.size() + body.size());
    const int padding = directive.width > length ? directive.width - length : 0;
    if (directive.left) {
        out.Put(prefix.data(), prefix.size());
        out.Put(body.data(), body.size());
        out.Pad(' ', padding);
    } else if (directive.zero && numeric) {
        out.Put(prefix.data(), prefix.size());
        out.Pad('0', padding);
        out.Put(body.data(), body.size());
    } else {
        out.Pad(' ', padding);
        out.Put(prefix.data(), prefix.size());
        out.Put(body.data(), body.size());
    }
}

// Zero yields no digits in the loop, so the default minimum of 1 supplies its "0", while precision
// 0 leaves the text empty. The value 5 with precision 3 becomes "005".
std::string Digits(unsigned long long value, unsigned base, bool upper, int precision) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    while (value != 0) {
        text.insert(text.begin(), digits[value % base]);
        value /= base;
    }
    const size_t minimum = precision < 0 ? 1 : static_cast<size_t>(precision);
    if (text.size() < minimum) {
        text.insert(0, minimum - text.size(), '0');
    }
    return text;
}

void PutNumber(Output& out, const Directive& directive, va_list& args) {
    const bool is_signed = directive.conversion == 'd' || directive.conversion == 'i';
    std::string prefix;
    unsigned long long magnitude = 0;
    if (is_signed) {
        // 'l' is 32 bits on the platform, as int is.
        long long value = directive.size == 'h' ? static_cast<short>(va_arg(args, int)) : va_arg(args, int);
        if (value < 0) {
            prefix = "-";
            // Negating in long long keeps the lowest int in range: -2147483648 gives 2147483648,
            // which an int could not hold.
            magnitude = static_cast<unsigned long long>(-value);
        } else {
            magnitude = static_cast<unsigned long long>(value);
        }
    } else {
        const unsigned value = va_arg(args, unsigned);
        // A short argument arrives promoted to int, so a full unsigned is taken from the list and
        // then cut to its low 16 bits: 0x12345 prints as 2345 with "%hx".
        magnitude = directive.size == 'h' ? static_cast<unsigned short>(value) : value;
    }
    const unsigned base = directive.conversion == 'x' || directive.conversion == 'X' ? 16 : 10;
    const bool upper = directive.conversion == 'X';
    if (directive.alternate && base == 16 && magnitude != 0) {
        prefix = upper ? "0X" : "0x";
    }
    Directive field = directive;
    // A given precision switches zero padding off, so "%08.3d" with 5 gives five spaces and "005".
    field.zero = directive.zero && directive.precision < 0;
    PutField(out, field, prefix, Digits(magnitude, base, upper, directive.precision), true);
}

void PutText(Output& out, const Directive& directive, const char* text) {
    if (text == nullptr) {
        // The substitute goes through the same precision and width as other text: "%.3s" with null
        // gives "(nu".
        text = "(null)";
    }
    size_t length = 0;
    while (text[length] != '\0' &&
           (directive.precision < 0 || length < static_cast<size_t>(directive.precision))) {
        ++length;
    }
    PutField(out, directive, std::string(), std::string(text, length), false);
}

}  // namespace

// No buffer size is passed in, so lpOut needs room for the whole output and its terminator, up to
// 1024 bytes.
int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
    Output out(lpOut);
    va_list args;
    // PutNumber takes the list by reference so that its reads move this loop on to the next
    // argument. Where va_list is an array type, the parameter has decayed to a pointer and would
    // not bind to that reference; the local copy does.
    va_copy(args, arglist);
    for (const char* p = lpFmt; *p != '\0'; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        Directive directive;
        p = ParseDirective(p + 1, directive);
        switch (directive.conversion) {
            case 's':
                PutText(out, directive, va_arg(args, const char*));
                break;
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                PutField(out, directive, std::string(), std::string(1, c), false);
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
                PutNumber(out, directive, args);
                break;
            // The step back leaves p just before the terminator, so the loop's ++p lands on it and
            // ends instead of running past it.
            case '\0':
                // A lone '%' at the end is dropped.
                --p;
                break;
            default:
                // "%%" and unknown conversions give the character itself.
                out.Put(directive.conversion);
                break;
        }
    }
    va_end(args);
    return out.Finish();
}

int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    const int length = wvsprintfA(lpOut, lpFmt, args);
    va_end(args);
    return length;
}
