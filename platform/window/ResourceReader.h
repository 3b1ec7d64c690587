// ResourceReader: a bounds-checked cursor over the little-endian bytes of a
// resource. Every read either succeeds inside the span or fails with a reason;
// after the first failure all further reads fail too, so a parser can read a
// whole structure and check once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/window/Resources.h"

namespace vnr::res {

class ResourceReader {
public:
    ResourceReader(std::span<const std::uint8_t> bytes, std::string what)
        : m_bytes(bytes), m_what(std::move(what)) {}

    // Attributes
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    std::size_t Offset() const { return m_offset; }
    std::size_t Remaining() const { return m_bytes.size() - m_offset; }
    bool AtEnd() const { return m_offset == m_bytes.size(); }

    // Operations
    bool U8(std::uint8_t& out, const char* field);
    bool U16(std::uint16_t& out, const char* field);
    bool I16(std::int16_t& out, const char* field);
    bool U32(std::uint32_t& out, const char* field);
    bool I32(std::int32_t& out, const char* field);
    bool Bytes(std::size_t count, std::span<const std::uint8_t>& out, const char* field);
    bool Skip(std::size_t count, const char* field);
    // Moves to the next multiple of `alignment` from the start of the span.
    bool Align(std::size_t alignment, const char* field);
    // A null-terminated UTF-16 string.
    bool String(std::u16string& out, const char* field);
    // 0x0000 (none), 0xFFFF and an ordinal, or a null-terminated UTF-16 string.
    bool NameOrOrdinal(Id& out, const char* field);
    // Refuses the rest of the resource with a reason of the caller's.
    bool Fail(const std::string& reason);

private:
    bool Need(std::size_t count, const char* field);

    std::span<const std::uint8_t> m_bytes;
    std::string m_what;
    std::size_t m_offset = 0;
    std::string m_error;
};

}  // namespace vnr::res
