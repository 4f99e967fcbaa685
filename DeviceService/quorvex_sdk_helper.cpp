// The lookups read only the list and the records it points to; the library keeps owning both.
#include "DeviceService/quorvex_sdk_helper.h"

namespace QuorvexSdkHelper {
namespace {

// Page -1 accepts a record from any page; otherwise the index must be equal.
bool pageMatches(int page, const TResultContainer& container) {
    return page == -1 || (page >= 0 && container.page_idx == page);
}

// Gate for both list walks: a missing or empty list, or a page below -1, ends as "not found"
// rather than as an error.
bool walkable(const TResultContainerPointersList* list, int page) {
    return list != nullptr && list->Count != 0 && list->List != nullptr && page >= -1;
}

// The cast is unchecked, so the type number and Payload must belong together. Null means either no
// such record or a record without a buffer; a later record of the same type is not tried.
template <class Payload>
Payload* firstPayload(const TResultContainerPointersList* list, unsigned long type, int page) {
    TResultContainer* found = GetContainerFromList(list, type, page);
    return found != nullptr ? static_cast<Payload*>(found->buffer) : nullptr;
}

}  // namespace

// The first match in list order wins, and null slots are skipped.
TResultContainer* GetContainerFromList(const TResultContainerPointersList* list, unsigned long type,
                                       int page) {
    if (!walkable(list, page)) {
        return nullptr;
    }
    for (uint32_t i = 0; i < list->Count; ++i) {
        TResultContainer* entry = list->List[i];
        // Going through uint32_t first avoids sign extension where long has 64 bits: a stored -1
        // compares as 4294967295, not as the largest 64-bit value.
        if (entry != nullptr &&
            static_cast<unsigned long>(static_cast<uint32_t>(entry->result_type)) == type &&
            pageMatches(page, *entry)) {
            return entry;
        }
    }
    return nullptr;
}

TCandidatesListContainer* GetDocumentTypeCandidates(const TResultContainerPointersList* list, int page) {
    return firstPayload<TCandidatesListContainer>(list, 8, page);
}

TOneCandidate* GetDocumentTypeCandidateFromContainer(const TResultContainerPointersList* list, int page) {
    return firstPayload<TOneCandidate>(list, 9, page);
}

TDocMRZTestQuality* GetMRZTestQualityFromContainer(const TResultContainerPointersList* list, int page) {
    return firstPayload<TDocMRZTestQuality>(list, 7, page);
}

// Searches every record of the result type and keeps the last match, unlike GetContainerFromList:
// if two records hold the field, the later one is returned. The language argument is ignored. The
// returned field lies inside the library's record and must not be freed.
TDocVisualExtendedField* GetTextFieldFromContainerList(const TResultContainerPointersList* list,
                                                       long fieldType, long resultType, long /*lcid*/,
                                                       int page) {
    if (!walkable(list, page)) {
        return nullptr;
    }
    TDocVisualExtendedField* answer = nullptr;
    for (uint32_t i = 0; i < list->Count; ++i) {
        const TResultContainer* entry = list->List[i];
        if (entry == nullptr || entry->result_type != resultType || !pageMatches(page, *entry)) {
            continue;
        }
        const auto* info = static_cast<const TDocVisualExtendedInfo*>(entry->buffer);
        // A record without fields is passed over, as a later one may still hold the field.
        if (info == nullptr || info->nFields == 0 || info->pArrayFields == nullptr) {
            continue;
        }
        for (uint32_t k = 0; k < info->nFields; ++k) {
            if (info->pArrayFields[k].FieldType == fieldType) {
                answer = &info->pArrayFields[k];
            }
        }
    }
    return answer;
}

// Picks the text of one source; a missing entry, an unknown source and a null field all give an
// empty string.
std::string GetValueFromVerifiedField(const TVerifiedFieldMap* entry, long source) {
    if (entry == nullptr) {
        return {};
    }
    const char* text = nullptr;
    switch (source) {
        case 0:
            // Source 0 means the first field present, in the order MRZ, RFID, barcode, visual.
            // Only null is passed over: with a null MRZ and an empty RFID text, the empty text is
            // the answer even if the visual field is filled.
            for (const char* candidate :
                 {entry->Field_MRZ, entry->Field_RFID, entry->Field_Barcode, entry->Field_Visual}) {
                if (candidate != nullptr) {
                    text = candidate;
                    break;
                }
            }
            break;
        case 3:
        case 26:
            text = entry->Field_MRZ;
            break;
        case 17:
            text = entry->Field_Visual;
            break;
        case 18:
            text = entry->Field_Barcode;
            break;
        case 102:
            text = entry->Field_RFID;
            break;
        default:
            break;
    }
    // Building a std::string from a null pointer is undefined, hence the test.
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace QuorvexSdkHelper
