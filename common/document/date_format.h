// Dates written in a simple custom format, user formats turned into sub-field masks, the kind of
// date each text-field type holds, and whether a document date keeps the rule of its kind
// against today's date (an expiry date with its grace months, a past date, a not-future date).
#pragma once

#include <ctime>
#include <string>

#include "common/container/vendor_enums.h"

namespace common {

enum eFieldsDateSorted : int {
    eFieldsDateSorted_NotDate = 0,
    eFieldsDateSorted_Date = 1,
    eFieldsDateSorted_Expiry = 2,
    eFieldsDateSorted_Past = 3,
    eFieldsDateSorted_NotFuture = 4
};

namespace dateutils {

// Writes the date by a format of D/M/Y runs and separators ("DD.MM.YYYY", "dd MMM yyyy", "YYMMDD").
// A run of an unsupported length fails in strict mode (one Error line, out unchanged) and is left
// out otherwise.
bool applyCustomDateFormat(tm const& date, std::string const& format, std::string& out, bool strict);
// dd.MM.yyyy -> {DAY}.{MONTH_DD}.{YEAR}; the rewritten text stays in `format` and is returned.
std::string convertMask(std::string& format);
std::string getDefaultDateFormat();
common::eFieldsDateSorted getFieldsDateSorted(eVisualFieldType type);
// 1 an expiry date that passes, 0 a past or not-future date that passes, 12 a date that breaks
// its kind's rule, 11 an impossible date (or one beyond 9999) or a kind without a rule.
int isDateValid(tm date, int graceMonths, common::eFieldsDateSorted kind);

}  // namespace dateutils
}  // namespace common
