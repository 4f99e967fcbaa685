// Result records for the document status tests: payload records the fixture keeps, wrapped in
// result records of a type and page, and a holder that borrows them all.
#pragma once

#include <deque>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_candidates.h"
#include "common/container/records_checks.h"
#include "common/container/records_device.h"
#include "common/container/records_mrz.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "support/result_records.h"

namespace paravon_test {

// Builds plain payload records for tests and wraps them in result containers for a holder. A
// builder method stores its payload in a deque of the fixture and returns a raw pointer, which the
// test passes to add together with a result type. Deques are used because growing them at the end
// leaves existing elements in place, so pointers handed out earlier stay valid. Call holder()
// after the last add, and again if more records follow, because records_ is a vector and may move
// its elements as it grows. The fixture must outlive the pointers and the holder it gives out.
class StatusRecords {
public:
    // Adds a record of `type` on `page` over `payload` (kept by the caller or by this fixture).
    void add(int type, void* payload, int page = 0) { records_.push_back(resultRecord(type, payload, page)); }

    // An authenticity list of checks (Type, Result).
    TAuthenticityCheckList* checks(std::vector<std::pair<int32_t, int32_t>> const& typeAndResult) {
        std::vector<TAuthenticityCheckResult*>& pointers = checkPointers_.emplace_back();
        for (auto const& [type, result] : typeAndResult) {
            // The check lives in a deque, so the address pushed below survives later additions,
            // from this call or the next.
            TAuthenticityCheckResult& check = checkResults_.emplace_back();
            check = {type, result, 0, nullptr};
            pointers.push_back(&check);
        }
        TAuthenticityCheckList& list = checkLists_.emplace_back();
        // The array address is taken only after the loop, since push_back may move the vector's
        // buffer. Two input pairs give a count of 2 and two pointers in input order.
        list = {static_cast<int32_t>(pointers.size()), pointers.data()};
        return &list;
    }

    // Fields carry only a type and a validity; the rest of each record stays zeroed.
    TDocVisualExtendedInfo* textFields(std::vector<std::pair<uint32_t, int32_t>> const& typeAndValidity) {
        std::vector<TDocVisualExtendedField>& fields = textFieldArrays_.emplace_back();
        for (auto const& [type, validity] : typeAndValidity) {
            TDocVisualExtendedField field{};
            field.FieldType = type;
            field.Validity = validity;
            fields.push_back(field);
        }
        TDocVisualExtendedInfo& info = textInfos_.emplace_back();
        // An empty input gives a count of 0 and an explicit null, because data() of an empty
        // vector need not be null.
        info = {static_cast<uint32_t>(fields.size()), fields.empty() ? nullptr : fields.data()};
        return &info;
    }

    TDocMRZTestQuality* mrzQuality(int32_t checkSums, int32_t filling) {
        TDocMRZTestQuality& quality = mrzQualities_.emplace_back();
        quality = {};
        quality.CHECK_SUMS = checkSums;
        quality.TEXTUAL_FILLING = filling;
        return &quality;
    }

    // A verified-field list of (field type, matrix).
    TListVerifiedFields* verified(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> const& maps) {
        std::vector<TVerifiedFieldMap>& array = fieldMaps_.emplace_back();
        for (auto const& [type, matrix] : maps) {
            TVerifiedFieldMap map{};
            map.FieldType = type;
            // Copies at most ten entries: 12 values keep the first ten, and 3 values leave the
            // other seven at zero from the initialisation above.
            for (size_t i = 0; i < matrix.size() && i < 10; ++i) {
                map.Matrix[i] = matrix[i];
            }
            array.push_back(map);
        }
        TListVerifiedFields& list = verifiedLists_.emplace_back();
        list = {static_cast<uint32_t>(array.size()), array.empty() ? nullptr : array.data(), nullptr};
        return &list;
    }

    TImageQualityCheckList* imageQuality(uint32_t result) {
        TImageQualityCheckList& list = imageQualities_.emplace_back();
        list = {0, result, nullptr};
        return &list;
    }

    TDatabaseCheck* database(uint32_t hits) {
        TDatabaseCheck& check = databaseChecks_.emplace_back();
        check = {hits, nullptr, nullptr, nullptr};
        return &check;
    }

    // Everything but the RFID presence is zeroed. document() starts from this record too.
    TOneCandidate* candidate(uint32_t rfidPresence) {
        TOneCandidate& one = candidates_.emplace_back();
        one = {};
        one.RFID_Presence = rfidPresence;
        return &one;
    }

    // A chosen-document candidate with an id and, when `format` is not negative, a description
    // of that format.
    TOneCandidate* document(int32_t id, int format = -1, bool deprecated = false) {
        TOneCandidate* one = candidate(0);
        one->ID = id;
        // A description is attached for a format or for the deprecated flag. document(5) has none,
        // while document(5, -1, true) gets one with format 3, as the negative default must not
        // reach the unsigned cast.
        if (format >= 0 || deprecated) {
            TFDSIDList& description = descriptions_.emplace_back();
            description = {};
            description.dFormat = static_cast<uint32_t>(format < 0 ? 3 : format);
            description.isDeprecated = deprecated;
            one->FDSIDList = &description;
        }
        return one;
    }

    TStatus* status(int32_t vds) {
        TStatus& record = statuses_.emplace_back();
        record = {};
        record.detailsOptical.vds = vds;
        return &record;
    }

    // The records the holder will borrow, for tests that set list indexes themselves.
    std::vector<TResultContainer>& records() { return records_; }

    // A holder borrowing every record added so far.
    common::container::RclHolder& holder() {
        // Clearing first keeps a second call from adding the earlier records twice.
        holder_.clear();
        holder_.addNoCopy(records_);
        return holder_;
    }

private:
    std::vector<TResultContainer> records_;
    // Lists and containers point into these deques, so a copied fixture would still refer to the
    // payloads of the original.
    std::deque<TAuthenticityCheckResult> checkResults_;
    std::deque<std::vector<TAuthenticityCheckResult*>> checkPointers_;
    std::deque<TAuthenticityCheckList> checkLists_;
    std::deque<std::vector<TDocVisualExtendedField>> textFieldArrays_;
    std::deque<TDocVisualExtendedInfo> textInfos_;
    std::deque<TDocMRZTestQuality> mrzQualities_;
    std::deque<std::vector<TVerifiedFieldMap>> fieldMaps_;
    std::deque<TListVerifiedFields> verifiedLists_;
    std::deque<TImageQualityCheckList> imageQualities_;
    std::deque<TDatabaseCheck> databaseChecks_;
    std::deque<TOneCandidate> candidates_;
    std::deque<TFDSIDList> descriptions_;
    std::deque<TStatus> statuses_;
    // Declared last and so destroyed first, while the records it borrows still exist.
    common::container::RclHolder holder_;
};

}  // namespace paravon_test
