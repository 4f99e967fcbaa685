// Judgements of the optical side of a processed document, each a check result computed from the
// result records of one list: the machine-readable zone and its print quality, the text
// cross-checks, the document type, the expiry date, the input image quality, the authenticity
// checks and the visible digital seals, and the gatherer that fills the optical details with them.
// None of them changes its inputs; only the gatherer keeps the details it fills.
#pragma once

#include <functional>
#include <vector>

#include "common/container/records_authenticity.h"
#include "common/container/records_mrz.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"
#include "common/processing/status_record.h"
#include "common/type/optional.h"

namespace common::container {
class RclHolder;
}
class ProcessParamsHolder;

namespace status {

using ContainerPredicate = std::function<eCheckResult(TResultContainer const&)>;

// The combined predicate results of the records of `type` (2 when there is none). With a gate, a
// record counts only when a record of the gate type with a payload lies on its page; a failure
// (0) is kept whether it counts or not, so the gate never hides one.
eCheckResult checkContainers(common::container::RclHolder const& holder, eZAVO_ResultType type,
                             common::type::optional<eZAVO_ResultType> gate,
                             ContainerPredicate const& predicate);
eCheckResult checkContainers(common::container::RclHolder const& holder, eZAVO_ResultType type,
                             ContainerPredicate const& predicate);

// MRZ validity of the MRZ text results, or the print quality of their page where it was tested.
eCheckResult obtainStatusMRZ(common::container::RclHolder const& holder);
// The MRZ print-quality results (type 7) of one page; a result without payload passes.
eCheckResult checkMrzQualityForPage(common::container::RclHolder const& holder, int page);
// Check digits or filling 0: 0; both 2: 2; otherwise 1.
eCheckResult checkMrzQualFields(TDocMRZTestQuality const& quality);
// Validity 0: 2, 1: 1, any other: 0.
eCheckResult checkMrzField(TDocVisualExtendedField const& field);
// Whether a field holds the MRZ lines (whole type word 51).
bool hasMrzStrings(TDocVisualExtendedInfo const& info);

// Verified-field matrix: entries 0-3 (sources: 1 passed, 2 failed) and 4-9 (comparisons: 3
// matched, 4 differed). Any failure gives 0, else any pass 1, else 2.
eCheckResult checkMatrix(TVerifiedFieldMap const& field);
eCheckResult checkVerificationElements(TVerifiedFieldMap const& field);
eCheckResult checkComparisonElements(TVerifiedFieldMap const& field);
// The expiry result of a verified-field list: its expiry field (3), lowered by field 339.
eCheckResult checkLexExpiryField(TListVerifiedFields const& fields);
// checkMatrix of every field map in order; when the list's expiry passed, the expiry-kind fields
// are left out, so a failing duplicate of a passed expiry date fails nothing.
std::vector<eCheckResult> createStatusesVector(TListVerifiedFields const& fields);
// The text cross-checks of the verified-field lists.
eCheckResult obtainStatusText(common::container::RclHolder const& holder);

// Whether the document type was recognised and is acceptable; 2 unless the request asks for it.
eCheckResult obtainStatusDocType(common::container::RclHolder const& holder,
                                 ProcessParamsHolder const& params);

// The overall result of the input image quality checks.
eCheckResult obtainStatusImageQA(common::container::RclHolder const& holder);
// The verified-field lists' expiry, or where they do not judge it, the MRZ's expiry field.
eCheckResult obtainStatusExpiry(common::container::RclHolder const& holder);

// The Result of every check, in list order. A negative count throws std::length_error.
std::vector<eCheckResult> createStatusesVector(TAuthenticityCheckList const& list);
// The combined checks of an authenticity list; on an authenticity result (type 20) an undecided
// liveness check makes a pass undecided.
eCheckResult checkAuthenticity(TResultContainer const& container);
// checkAuthenticity over the records of type 20, 34 or 39 (2 for any other type), gated by the
// chosen document candidate (type 9) on request.
eCheckResult checkAuthenticityContainers(common::container::RclHolder const& holder, eZAVO_ResultType type,
                                         bool gateByCandidate);

// The seals' signature checks from the chip data, else the seal result of an earlier status
// record; 2 unless the request asks for seal checks.
eCheckResult obtainStatusVds(common::container::RclHolder const& holder, ProcessParamsHolder const& params);

// The number of distinct pages other than 255.
int obtainPagesCount(common::container::RclHolder const& holder);

// The optical details of one result list; its only state is the details it fills.
class OpticalStatusGenerator {
public:
    // Every check 2, pagesCount 0.
    OpticalStatusGenerator();

    // Runs every check in a fixed order, then the overall result. An exception of a check leaves
    // the details partly filled and goes on to the caller.
    TDetailsOptical const& generateStatus(common::container::RclHolder const& holder,
                                          ProcessParamsHolder const& params);
    // Combines the checks (image quality only when the request is strict or respects it).
    void obtainStatusOverall(ProcessParamsHolder const& params);

private:
    TDetailsOptical details_;
};

}  // namespace status
