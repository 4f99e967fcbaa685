// Field lookups over graphic, chip-graphic and verified-field results. A count whose array is
// missing is walked as empty.
#include "common/container/fields/field_lookups.h"

#include <algorithm>

#include "common/container/cv/rect_utils.h"
#include "rclhelp/container_list.h"

namespace common::field {

namespace {

// The records of a counted array; none when the array is missing.
template <class Record, class Count>
std::vector<Record*> recordsOf(Record* array, Count count) {
    // The pointers lead into the caller's array, not to copies, so they stay usable only as long
    // as that array does.
    std::vector<Record*> records;
    if (array == nullptr) {
        return records;
    }
    records.reserve(count);
    for (Count i = 0; i < count; ++i) {
        records.push_back(array + i);
    }
    return records;
}

// Match receives a reference, so the records must not be null; recordsOf produces none that are.
template <class Record, class Match>
Record* firstOf(std::vector<Record*> const& records, Match match) {
    auto const found =
        std::find_if(records.begin(), records.end(), [&match](Record* record) { return match(*record); });
    return found == records.end() ? nullptr : *found;
}

}  // namespace

std::vector<TDocGraphicField*> obtainGraphicFields(TDocGraphicsInfo const& info) {
    return recordsOf(info.pArrayFields, info.nFields);
}

// A graphics result without content gives null, the same answer as one that lacks the type. The
// field can be changed through the returned pointer even though the list is const.
TDocGraphicField* findGraphicField(TResultContainerList const& list, eGraphicFieldType type) {
    auto const* const info =
        static_cast<TDocGraphicsInfo const*>(rclhelp::getContainerContent(&list, ZAVO_ResultType_Graphics));
    if (info == nullptr) {
        return nullptr;
    }
    return firstOf(obtainGraphicFields(*info),
                   [type](TDocGraphicField const& field) { return field.FieldType == type; });
}

// Unlike findGraphicField, this goes on through the list's further records of the result type when
// one is empty or has no match, so an image in a later record is still found.
TOriginalRFIDGraphics* findGraphicFieldRfid(TResultContainerList const& list, eGraphicFieldType type,
                                            eRFID_DataFile_Type dataFile) {
    for (TResultContainer const* const rc :
         rclhelp::findContainer(list, RFID_ResultType_RFID_OriginalGraphics)) {
        auto const* const info = static_cast<TOriginalRFIDGraphicsInfo const*>(rc->buffer);
        if (info == nullptr || info->nFields == 0) {
            continue;
        }
        TOriginalRFIDGraphics* const found =
            firstOf(recordsOf(info->pArrayFields, info->nFields),
                    [type, dataFile](TOriginalRFIDGraphics const& image) {
                        // A dataFile of 0 switches the data-group test off, leaving the field type
                        // alone to decide.
                        return image.FieldType == type &&
                               (dataFile == 0 || static_cast<uint32_t>(image.RFID_OriginDG) == dataFile);
                    });
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// A missing list, an empty one and one without the type all give null, so callers cannot tell them
// apart.
TVerifiedFieldMap* findField(TListVerifiedFields const* fields, eVisualFieldType type) {
    if (fields == nullptr || fields->Count == 0) {
        return nullptr;
    }
    return firstOf(recordsOf(fields->pFieldMaps, fields->Count), [type](TVerifiedFieldMap const& map) {
        return map.FieldType == static_cast<uint32_t>(type);
    });
}

// Candidates are compared only with the kept fields, never with each other, so two candidates that
// overlap strongly are both added when no kept field covers them. The kept fields are not compared
// among themselves either.
std::vector<TDocGraphicField> findUniqueFields(std::vector<TDocGraphicField*> const& candidates,
                                               std::vector<TDocGraphicField*> const& kept) {
    // With two areas of 10000, a shared 6000 exceeds 5000 and drops the candidate, while a shared
    // 5000 does not and the candidate stays.
    constexpr float strongOverlap = 0.5f;
    std::vector<TDocGraphicField> unique;
    for (TDocGraphicField const* const field : kept) {
        if (field != nullptr) {
            unique.push_back(*field);
        }
    }
    // Nulls are skipped here as in the kept list, because the comparison below reads the
    // candidate's type and rectangle.
    for (TDocGraphicField const* const candidate : candidates) {
        if (candidate == nullptr) {
            continue;
        }
        bool const duplicate =
            std::any_of(kept.begin(), kept.end(), [candidate](TDocGraphicField const* field) {
                // The order matters: the null check protects the reads after it, and the type
                // check spares the geometry for unrelated fields. Fields of different types may
                // therefore cover the same area and both remain.
                return field != nullptr && field->FieldType == candidate->FieldType &&
                       common::QCVRect::rectsOverlapStrongly(field->FieldRect, candidate->FieldRect,
                                                             strongOverlap);
            });
        if (!duplicate) {
            unique.push_back(*candidate);
        }
    }
    return unique;
}

}  // namespace common::field
