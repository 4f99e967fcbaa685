// Bank-card data picked out of the text recognised on a card's face, without a layout template:
// card number, valid-thru date, holder's name and three-digit code, keyed by text-field type. The
// values are card data: nothing here logs them, and callers must not either.
#pragma once

#include <map>
#include <string>

#include "common/container/vendor_enums.h"

namespace common::bankcardmonoside {

// Text-field types of the values found.
inline constexpr eVisualFieldType kHolderName = static_cast<eVisualFieldType>(25);
inline constexpr eVisualFieldType kCardNumber = static_cast<eVisualFieldType>(493);
inline constexpr eVisualFieldType kValidThru = static_cast<eVisualFieldType>(494);
inline constexpr eVisualFieldType kCardCode = static_cast<eVisualFieldType>(595);

// Scans the lines of `text` (joined by "^") and adds what it finds to `fields`: the first card
// number ("dddd dddd dddd dddd", or "dddd dddddd ddddd" for 15 digits), the first valid-thru date
// ("MM/YY"; a four-digit year "MM/20YY" is read as "MM/YY") and the first three-digit code; the
// name may be replaced by a better candidate of a later line. Always returns 0.
int parseCardData(const std::wstring& text, std::map<eVisualFieldType, std::wstring>& fields);

// The values in ascending key order joined by "^"; empty for an empty map.
void composeFullResult(const std::map<eVisualFieldType, std::wstring>& fields, std::wstring& out);

// The payment system named by the number's prefix ("VISA", "Master Card", ...), or an empty
// text for an unknown prefix.
std::wstring getPaymentSystem(const std::wstring& number);

}  // namespace common::bankcardmonoside
