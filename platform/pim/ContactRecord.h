// ContactRecord: the text properties of one contact, as the store keeps them.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace vnr::pim {

// The numeric value of a property is its index in ContactRecord::values and in the column table of
// ContactStore.cpp, so a new property goes at the same position in both.
enum class ContactProperty {
    Title,
    FirstName,
    MiddleName,
    LastName,
    Suffix,
    JobTitle,
    Department,
    CompanyName,
    BusinessTelephoneNumber,
    BusinessFaxNumber,
    MobileTelephoneNumber,
    PagerNumber,
    BusinessAddressStreet,
    BusinessAddressCity,
    BusinessAddressState,
    BusinessAddressPostalCode,
    BusinessAddressCountry,
    Email1Address,
    WebPage,
    Categories,
    Body,
};
// Counts from Body, which therefore has to stay last: Body is 20, so the count is 21.
inline constexpr std::size_t kContactPropertyCount = static_cast<std::size_t>(ContactProperty::Body) + 1;

// A property that was never set is an empty string; there is no separate "absent" state.
struct ContactRecord {
    std::array<std::u16string, kContactPropertyCount> values;

    std::u16string& operator[](ContactProperty property) {
        return values[static_cast<std::size_t>(property)];
    }
    const std::u16string& operator[](ContactProperty property) const {
        return values[static_cast<std::size_t>(property)];
    }
    bool operator==(const ContactRecord&) const = default;
};

}  // namespace vnr::pim
