// Helpers of the loader's tests: a writer of .res files and of single
// resources, so that a malformed case is a small edit of a sound one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The test script compiled by windres at build time.
extern const std::span<const std::uint8_t> kSampleRes;

inline void PutU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void PutU32(Bytes& out, std::uint32_t v) {
    PutU16(out, static_cast<std::uint16_t>(v));
    PutU16(out, static_cast<std::uint16_t>(v >> 16));
}

inline void SetU16(Bytes& out, std::size_t at, std::uint16_t v) {
    out.at(at) = static_cast<std::uint8_t>(v);
    out.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

inline void SetU32(Bytes& out, std::size_t at, std::uint32_t v) {
    SetU16(out, at, static_cast<std::uint16_t>(v));
    SetU16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void PutString(Bytes& out, std::u16string_view text) {
    for (char16_t c : text) {
        PutU16(out, c);
    }
    PutU16(out, 0);
}

inline void Align4(Bytes& out) {
    while (out.size() % 4) {
        out.push_back(0);
    }
}

// A .res file of ordinal-named entries, framed as resource compilers write it.
class ResBuilder {
public:
    ResBuilder() { Add(0, 0, {}); }

    ResBuilder& Add(std::uint16_t type, std::uint16_t name, const Bytes& data) {
        PutU32(m_bytes, static_cast<std::uint32_t>(data.size()));
        PutU32(m_bytes, 32);
        PutU16(m_bytes, 0xFFFF);
        PutU16(m_bytes, type);
        PutU16(m_bytes, 0xFFFF);
        PutU16(m_bytes, name);
        PutU32(m_bytes, 0);       // data version
        PutU16(m_bytes, 0x1030);  // memory flags
        PutU16(m_bytes, 0x0409);  // language
        PutU32(m_bytes, 0);       // version
        PutU32(m_bytes, 0);       // characteristics
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        Align4(m_bytes);
        return *this;
    }

    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// A BITMAPINFOHEADER followed by whatever the caller appends.
inline Bytes InfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                        std::uint32_t colours = 0) {
    Bytes out;
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, bits);
    PutU32(out, 0);  // compression
    PutU32(out, 0);  // image size
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, colours);
    PutU32(out, 0);
    return out;
}

// A copy that owns exactly the first `size` bytes, so that the sanitizer sees
// any read past them.
inline Bytes Prefix(std::span<const std::uint8_t> bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}
