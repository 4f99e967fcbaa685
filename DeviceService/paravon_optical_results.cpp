// The optical adapter's summaries of the last scan (pages, zone, text comparison, security,
// recognition, the overall verdict), the zone's lines, the verified fields and the result files
// of page images and graphic fields.
#include <string>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/quorvex_sdk_helper.h"
#include "common/container/fields/field_types.h"
#include "common/container/lights.h"
#include "common/container/records.h"

namespace {

// Condenses the library's result records into verdicts of true, false or unknown, and hands images
// to the file writer. The records stay in the library's memory, so the readers hold a LibraryCall
// while they walk them. The lexical analysis changes the results list in place and needs a sole
// call, so it has to run before a reader takes its own. Get_StatusOptical builds on ZoneVerdict
// and then adds the text comparison, the authenticity checks and the document type.
constexpr int64_t kLexicalAnalyze = 44;
constexpr int64_t kGetResultsList = 0x20000010;
// Pages from this number on are left out of the page count.
constexpr uint32_t kNoPage = 255;
constexpr int32_t kMrzLinesField = 51;

// One authenticity result takes part when its list has checks; it passes when none failed and at
// least one passed or was not done.
struct AuthenticityVerdict {
    bool found = false;
    // Starts true and is only ever lowered, so one failing result decides for all of them. It
    // means nothing while found is false.
    bool passed = true;
};

// Looks only at entries of type 20 whose list has checks. Without such an entry found stays false,
// which lets callers tell "nothing was checked" from "a check failed".
AuthenticityVerdict authenticityVerdict(const TResultContainerPointersList* results) {
    AuthenticityVerdict verdict;
    if (results == nullptr || results->List == nullptr) {
        return verdict;
    }
    for (uint32_t i = 0; i < results->Count; ++i) {
        const TResultContainer* entry = results->List[i];
        if (entry == nullptr || entry->result_type != 20 || entry->buffer == nullptr) {
            continue;
        }
        const auto* list = static_cast<const TAuthenticityCheckList*>(entry->buffer);
        if (list->Count <= 0) {
            continue;
        }
        // Counted afresh for each entry, so a good entry cannot make up for one without a usable
        // check.
        int failed = 0;
        int passedOrNotDone = 0;
        for (int32_t k = 0; list->List != nullptr && k < list->Count; ++k) {
            const TAuthenticityCheckResult* check = list->List[k];
            if (check == nullptr) {
                continue;
            }
            if (check->Result == 0) {
                ++failed;
            } else if (check->Result == 1 || check->Result == 2) {
                ++passedOrNotDone;
            }
        }
        // Results 1 and 2 together pass, 1 and 0 fail, and a list holding only other values fails
        // as well, because nothing in it passed or was not done.
        if (failed != 0 || passedOrNotDone == 0) {
            verdict.passed = false;
        }
        verdict.found = true;
    }
    return verdict;
}

// The value 2 in both fields gives unknown. Otherwise a 0 in either one gives false, so 2 with 1
// is true and 2 with 0 is false.
TriBool qualityVerdict(const TDocMRZTestQuality& quality) {
    if (quality.CHECK_SUMS == 2 && quality.TEXTUAL_FILLING == 2) {
        return TriBool_Unknown;
    }
    return quality.CHECK_SUMS != 0 && quality.TEXTUAL_FILLING != 0 ? TriBool_True : TriBool_False;
}

}  // namespace

TResultContainer* ParavonOptical::AsRecord(void* answer) {
    // The library answers either a record's address or a status word; status words and the first
    // page of the address space are never records.
    const auto value = reinterpret_cast<uintptr_t>(answer);
    // A status such as -2 may arrive sign-extended, which the signed test catches, or as the
    // 32-bit pattern 0xFFFFFFFE, which the last range catches; that range covers -9 to -1. Null
    // fails the first test, and small positive codes lie below 0x10000.
    if (static_cast<intptr_t>(value) <= 0 || value < 0x10000 ||
        (value >= 0xFFFFFFF7u && value <= 0xFFFFFFFFu)) {
        return nullptr;
    }
    return static_cast<TResultContainer*>(answer);
}

TResultContainer* ParavonOptical::CheckResultRecord(int64_t type, int64_t index, int64_t output) {
    return AsRecord(CheckResult(type, index, output, nullptr));
}

// Callers use the answer as the upper bound of a loop over record indexes, so 0 without a
// connection makes them do nothing.
uint32_t ParavonOptical::IsReaderResultTypeAvailable(long type) {
    if (!connected()) {
        return 0;
    }
    return ResultTypeAvailable(type);
}

// Returns a copy of the text, so it stays valid after the call on the library ends.
std::string ParavonOptical::GetMRZLines() {
    const LibraryCall call(*this);
    if (!connected()) {
        return {};
    }
    const uint32_t count = IsReaderResultTypeAvailable(3);
    for (uint32_t i = 0; i < count; ++i) {
        const TResultContainer* result = CheckResultRecord(3, i, 0);
        if (result == nullptr || result->buffer == nullptr) {
            continue;
        }
        const auto* info = static_cast<const TDocVisualExtendedInfo*>(result->buffer);
        for (uint32_t k = 0; info->pArrayFields != nullptr && k < info->nFields; ++k) {
            const TDocVisualExtendedField& field = info->pArrayFields[k];
            if (field.FieldType == kMrzLinesField) {
                return field.Buf_Text != nullptr ? std::string(field.Buf_Text) : std::string();
            }
        }
        // The first record with a buffer decides: if it lacks the lines field, later records are
        // not searched.
        return {};
    }
    return {};
}

// The analysis comes before this method takes its own call, because it has to hold the library
// alone. The pointer returned leads into the library's result, not to a copy.
TListVerifiedFields* ParavonOptical::GetVerifiedFieldsFromContainer() {
    AnalyseWhenMissing();
    const LibraryCall call(*this);
    return call ? VerifiedFields() : nullptr;
}

// Does nothing when the option is off or when this thread may not wait for sole use; callers then
// work with the results as they are.
void ParavonOptical::AnalyseWhenMissing() {
    if (!reader_->GetStoredValue<bool>("DoOCRAnalize") || !libraryUse_.MayWaitForSole()) {
        return;
    }
    // Sole: the analysis adds its result to the results list in place while other threads may read
    // it.
    const LibraryCall sole(*this, paravon::LibraryUse::Sole);
    // Tested only once the sole call is held: another thread may have finished the analysis during
    // the wait, and it should not run twice.
    if (!sole || VerifiedFields() != nullptr) {
        return;
    }
    Execute(kLexicalAnalyze, int64_t{0}, int64_t{1});
}

// Takes no LibraryCall itself, so callers must already hold one. It asks the library for the list
// each time, and so sees a result that the analysis has just added.
TListVerifiedFields* ParavonOptical::VerifiedFields() {
    if (_ExecuteCommand == nullptr) {
        return nullptr;
    }
    // Read before the command is sent, so that KeepList can tell a list that a newer processing
    // has replaced.
    const uint64_t generation = ResultsGeneration();
    TResultContainerPointersList* results = nullptr;
    Execute(kGetResultsList, int64_t{0}, &results);
    KeepList(generation, &ParavonOptical::results_, results);
    TResultContainer* found = QuorvexSdkHelper::GetContainerFromList(results, 15, -1);
    return found != nullptr ? static_cast<TListVerifiedFields*>(found->buffer) : nullptr;
}

// Gives the highest page index plus one, not the number of different pages: entries on pages 0 and
// 2 give 3.
int ParavonOptical::Get_PagesCount() {
    const LibraryCall call(*this);
    const TResultContainerPointersList* results = ResultsList();
    if (results == nullptr || results->Count == 0 || results->List == nullptr) {
        return 0;
    }
    int pages = 0;
    for (uint32_t i = 0; i < results->Count; ++i) {
        const TResultContainer* entry = results->List[i];
        if (entry == nullptr) {
            continue;
        }
        // As an unsigned number a negative page index becomes huge, so the test against kNoPage
        // drops it too.
        const auto page = static_cast<uint32_t>(entry->page_idx);
        if (page<kNoPage&& static_cast<int>(page) + 1> pages) {
            pages = static_cast<int>(page) + 1;
        }
    }
    return pages;
}

// The first page that has both the lines and a quality record decides. Lines without a quality
// record count as true for the moment: with such a page 0 and a failed check sum on page 1, the
// answer is false.
TriBool ParavonOptical::Get_StatusMRZ() {
    const LibraryCall call(*this);
    TResultContainerPointersList* results = ResultsList();
    if (results == nullptr || results->Count == 0) {
        return TriBool_Unknown;
    }
    // Without pages this is -1, the loop does not run and the status stays unknown.
    const int last = Get_PagesCount() - 1;
    TriBool status = TriBool_Unknown;
    for (int page = 0; page <= last; ++page) {
        if (QuorvexSdkHelper::GetTextFieldFromContainerList(results, kMrzLinesField, 3, 0, page) == nullptr) {
            continue;
        }
        status = TriBool_True;
        if (const TDocMRZTestQuality* quality =
                QuorvexSdkHelper::GetMRZTestQualityFromContainer(results, page)) {
            return qualityVerdict(*quality);
        }
    }
    return status;
}

// Connection is tested again once the call is held, since it may have ended while the analysis
// waited or ran.
TriBool ParavonOptical::Get_StatusTextComparison() {
    if (connected()) {
        AnalyseWhenMissing();
    }
    const LibraryCall call(*this);
    if (!connected()) {
        return TriBool_Unknown;
    }
    const TListVerifiedFields* fields = VerifiedFields();
    if (fields == nullptr) {
        return TriBool_Unknown;
    }
    bool verdict = true;
    for (uint32_t i = 0; fields->pFieldMaps != nullptr && i < fields->Count; ++i) {
        for (const uint8_t byte : fields->pFieldMaps[i].Matrix) {
            // Only 0, 1 and 3 are accepted; a single other byte, such as 2, in any field turns the
            // whole comparison false. A record with no fields gives true.
            if (byte != 0 && byte != 1 && byte != 3) {
                verdict = false;
            }
        }
    }
    return verdict ? TriBool_True : TriBool_False;
}

// Unknown covers both an empty results list and one without authenticity checks.
TriBool ParavonOptical::Get_StatusSecurity() {
    const LibraryCall call(*this);
    const TResultContainerPointersList* results = ResultsList();
    if (results == nullptr || results->Count == 0) {
        return TriBool_Unknown;
    }
    const AuthenticityVerdict verdict = authenticityVerdict(results);
    if (!verdict.found) {
        return TriBool_Unknown;
    }
    return verdict.passed ? TriBool_True : TriBool_False;
}

// Never unknown: without a type candidate the answer is false.
TriBool ParavonOptical::Get_IsDocumentRecognized() {
    const LibraryCall call(*this);
    TResultContainerPointersList* results = ResultsList();
    return QuorvexSdkHelper::GetDocumentTypeCandidateFromContainer(results, 0) != nullptr ? TriBool_True
                                                                                          : TriBool_False;
}

// The first source with an answer wins: the zone's status, then authenticity, then the document
// type. A good zone therefore gives true even beside a failed authenticity check, which
// Get_StatusOptical tests on its own. The last step yields true or false, so the result is never
// unknown.
TriBool ParavonOptical::ZoneVerdict() {
    const LibraryCall call(*this);
    const AuthenticityVerdict authenticity = authenticityVerdict(ResultsList());
    const TriBool mrz = Get_StatusMRZ();
    if (mrz != TriBool_Unknown) {
        return mrz;
    }
    if (authenticity.found) {
        return authenticity.passed ? TriBool_True : TriBool_False;
    }
    return QuorvexSdkHelper::GetDocumentTypeCandidateFromContainer(ResultsList(), 0) != nullptr ? TriBool_True
                                                                                              : TriBool_False;
}

TriBool ParavonOptical::Get_StatusOptical() {
    // The text comparison below may need the lexical analysis, which wants the results alone: it
    // runs before this read takes its call, when the zone's verdict lets the comparison count.
    if (connected() && libraryUse_.MayWaitForSole() && ZoneVerdict() == TriBool_True) {
        AnalyseWhenMissing();
    }
    const LibraryCall call(*this);
    // Holds the combined verdict of ZoneVerdict, which may rest on authenticity or the document
    // type alone.
    const TriBool mrz = ZoneVerdict();
    if (mrz != TriBool_True) {
        return mrz;
    }
    const AuthenticityVerdict authenticity = authenticityVerdict(ResultsList());
    const TriBool comparison = Get_StatusTextComparison();
    // An unknown comparison does not count against the document, so a scan without verified fields
    // can still pass.
    bool ok = comparison == TriBool_True || comparison == TriBool_Unknown;
    if (authenticity.found) {
        ok = ok && authenticity.passed;
    }
    // The verdict above can be true although the zone itself is unknown, so unknown is accepted
    // here as well.
    const TriBool mrzAgain = Get_StatusMRZ();
    ok = ok && (mrzAgain == TriBool_True || mrzAgain == TriBool_Unknown);
    // A type candidate is required even when the zone is good: a true zone with no candidate ends
    // as false.
    ok = ok && QuorvexSdkHelper::GetDocumentTypeCandidateFromContainer(ResultsList(), 0) != nullptr;
    return ok ? TriBool_True : TriBool_False;
}

// Runs the lines together into one string: "AB^CD" becomes "ABCD".
std::string ParavonOptical::Get_RFIDMRZ() {
    std::string lines = GetMRZLines();
    std::erase(lines, '^');
    return lines;
}

void ParavonOptical::SaveRawImages(const std::string& folder, eZAVO_OutputFormat format) {
    const LibraryCall call(*this);
    if (!fileIo_) {
        return;
    }
    const uint32_t count = IsReaderResultTypeAvailable(1);
    for (uint32_t i = 0; i < count; ++i) {
        const TResultContainer* image = CheckResultRecord(1, i, format);
        // The first index without a record ends the loop, even if the count promised more.
        if (image == nullptr) {
            break;
        }
        const std::string name = quorvex::light::LightToString(static_cast<eZAVO_Lights>(image->light)) +
                                 "_" + std::to_string(image->page_idx);
        fileIo_->WriteImageContainerAsync(folder, name, format, *image);
    }
}

void ParavonOptical::SaveGraphicsImages(const std::string& folder, eZAVO_OutputFormat format) {
    const LibraryCall call(*this);
    if (!call || !fileIo_ || _CheckResultFromList == nullptr) {
        return;
    }
    const uint32_t count = IsReaderResultTypeAvailable(6);
    for (uint32_t i = 0; i < count; ++i) {
        // Each graphics record gets a walk of its own, which ends with this pass of the loop.
        ListWalk walk(*this);
        TResultContainer* graphics = CheckResultRecord(6, i, 0);
        // The walk ends at the result's own field count as well as at the first empty field.
        const uint32_t fields = graphics != nullptr && graphics->buffer != nullptr
                                    ? static_cast<const TDocGraphicsInfo*>(graphics->buffer)->nFields
                                    : 0;
        for (uint32_t k = 0; graphics != nullptr && k < fields; ++k) {
            TResultContainer out{};
            // The walk has to point at field k before the next command, which fills out with that
            // field and answers with its type.
            walk.Point(graphics, static_cast<int32_t>(k));
            const int64_t type = CheckResultFromList(graphics, format, &out);
            if (out.buffer == nullptr || out.buf_length == 0) {
                break;
            }
            const std::string name = common::field::graphicFieldName(static_cast<eGraphicFieldType>(type)) +
                                     "_" + std::to_string(out.page_idx);
            fileIo_->WriteImageContainerAsync(folder, name, format, out);
            // The record is fetched again for the next field instead of reusing the old pointer.
            // If it is gone, the null test in the loop condition ends the walk, while the field
            // count stays the one read at the start.
            graphics = CheckResultRecord(6, i, 0);
        }
    }
}
