// The optical judgements over result records. Counts and arrays of vendor records go through
// walkCount, so a record whose count claims entries without an array reads as empty.
#include "common/processing/status/optical_status.h"

#include <algorithm>
#include <stdexcept>

#include "common/container/copy_conventions.h"
#include "common/container/fields/field_lookups.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_checks.h"
#include "common/container/records_device.h"
#include "common/processing/process_modes.h"
#include "common/processing/process_params.h"
#include "common/document/date_format.h"
#include "common/processing/rfid_final_status.h"
#include "rclhelp/chip/rfid_data.h"
#include "rclhelp/chip/vds.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"
#include "rclhelp/docdesc/document_description.h"
#include "rclhelp/document/document_format.h"
#include "rclhelp/payload_access.h"

namespace status {

namespace {

using common::container::RclHolder;
using common::container::walkCount;

// Field types are compared as whole 32-bit words by firstField and lastField. The two expiry types
// are cast to eVisualFieldType where the verified-field lists are searched.
constexpr uint32_t kMrzLinesField = 51;
constexpr uint32_t kExpiryField = 3;
constexpr uint32_t kExpiryDurationField = 339;
// Compared for equality with the whole Type of an authenticity check, not tested as a bit. The two
// mode constants below, in contrast, are bits masked out of params.mode.
constexpr int32_t kLivenessCheck = 0x200000;
constexpr uint32_t kModeSealChecks = 0x80000;
constexpr uint32_t kModeDocumentType = 0x20;
// The last page index obtainStatusDocType examines: a page with index 100 is still judged, one
// with 101 is skipped.
constexpr int kLastDocumentPage = 100;
// Document types accepted without further checks.
constexpr uint32_t kAcceptedDocumentIds[] = {0x4532CCE6u, 0x9F53E5CAu, 0xDD9FEB4Au};

// The cast is unchecked, so the caller must name the Record that belongs to the container's result
// type. A container without a buffer yields null, which each caller tests before reading.
template <class Record>
Record const* payload(TResultContainer const& container) {
    return static_cast<Record const*>(container.buffer);
}

eCheckResult combine(std::vector<eCheckResult> const& results) {
    return obtainResultingStatus(results);
}

// Returns the first match in array order, or null when the type is absent or walkCount gives zero
// entries. The pointer leads into the info's own array and lives no longer than that.
TDocVisualExtendedField const* firstField(TDocVisualExtendedInfo const& info, uint32_t type) {
    size_t const count = walkCount(info.nFields, info.pArrayFields);
    for (size_t i = 0; i < count; ++i) {
        if (static_cast<uint32_t>(info.pArrayFields[i].FieldType) == type) {
            return &info.pArrayFields[i];
        }
    }
    return nullptr;
}

// Walks the whole array without stopping, so with several fields of one type the last wins.
// mrzExpiry relies on this: with expiry fields at positions 2 and 7, the one at 7 is judged.
TDocVisualExtendedField const* lastField(TDocVisualExtendedInfo const& info, uint32_t type) {
    TDocVisualExtendedField const* found = nullptr;
    size_t const count = walkCount(info.nFields, info.pArrayFields);
    for (size_t i = 0; i < count; ++i) {
        if (static_cast<uint32_t>(info.pArrayFields[i].FieldType) == type) {
            found = &info.pArrayFields[i];
        }
    }
    return found;
}

// Verification entries (0-3): 2 failed, 1 passed. Comparison entries (4-9): 4 differed, 3 matched.
struct MatrixCounts {
    bool failed = false;
    bool passed = false;
};

// Both flags can end up true, since each entry is looked at and a flag once set stays set. Values
// other than 1 and 2 set neither, so four such entries leave the field unjudged.
MatrixCounts verification(TVerifiedFieldMap const& field) {
    MatrixCounts counts;
    for (int i = 0; i < 4; ++i) {
        counts.failed = counts.failed || field.Matrix[i] == 2;
        counts.passed = counts.passed || field.Matrix[i] == 1;
    }
    return counts;
}

// Same scheme for entries 4 to 9, but with the comparison codes 3 and 4. The ranges must not be
// mixed, because a 1 or 2 here, or a 3 or 4 in the first four entries, is ignored.
MatrixCounts comparison(TVerifiedFieldMap const& field) {
    MatrixCounts counts;
    for (int i = 4; i < 10; ++i) {
        counts.failed = counts.failed || field.Matrix[i] == 4;
        counts.passed = counts.passed || field.Matrix[i] == 3;
    }
    return counts;
}

// Failure is tested first, so one failing entry outweighs any number of passing ones. Only when
// neither flag is set is the result checkNotDone.
eCheckResult judge(MatrixCounts const& counts) {
    return counts.failed ? checkFailed : counts.passed ? checkPassed : checkNotDone;
}

// A record without payload passes here, while lexExpiry and mrzExpiry answer checkNotDone in that
// case. obtainStatusMRZ gets here through checkMrzQualityForPage for pages that have a quality
// record.
eCheckResult mrzQuality(TResultContainer const& container) {
    auto const* quality = payload<TDocMRZTestQuality>(container);
    return quality == nullptr ? checkPassed : checkMrzQualFields(*quality);
}

eCheckResult lexExpiry(TResultContainer const& container) {
    auto const* fields = payload<TListVerifiedFields>(container);
    return fields == nullptr ? checkNotDone : checkLexExpiryField(*fields);
}

eCheckResult mrzExpiry(TResultContainer const& container) {
    auto const* info = payload<TDocVisualExtendedInfo>(container);
    TDocVisualExtendedField const* field = info != nullptr ? lastField(*info, kExpiryField) : nullptr;
    return field == nullptr ? checkNotDone : checkMrzField(*field);
}

}  // namespace

// Shared loop behind most of the judgements: it finds the records of one type, asks the predicate
// about each one and combines the results that were kept. The predicate must cope with a null
// buffer, since only null container pointers are filtered out here.
eCheckResult checkContainers(RclHolder const& holder, eZAVO_ResultType type,
                             common::type::optional<eZAVO_ResultType> gate,
                             ContainerPredicate const& predicate) {
    std::vector<TResultContainer*> const containers = rclhelp::findContainer(holder, type);
    if (containers.empty()) {
        return checkNotDone;
    }
    std::vector<eCheckResult> kept;
    for (TResultContainer const* container : containers) {
        if (container == nullptr) {
            continue;
        }
        bool counts = true;
        // The gate is looked up on the page of the record being judged, so a gate record on page 0
        // does not open the gate for a record on page 1. A gate record without a buffer does not
        // open it either.
        if (gate.has_value()) {
            std::vector<TResultContainer*> const gates =
                holder.getRcList(*gate, static_cast<int>(container->page_idx));
            counts = std::any_of(gates.begin(), gates.end(), [](TResultContainer const* g) {
                return g != nullptr && g->buffer != nullptr;
            });
        }
        // The predicate runs even when the gate is closed, because its result decides whether the
        // record is kept. With a closed gate a 1 or 2 is dropped but a 0 still goes into the
        // combination, so moving this call behind the gate test would lose failures.
        eCheckResult const result = predicate(*container);
        if (counts || result == checkFailed) {
            kept.push_back(result);
        }
    }
    return combine(kept);
}

eCheckResult checkContainers(RclHolder const& holder, eZAVO_ResultType type,
                             ContainerPredicate const& predicate) {
    // The empty optional leaves the gate test out, so the result of each non-null record is kept.
    return checkContainers(holder, type, common::type::optional<eZAVO_ResultType>(), predicate);
}

eCheckResult obtainStatusMRZ(RclHolder const& holder) {
    return checkContainers(
        holder, ZAVO_ResultType_MRZ_OCR_Extended, [&holder](TResultContainer const& container) {
            auto const* info = payload<TDocVisualExtendedInfo>(container);
            // Without a field of type 51 the record has no MRZ lines to judge and stays undecided,
            // even if its page has a print-quality record.
            TDocVisualExtendedField const* lines =
                info != nullptr ? firstField(*info, kMrzLinesField) : nullptr;
            if (lines == nullptr) {
                return checkNotDone;
            }
            int const page = static_cast<int>(container.page_idx);
            // Where the page was tested for print quality, that result replaces the Validity of
            // the lines altogether. A lines field with Validity 1 therefore still fails if
            // CHECK_SUMS is 0 on that page.
            if (!rclhelp::findContainer(holder, ZAVO_ResultType_MRZ_TestQuality, page).empty()) {
                return checkMrzQualityForPage(holder, page);
            }
            // Only Validity 1 passes here. A 0 counts as a failure, whereas checkMrzField reads 0
            // as not done, so the two are not interchangeable.
            return lines->Validity == 1 ? checkPassed : checkFailed;
        });
}

eCheckResult checkMrzQualityForPage(RclHolder const& holder, int page) {
    // checkContainers has no page parameter, so a temporary holder with only this page's quality
    // records narrows it to one page.
    RclHolder pageQuality;
    pageQuality.addNoCopy(rclhelp::findContainer(holder, ZAVO_ResultType_MRZ_TestQuality, page));
    return checkContainers(pageQuality, ZAVO_ResultType_MRZ_TestQuality, mrzQuality);
}

eCheckResult checkMrzQualFields(TDocMRZTestQuality const& quality) {
    // The order of the tests matters: a 0 in either value fails before the 2s are looked at. For
    // example 0 and 2 give checkFailed, 2 and 2 give checkNotDone, and 1 and 2 give checkPassed.
    if (quality.CHECK_SUMS == 0 || quality.TEXTUAL_FILLING == 0) {
        return checkFailed;
    }
    if (quality.CHECK_SUMS == 2 && quality.TEXTUAL_FILLING == 2) {
        return checkNotDone;
    }
    return checkPassed;
}

eCheckResult checkMrzField(TDocVisualExtendedField const& field) {
    switch (field.Validity) {
        case 0:
            return checkNotDone;
        case 1:
            return checkPassed;
        default:
            return checkFailed;
    }
}

bool hasMrzStrings(TDocVisualExtendedInfo const& info) {
    return firstField(info, kMrzLinesField) != nullptr;
}

eCheckResult checkMatrix(TVerifiedFieldMap const& field) {
    MatrixCounts const single = verification(field);
    MatrixCounts const pairs = comparison(field);
    // The flags of both halves are merged before judging, so a failure in one half outweighs a
    // pass in the other. Matrix[0] = 1 with Matrix[5] = 4 sets both flags and gives checkFailed.
    return judge({single.failed || pairs.failed, single.passed || pairs.passed});
}

eCheckResult checkVerificationElements(TVerifiedFieldMap const& field) {
    return judge(verification(field));
}

eCheckResult checkComparisonElements(TVerifiedFieldMap const& field) {
    return judge(comparison(field));
}

eCheckResult checkLexExpiryField(TListVerifiedFields const& fields) {
    // Returns before the two searches, so a list without an array is undecided rather than failed.
    if (fields.pFieldMaps == nullptr) {
        return checkNotDone;
    }
    eCheckResult expiry = checkNotDone;
    if (TVerifiedFieldMap const* field =
            common::field::findField(&fields, static_cast<eVisualFieldType>(kExpiryField))) {
        eCheckResult const result = checkMatrix(*field);
        // A failed expiry field is final. Field 339 could not change it, as the minimum below
        // would stay 0.
        if (result == checkFailed) {
            return checkFailed;
        }
        expiry = result;
    }
    if (TVerifiedFieldMap const* field =
            common::field::findField(&fields, static_cast<eVisualFieldType>(kExpiryDurationField))) {
        // The minimum works because the results are ordered 0 failed, 1 passed, 2 not done. A pass
        // in field 339 turns an undecided 2 into 1, a failure turns a 1 into 0, and an undecided
        // 339 leaves a pass at 1. Renumbering the enumeration would break this.
        expiry = std::min(expiry, checkMatrix(*field));
    }
    return expiry;
}

std::vector<eCheckResult> createStatusesVector(TListVerifiedFields const& fields) {
    // The expiry has to be known before the loop, since it decides which fields are left out.
    eCheckResult const expiry = checkLexExpiryField(fields);
    std::vector<eCheckResult> results;
    size_t const count = walkCount(fields.Count, fields.pFieldMaps);
    results.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        TVerifiedFieldMap const& field = fields.pFieldMaps[i];
        // Fields of the expiry kind are left out only after a pass. When the expiry failed or is
        // undecided they stay in, so a failing expiry date still reaches the text result.
        if (expiry == checkPassed && common::dateutils::getFieldsDateSorted(static_cast<eVisualFieldType>(
                                         field.wFieldType)) == common::eFieldsDateSorted_Expiry) {
            continue;
        }
        results.push_back(checkMatrix(field));
    }
    return results;
}

eCheckResult obtainStatusText(RclHolder const& holder) {
    return checkContainers(holder, ZAVO_ResultType_OCRLexicalAnalyze, [](TResultContainer const& container) {
        auto const* fields = payload<TListVerifiedFields>(container);
        return fields == nullptr ? checkNotDone : combine(createStatusesVector(*fields));
    });
}

eCheckResult obtainStatusDocType(RclHolder const& holder, ProcessParamsHolder const& params) {
    // The tests below run from the broadest to the most detailed, and the first one that decides
    // ends the function. Swapping them changes results: a deprecated candidate fails even when the
    // document id is in the accepted list.
    if ((params.mode & kModeDocumentType) == 0) {
        return checkNotDone;
    }
    for (TOneCandidate const* candidate : rclhelp::getDocsInfoRecogn(holder)) {
        if (candidate != nullptr && candidate->FDSIDList != nullptr && candidate->FDSIDList->isDeprecated) {
            return checkFailed;
        }
    }
    int const id = rclhelp::getDocId(holder);
    if (id == 0) {
        return checkFailed;
    }
    // The id is an int, while two of the accepted values exceed 0x7FFFFFFF and so appear as
    // negative ints. The cast to uint32_t makes both sides comparable.
    if (std::find(std::begin(kAcceptedDocumentIds), std::end(kAcceptedDocumentIds),
                  static_cast<uint32_t>(id)) != std::end(kAcceptedDocumentIds)) {
        return checkPassed;
    }
    // For this format the first page can settle the matter alone: if it has an id of its own and
    // that document has no child documents, the other pages need no check. Otherwise control falls
    // through to the checks per index and per page.
    if (rclhelp::docFormatFromRecognizeResult(holder) == 0) {
        RclHolder firstPage;
        firstPage.addNoCopy(holder.getRcListByPage(0));
        int const firstPageId = rclhelp::getDocId(firstPage);
        if (firstPageId != 0) {
            std::vector<int> children;
            rclhelp::docdesc::getChildDocList(firstPageId, children);
            if (children.empty()) {
                return checkPassed;
            }
        }
    }
    bool const pdf = params.options.getOption(processparams::eProcessMode::requestContainsPdf);
    if (!pdf) {
        for (auto const& part : rclhelp::splitByIndex(holder)) {
            // Candidate records are removed first, so that an index holding nothing else becomes
            // empty and is passed over. Without this step such a part would be judged as if it
            // held page results. The check is left out for requests that contain a PDF.
            part->remove(static_cast<int>(ZAVO_ResultType_Internal_CandidateInfo));
            if (!part->getRcList().empty() && rclhelp::getDocIds(*part).empty()) {
                return checkFailed;
            }
        }
    }
    for (auto const& page : rclhelp::splitByPage(holder)) {
        std::vector<TResultContainer*> const records = page->getRcList();
        // The front record stands for the whole group, as splitByPage puts records of one page
        // together. The emptiness test must come first because front() on an empty vector is
        // undefined.
        if (records.empty() || static_cast<int>(records.front()->page_idx) > kLastDocumentPage) {
            continue;
        }
        if (rclhelp::getDocIds(*page).empty()) {
            return checkFailed;
        }
        // With a PDF the first page that is not skipped decides: it fails above without an id and
        // passes here with one. Otherwise the loop goes on, and each page up to index 100 needs an
        // id.
        if (pdf) {
            return checkPassed;
        }
    }
    return checkPassed;
}

eCheckResult obtainStatusImageQA(RclHolder const& holder) {
    return checkContainers(holder, ZAVO_ResultType_InputImageQuality, [](TResultContainer const& container) {
        auto const* quality = payload<TImageQualityCheckList>(container);
        // The result stored in the record is taken over by a plain cast, so it has to use the same
        // codes as eCheckResult. The single checks in the list are not looked at.
        return quality == nullptr ? checkNotDone : static_cast<eCheckResult>(quality->result);
    });
}

eCheckResult obtainStatusExpiry(RclHolder const& holder) {
    eCheckResult const lexical = checkContainers(holder, ZAVO_ResultType_OCRLexicalAnalyze, lexExpiry);
    // Any decision of the verified fields is final, a failure as well as a pass. The MRZ date is
    // consulted only at checkNotDone, so it can never overrule them.
    if (lexical != checkNotDone) {
        return lexical;
    }
    return checkContainers(holder, ZAVO_ResultType_MRZ_OCR_Extended, mrzExpiry);
}

std::vector<eCheckResult> createStatusesVector(TAuthenticityCheckList const& list) {
    // Tested before walkCount and reserve, so a negative count ends in an exception instead of an
    // empty result. On the path from status::generateStatus the guarded step catches and logs it.
    if (list.Count < 0) {
        throw std::length_error("vector::reserve");
    }
    std::vector<eCheckResult> results;
    size_t const count = walkCount(list.Count, list.List);
    results.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Null entries are skipped, so the vector can be shorter than Count and its positions need
        // not match those of the list.
        if (TAuthenticityCheckResult const* check = list.List[i]) {
            results.push_back(static_cast<eCheckResult>(check->Result));
        }
    }
    return results;
}

eCheckResult checkAuthenticity(TResultContainer const& container) {
    auto const* list = payload<TAuthenticityCheckList>(container);
    if (list == nullptr) {
        return checkNotDone;
    }
    eCheckResult result = combine(createStatusesVector(*list));
    // Portrait and fingerprint comparisons share this function but have no liveness rule, hence
    // the type test. A failure is left alone, so an undecided liveness check cannot soften it.
    // Results 1, 1 and a liveness 2 give 2, while 0 and a liveness 2 stay 0.
    if (result != checkFailed && container.result_type == ZAVO_ResultType_Authenticity) {
        size_t const count = walkCount(list->Count, list->List);
        for (size_t i = 0; i < count; ++i) {
            TAuthenticityCheckResult const* check = list->List[i];
            if (check != nullptr && check->Type == kLivenessCheck && check->Result == checkNotDone) {
                result = checkNotDone;
            }
        }
    }
    return result;
}

eCheckResult checkAuthenticityContainers(RclHolder const& holder, eZAVO_ResultType type,
                                         bool gateByCandidate) {
    if (type != ZAVO_ResultType_Authenticity && type != ZAVO_ResultType_Portrait_Comparison &&
        type != ZAVO_ResultType_FingerPrint_Comparison) {
        return checkNotDone;
    }
    // Left empty unless requested, which makes checkContainers count the records of each page.
    // When set, a pass counts only on pages that have a chosen candidate.
    common::type::optional<eZAVO_ResultType> gate;
    if (gateByCandidate) {
        gate = ZAVO_ResultType_ChosenDocumentTypeCandidate;
    }
    return checkContainers(holder, type, gate, checkAuthenticity);
}

eCheckResult obtainStatusVds(RclHolder const& holder, ProcessParamsHolder const& params) {
    // Either the mode bit or the option is enough to ask for the seals. Without both, not even the
    // result of an earlier status record is returned.
    if ((params.mode & kModeSealChecks) == 0 &&
        !params.options.getOption(processparams::eProcessMode::checkVDS)) {
        return checkNotDone;
    }
    if (TDocBinaryInfo const* info = rclhelp::rfid::obtainBinaryInfo(holder)) {
        std::vector<unsigned int> const codes = rfid::finalstatus::getPaSensitiveCodes();
        std::vector<eCheckResult> results;
        // The two seal kinds are looked up independently, and when both are present both signature
        // results go into the combination.
        if (TRF_VDS const* seal = rclhelp::vds::findVds(*info)) {
            results.push_back(rfid::finalstatus::checkStatusPA(seal, codes));
        }
        if (TRF_VDS_NC const* seal = rclhelp::vds::findVdsNc(*info)) {
            results.push_back(rfid::finalstatus::checkStatusPA(seal, codes));
        }
        eCheckResult const result = combine(results);
        // Only a decided result ends the function here. Otherwise the earlier status record gets
        // its turn, just as when there is no chip data.
        if (result != checkNotDone) {
            return result;
        }
    }
    TResultContainerList const& list = holder;
    auto const* earlier =
        static_cast<TStatus const*>(rclhelp::getContainerContent(&list, ZAVO_ResultType_Status));
    return earlier == nullptr ? checkNotDone : static_cast<eCheckResult>(earlier->detailsOptical.vds);
}

int obtainPagesCount(RclHolder const& holder) {
    return static_cast<int>(rclhelp::getPages(holder).size());
}

// The initialiser works by position: the single 0 is pagesCount, the others are check results. A
// change to the member order of TDetailsOptical must be followed here and in the matching list in
// status::generateStatus.
OpticalStatusGenerator::OpticalStatusGenerator()
    : details_{checkNotDone, checkNotDone, checkNotDone, checkNotDone,
               checkNotDone, checkNotDone, checkNotDone, 0,
               checkNotDone} {}

// The returned reference points into this generator, so a caller that needs the details for longer
// must copy them.
TDetailsOptical const& OpticalStatusGenerator::generateStatus(RclHolder const& holder,
                                                              ProcessParamsHolder const& params) {
    details_.mrz = obtainStatusMRZ(holder);
    details_.text = obtainStatusText(holder);
    details_.docType = obtainStatusDocType(holder, params);
    // The same judgement as checkAuthenticityContainers with the candidate gate on: passes on
    // pages without a chosen candidate do not count, failures do.
    details_.security = checkContainers(holder, ZAVO_ResultType_Authenticity,
                                        ZAVO_ResultType_ChosenDocumentTypeCandidate, checkAuthenticity);
    details_.imageQA = obtainStatusImageQA(holder);
    details_.expiry = obtainStatusExpiry(holder);
    details_.vds = obtainStatusVds(holder, params);
    details_.pagesCount = obtainPagesCount(holder);
    // Must stay last, because it reads the fields assigned above and would otherwise combine their
    // initial or previous values.
    obtainStatusOverall(params);
    return details_;
}

void OpticalStatusGenerator::obtainStatusOverall(ProcessParamsHolder const& params) {
    std::vector<eCheckResult> checks{
        static_cast<eCheckResult>(details_.mrz),     static_cast<eCheckResult>(details_.text),
        static_cast<eCheckResult>(details_.docType), static_cast<eCheckResult>(details_.security),
        static_cast<eCheckResult>(details_.expiry),  static_cast<eCheckResult>(details_.vds)};
    // Without either option a failed image quality still shows in the details but cannot affect
    // the overall result. pagesCount is never part of the combination, as it is a number and not a
    // check result.
    if (params.options.getOption(processparams::eProcessMode::strictImageQuality) ||
        params.options.getOption(processparams::eProcessMode::respectImageQuality)) {
        checks.push_back(static_cast<eCheckResult>(details_.imageQA));
    }
    details_.overallStatus = combine(checks);
}

}  // namespace status
