/*
 * Reads little-endian fields from a byte span by moving one offset forward. Each read asks Need
 * for its bytes before touching them, and the wider readers are built on the narrower ones, so the
 * bounds check sits in one place. The first failure is stored as text, and that stored text is
 * itself the failed state that Need tests. A read that fails leaves its output argument as it was.
 */
#include "platform/window/ResourceReader.h"

namespace vnr::res {

// Keeps only the first reason, since later failures merely follow from it. The prefix makes the
// stored text non-empty even for an empty reason, so Ok() turns false. Returning false lets
// callers write return Fail(...).
bool ResourceReader::Fail(const std::string& reason) {
    if (m_error.empty()) {
        m_error = m_what + ": " + reason;
    }
    return false;
}

bool ResourceReader::Need(std::size_t count, const char* field) {
    if (!Ok()) {
        return false;
    }
    // Compared with what is left rather than by adding to the offset, so a huge count cannot wrap
    // around and pass.
    if (count > Remaining()) {
        return Fail("truncated at byte " + std::to_string(m_offset) + " reading " + field + " (" +
                    std::to_string(count) + " bytes needed, " + std::to_string(Remaining()) + " left)");
    }
    return true;
}

bool ResourceReader::U8(std::uint8_t& out, const char* field) {
    if (!Need(1, field)) {
        return false;
    }
    out = m_bytes[m_offset];
    m_offset += 1;
    return true;
}

bool ResourceReader::U16(std::uint16_t& out, const char* field) {
    if (!Need(2, field)) {
        return false;
    }
    // The low byte comes first: 34 12 reads as 0x1234.
    out = static_cast<std::uint16_t>(m_bytes[m_offset] | (m_bytes[m_offset + 1] << 8));
    m_offset += 2;
    return true;
}

bool ResourceReader::I16(std::int16_t& out, const char* field) {
    std::uint16_t value = 0;
    if (!U16(value, field)) {
        return false;
    }
    out = static_cast<std::int16_t>(value);
    return true;
}

bool ResourceReader::U32(std::uint32_t& out, const char* field) {
    if (!Need(4, field)) {
        return false;
    }
    // Each byte is widened to unsigned before shifting; as a promoted int, a top byte of 0x80 or
    // more would shift into the sign bit.
    out = static_cast<std::uint32_t>(m_bytes[m_offset]) |
          (static_cast<std::uint32_t>(m_bytes[m_offset + 1]) << 8) |
          (static_cast<std::uint32_t>(m_bytes[m_offset + 2]) << 16) |
          (static_cast<std::uint32_t>(m_bytes[m_offset + 3]) << 24);
    m_offset += 4;
    return true;
}

bool ResourceReader::I32(std::int32_t& out, const char* field) {
    std::uint32_t value = 0;
    if (!U32(value, field)) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

bool ResourceReader::Bytes(std::size_t count, std::span<const std::uint8_t>& out, const char* field) {
    if (!Need(count, field)) {
        return false;
    }
    // A view, not a copy: it is valid only as long as the bytes the reader was given.
    out = m_bytes.subspan(m_offset, count);
    m_offset += count;
    return true;
}

bool ResourceReader::Skip(std::size_t count, const char* field) {
    if (!Need(count, field)) {
        return false;
    }
    m_offset += count;
    return true;
}

bool ResourceReader::Align(std::size_t alignment, const char* field) {
    // At offset 30 with alignment 4 the remainder is 2, so 2 bytes are skipped. The alignment must
    // not be 0.
    const std::size_t misalignment = m_offset % alignment;
    return misalignment == 0 || Skip(alignment - misalignment, field);
}

bool ResourceReader::String(std::u16string& out, const char* field) {
    std::u16string text;
    for (;;) {
        std::uint16_t unit = 0;
        if (!U16(unit, field)) {
            return false;
        }
        if (unit == 0) {
            break;
        }
        text.push_back(static_cast<char16_t>(unit));
    }
    out = std::move(text);
    return true;
}

bool ResourceReader::NameOrOrdinal(Id& out, const char* field) {
    const std::size_t start = m_offset;
    std::uint16_t first = 0;
    if (!U16(first, field)) {
        return false;
    }
    if (first == 0) {
        out = Id{};
        return true;
    }
    if (first == 0xFFFF) {
        std::uint16_t ordinal = 0;
        if (!U16(ordinal, field)) {
            return false;
        }
        out = Id{ordinal, {}};
        return true;
    }
    // The unit just read is the string's first character, so step back and let String read it
    // again.
    m_offset = start;
    Id named;
    if (!String(named.text, field)) {
        return false;
    }
    out = std::move(named);
    return true;
}

}  // namespace vnr::res
