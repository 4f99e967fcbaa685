// Feeds arbitrary text to the bank-card parser, as the text the recognition library read on a
// card's face (lines joined by "^"), then composes the result and names the payment system of the
// number found. Each byte is one character, and 0xFF followed by two bytes one wide character, so
// that digits, separators and letters are easy to reach and wide characters still come up. Any
// crash or sanitizer report is a finding.
#include <cstdint>
#include <map>
#include <string>

#include "common/document/bank_card_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    std::wstring text;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text.push_back(static_cast<wchar_t>(data[i + 1] | data[i + 2] << 8));
            i += 2;
        } else {
            text.push_back(static_cast<wchar_t>(data[i]));
        }
    }
    std::map<eVisualFieldType, std::wstring> fields;
    common::bankcardmonoside::parseCardData(text, fields);
    std::wstring composed;
    common::bankcardmonoside::composeFullResult(fields, composed);
    const auto number = fields.find(common::bankcardmonoside::kCardNumber);
    if (number != fields.end()) {
        common::bankcardmonoside::getPaymentSystem(number->second);
    }
    return 0;
}
