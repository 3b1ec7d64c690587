// ItemCollator: the order in which sorted lists show names, as the device
// sorts them: by the user's locale, without regard to case. The sorted combo
// box and vnr-card list both keep it.
//
// Each item's sort key is computed once, when it is added; keys compare as
// bytes, so keeping a sorted list costs no collation work per comparison.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace vnr {

class ItemCollator {
public:
    // locale as ICU names it ("en_US", "sv"); empty for the root order.
    explicit ItemCollator(const std::string& locale);
    ItemCollator(const ItemCollator&) = delete;
    ItemCollator& operator=(const ItemCollator&) = delete;
    ~ItemCollator();

    // The order of the user's locale, chosen from the environment once per process.
    static const ItemCollator& ForUser();

    // Keys whose byte order is the collation order; equal for texts that
    // differ only in case (or in how an accent is encoded).
    std::string SortKey(std::u16string_view text) const;

    // The texts in the order a sorted list shows them: by their keys, each
    // after the equal ones that came before it (as a sorted combo box puts
    // an item after the equal ones it holds).
    std::vector<std::size_t> ListedOrder(const std::vector<std::u16string_view>& texts) const;

private:
    struct Close {
        void operator()(UCollator* collator) const;
    };
    std::unique_ptr<UCollator, Close> m_collator;
};

// The locale whose order the user asks for: the first of LC_ALL, LC_COLLATE
// and LANG that is set and not empty, without its codeset and modifier
// ("en_US.UTF-8" gives "en_US"); "C", "POSIX" and none give "" (the root
// order). lookup reads one variable, null when it is not set.
std::string CollationLocale(const std::function<const char*(const char* name)>& lookup);

}  // namespace vnr
