// The name of a contact's file in the infrared outbox.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vnr::pim {

inline constexpr std::size_t kOutboxStemBytes = 64;

// A file stem (UTF-8, at most kOutboxStemBytes bytes, cut between characters)
// made from a contact's formatted name: format characters (bidirectional
// controls, zero-width characters, the byte order mark) are dropped,
// separators and control characters become '_', leading dots and blanks and
// trailing blanks go, so that the name stays a plain, visible file inside the
// outbox that looks like what it is. "contact" when nothing is left.
std::string OutboxFileStem(std::u16string_view formattedName);

// "<stem>.vcf" for the first try, "<stem>-<n>.vcf" for try n >= 2.
std::string OutboxFileName(std::string_view stem, unsigned attempt);

}  // namespace vnr::pim
