#include "platform/pim/OutboxFileName.h"

#include "platform/base/Utf.h"

namespace vnr::pim {

namespace {

bool IsUnsafe(char16_t unit) {
    return unit == u'/' || unit == u'\\' || unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string OutboxFileStem(std::u16string_view formattedName) {
    std::u16string safe(formattedName);
    for (char16_t& unit : safe) {
        if (IsUnsafe(unit)) {
            unit = u'_';
        }
    }
    std::string stem = Utf16ToUtf8(safe);
    const std::size_t first = stem.find_first_not_of(". ");
    stem.erase(0, first == std::string::npos ? stem.size() : first);
    if (stem.size() > kOutboxStemBytes) {
        std::size_t cut = kOutboxStemBytes;
        while (cut > 0 && IsContinuationByte(stem[cut])) {
            --cut;
        }
        stem.resize(cut);
    }
    const std::size_t last = stem.find_last_not_of(' ');
    stem.resize(last == std::string::npos ? 0 : last + 1);
    return stem.empty() ? std::string("contact") : stem;
}

std::string OutboxFileName(std::string_view stem, unsigned attempt) {
    std::string name(stem);
    if (attempt >= 2) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".vcf";
    return name;
}

}  // namespace vnr::pim
