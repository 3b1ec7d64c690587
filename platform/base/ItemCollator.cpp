#include "platform/base/ItemCollator.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/base/Utf.h"

namespace vnr {

void ItemCollator::Close::operator()(UCollator* collator) const {
    ucol_close(collator);
}

ItemCollator::ItemCollator(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        // ICU falls back by itself for a locale it does not know; this is
        // for data it cannot load at all, where the root order is all there is.
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    m_collator.reset(U_SUCCESS(status) ? collator : nullptr);
    if (m_collator) {
        // Accents count, case does not; a precomposed letter and the same
        // letter with a combining mark sort as one.
        status = U_ZERO_ERROR;
        ucol_setStrength(m_collator.get(), UCOL_SECONDARY);
        ucol_setAttribute(m_collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    }
}

ItemCollator::~ItemCollator() = default;

const ItemCollator& ItemCollator::ForUser() {
    static const ItemCollator collator(CollationLocale([](const char* name) { return std::getenv(name); }));
    return collator;
}

std::string ItemCollator::SortKey(std::u16string_view text) const {
    if (!m_collator) {
        // Without collation data: the order of the folded code units, still without regard to case.
        std::string key;
        key.reserve(text.size() * 2);
        for (char16_t unit : text) {
            const char16_t folded = FoldCase(unit);
            key += static_cast<char>(folded >> 8);
            key += static_cast<char>(folded & 0xFF);
        }
        return key;
    }
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string key(64, '\0');
    int32_t needed = ucol_getSortKey(m_collator.get(), units, length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(m_collator.get(), units, length, reinterpret_cast<uint8_t*>(key.data()),
                                 static_cast<int32_t>(key.size()));
    }
    // The key ends with a zero byte, which every key has alike.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);
    return key;
}

std::vector<std::size_t> ItemCollator::ListedOrder(const std::vector<std::u16string_view>& texts) const {
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        keyed.emplace_back(SortKey(texts[i]), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [key, index] : keyed) {
        order.push_back(index);
    }
    return order;
}

std::string CollationLocale(const std::function<const char*(const char* name)>& lookup) {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = lookup(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string locale(value);
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale == "C" || locale == "POSIX") {
            return {};
        }
        return locale;
    }
    return {};
}

}  // namespace vnr
