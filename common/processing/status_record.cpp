// The combining rule of check results and the field-by-field comparison of the status records.
#include "common/processing/status_record.h"

#include <tuple>

namespace {

// std::tie builds a tuple of references, not copies, so the result must not outlive the record it
// was made from. The operators below use it within one expression.
auto fields(TDetailsOptical const& d) {
    return std::tie(d.overallStatus, d.mrz, d.text, d.docType, d.security, d.imageQA, d.expiry, d.pagesCount,
                    d.vds);
}

auto fields(TDetailsRFID const& d) {
    return std::tie(d.overallStatus, d.PA, d.AA, d.CA, d.TA, d.BAC, d.PACE);
}

}  // namespace

bool operator==(TDetailsOptical const& left, TDetailsOptical const& right) {
    return fields(left) == fields(right);
}

bool operator!=(TDetailsOptical const& left, TDetailsOptical const& right) {
    return !(left == right);
}

bool operator==(TDetailsRFID const& left, TDetailsRFID const& right) {
    return fields(left) == fields(right);
}

bool operator!=(TDetailsRFID const& left, TDetailsRFID const& right) {
    return !(left == right);
}

// The nested detail records are compared through the operators above, so one differing chip field
// such as PA makes two otherwise equal statuses unequal.
bool operator==(TStatus const& left, TStatus const& right) {
    return left.overallStatus == right.overallStatus && left.detailsOptical == right.detailsOptical &&
           left.optical == right.optical && left.detailsRFID == right.detailsRFID &&
           left.rfid == right.rfid && left.portrait == right.portrait && left.stopList == right.stopList;
}

bool operator!=(TStatus const& left, TStatus const& right) {
    return !(left == right);
}

namespace status {

// The order of the entries does not matter: {checkPassed, checkNotDone, checkFailed} gives
// checkFailed, and {checkNotDone, checkPassed} gives checkPassed.
eCheckResult obtainResultingStatus(std::vector<eCheckResult> const& results) {
    bool passed = false;
    for (const eCheckResult result : results) {
        if (result == checkFailed) {
            return checkFailed;
        }
        // A pass is remembered rather than returned, because a later entry may still be a failure.
        passed = passed || result == checkPassed;
    }
    return passed ? checkPassed : checkNotDone;
}

}  // namespace status
