// Container-level copy and release: one switch over the payload kind of the result type, and
// one table that gives each payload record its copy and its release. Blocks that a copy fills
// completely are not zero-filled first: the result is the same and large payloads are written
// only once.
#include "common/container/container_copy.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <json/value.h>

#include "common/container/copy_conventions.h"
#include "common/container/records.h"
#include "common/container/records_copy.h"

namespace common::container {

namespace {

constexpr int32_t noPageIndex = 255;

// Raw-image buffers longer than a TRawImageContainer record (16 bytes) are image files.
constexpr uint32_t rawImageRecordLength = sizeof(TRawImageContainer);

// How a payload record is copied into a new record and how a record is released and freed.
struct RecordOps {
    void* (*copy)(void const* src);
    void (*release)(void* record);
};

// A new zero-filled record receives the deep copy. A failed reference copy leaves its target
// as it was, so the new record then only has to be freed.
template <class T>
void* copyRecord(void const* src) {
    auto copy = std::make_unique<T>();
    Duplicate(static_cast<T const*>(src), *copy);
    return copy.release();
}

// Records whose Delete releases what they own and then frees the record.
template <class T>
void deleteRecord(void* record) {
    Delete(static_cast<T*>(record));
}

// Records whose Delete releases what they own but keeps the record, since they also live
// inside other records: the container frees the record itself.
template <class T>
void releaseAndFreeRecord(void* record) {
    T* const typed = static_cast<T*>(record);
    Delete(typed);
    delete typed;
}

// Flat records own nothing: copied whole, freed by plain delete.
template <class T>
void* copyFlat(void const* src) {
    return new T(*static_cast<T const*>(src));
}

template <class T>
void deleteFlat(void* record) {
    delete static_cast<T*>(record);
}

template <class T>
constexpr RecordOps freedByDelete() {
    return {&copyRecord<T>, &deleteRecord<T>};
}

template <class T>
constexpr RecordOps keptByDelete() {
    return {&copyRecord<T>, &releaseAndFreeRecord<T>};
}

template <class T>
constexpr RecordOps flat() {
    return {&copyFlat<T>, &deleteFlat<T>};
}

// The binding list is copied only when it has its result array and a count that is not
// negative; otherwise the copy has no payload.
void* copyBindingList(void const* src) {
    auto const* list = static_cast<TBindingResultsList const*>(src);
    TBindingResult const* const results = list->pArrayResults;
    if (results == nullptr || list->nLayers < 0) {
        return nullptr;
    }
    return copyRecord<TBindingResultsList>(src);
}

RecordOps recordOps(PayloadRecord record) {
    switch (record) {
        case PayloadRecord::CRectCandidats:
            return keptByDelete<CRectCandidats>();
        case PayloadRecord::GetPointPosRequest:
            return flat<GetPointPosRequest>();
        case PayloadRecord::POSITIONDOCUMENT:
            return flat<POSITIONDOCUMENT>();
        case PayloadRecord::TAuthenticityCheckList:
            return freedByDelete<TAuthenticityCheckList>();
        case PayloadRecord::TBindingResultsList:
            return {&copyBindingList, &deleteRecord<TBindingResultsList>};
        case PayloadRecord::TBoundsResult:
            return keptByDelete<TBoundsResult>();
        case PayloadRecord::TCandidatesListContainer:
            return freedByDelete<TCandidatesListContainer>();
        case PayloadRecord::TDatabaseCheck:
            return freedByDelete<TDatabaseCheck>();
        case PayloadRecord::TDeviceType:
            return freedByDelete<TDeviceType>();
        case PayloadRecord::TDocBarCodeInfo:
            return keptByDelete<TDocBarCodeInfo>();
        case PayloadRecord::TDocBinaryInfo:
            return freedByDelete<TDocBinaryInfo>();
        case PayloadRecord::TDocGraphicsInfo:
            return freedByDelete<TDocGraphicsInfo>();
        case PayloadRecord::TDocInfo:
            return keptByDelete<TDocInfo>();
        case PayloadRecord::TDocMRZTestQuality:
            return freedByDelete<TDocMRZTestQuality>();
        case PayloadRecord::TDocVisualExtendedInfo:
            return freedByDelete<TDocVisualExtendedInfo>();
        case PayloadRecord::TDocumentInfo:
            return freedByDelete<TDocumentInfo>();
        case PayloadRecord::TDwordArray:
            return freedByDelete<TDwordArray>();
        case PayloadRecord::TFieldPosCorrectorResult:
            return flat<TFieldPosCorrectorResult>();
        case PayloadRecord::TIdentResult:
            return keptByDelete<TIdentResult>();
        case PayloadRecord::TImageQualityCheckList:
            return freedByDelete<TImageQualityCheckList>();
        case PayloadRecord::TImagesResult:
            return freedByDelete<TImagesResult>();
        case PayloadRecord::TLetterScreenParams:
            return flat<TLetterScreenParams>();
        case PayloadRecord::TListDocsInfo:
            return freedByDelete<TListDocsInfo>();
        case PayloadRecord::TListVerifiedFields:
            return freedByDelete<TListVerifiedFields>();
        case PayloadRecord::TOneCandidate:
            return keptByDelete<TOneCandidate>();
        case PayloadRecord::TOriginalRFIDGraphicsInfo:
            return freedByDelete<TOriginalRFIDGraphicsInfo>();
        case PayloadRecord::TQuorvexDeviceProperties:
            return freedByDelete<TQuorvexDeviceProperties>();
        case PayloadRecord::TRawImageContainer:
            return freedByDelete<TRawImageContainer>();
        case PayloadRecord::TResultMRZDetector:
            return flat<TResultMRZDetector>();
        case PayloadRecord::TSecurityTextFieldList:
            return freedByDelete<TSecurityTextFieldList>();
        case PayloadRecord::TSourceImagesInfo:
            return flat<TSourceImagesInfo>();
        case PayloadRecord::TStatus:
            return freedByDelete<TStatus>();
        case PayloadRecord::TTextResult:
            return freedByDelete<TTextResult>();
        case PayloadRecord::_TRawCalibrateImages:
            return freedByDelete<_TRawCalibrateImages>();
        case PayloadRecord::tagPOINT:
            return flat<tagPOINT>();
        case PayloadRecord::tagRECT:
            return flat<tagRECT>();
        case PayloadRecord::tagRECTF:
            return flat<tagRECTF>();
        case PayloadRecord::none:
            break;
    }
    throw std::logic_error("result type catalogue names a record without copy and release");
}

// The payload kind that copy and release apply to the container.
PayloadKind kindOf(TResultContainer const& container) {
    return holdsImageFile(container) ? PayloadKind::bytes : payloadKind(container.result_type);
}

PayloadRecord recordOf(TResultContainer const& container) {
    ResultTypeInfo const* const info = findResultType(container.result_type);
    return info != nullptr ? info->record : PayloadRecord::none;
}

// A new block of `length` bytes holding `length` bytes of `src`, and `extra` zero bytes behind.
unsigned char* copyBytes(void const* src, size_t length, size_t extra) {
    auto* copy = new unsigned char[length + extra];
    std::memcpy(copy, src, length);
    std::memset(copy + length, 0, extra);
    return copy;
}

// Consecutive candidate records of a type-89 payload.
constexpr size_t candidateSize = sizeof(TOneCandidate);

size_t candidateCount(uint32_t bufLength) {
    return bufLength / candidateSize;
}

void releaseCandidates(unsigned char* block, uint32_t bufLength) {
    auto* candidates = reinterpret_cast<TOneCandidate*>(block);
    for (size_t i = 0, n = candidateCount(bufLength); i < n; ++i) {
        Delete(candidates + i);
    }
    delete[] block;
}

void* copyCandidateArray(void const* src, uint32_t bufLength) {
    auto* block = new unsigned char[bufLength]();
    if (src == nullptr) {
        return block;
    }
    auto const* from = static_cast<TOneCandidate const*>(src);
    auto* to = reinterpret_cast<TOneCandidate*>(block);
    size_t copied = 0;
    try {
        for (size_t n = candidateCount(bufLength); copied < n; ++copied) {
            Duplicate(from + copied, to[copied]);
        }
    } catch (...) {
        // Only the records copied so far own anything.
        releaseCandidates(block, static_cast<uint32_t>(copied * candidateSize));
        throw;
    }
    return block;
}

// The copy of the buffer word of `src` by its payload kind. Throws for unknown kinds.
void* copyPayload(TResultContainer const& src) {
    void* const buffer = src.buffer;
    uint32_t const length = src.buf_length;
    switch (kindOf(src)) {
        case PayloadKind::none:
            return nullptr;
        case PayloadKind::word:
            return buffer;
        case PayloadKind::bytes:
        case PayloadKind::textBytes:
            if (length == 0 || buffer == nullptr) {
                return buffer;
            }
            return copyBytes(buffer, length, kindOf(src) == PayloadKind::textBytes ? 1 : 0);
        case PayloadKind::cString:
            return Duplicate(static_cast<char const*>(buffer));
        case PayloadKind::jsonValue:
            if (length == 0 || buffer == nullptr) {
                return buffer;
            }
            return new Json::Value(*static_cast<Json::Value const*>(buffer));
        case PayloadKind::record:
            return buffer == nullptr ? nullptr : recordOps(recordOf(src)).copy(buffer);
        case PayloadKind::recordArray:
            return length == 0 ? buffer : copyCandidateArray(buffer, length);
        case PayloadKind::unlisted:
            if (buffer == nullptr) {
                return nullptr;
            }
            throw std::runtime_error("Unknown container type: " +
                                     std::to_string(static_cast<uint32_t>(src.result_type)));
    }
    return nullptr;
}

// Frees the buffer word of `container` by its payload kind. A zero buf_length marks a word
// that a copy shares with its source, so byte, JSON and array payloads are then left alone.
void releasePayload(TResultContainer const& container) {
    void* const buffer = container.buffer;
    if (buffer == nullptr) {
        return;
    }
    uint32_t const length = container.buf_length;
    switch (kindOf(container)) {
        case PayloadKind::none:
        case PayloadKind::word:
        case PayloadKind::unlisted:
            return;
        case PayloadKind::bytes:
        case PayloadKind::textBytes:
            if (length != 0) {
                delete[] static_cast<unsigned char*>(buffer);
            }
            return;
        case PayloadKind::cString:
            delete[] static_cast<char*>(buffer);
            return;
        case PayloadKind::jsonValue:
            if (length != 0) {
                delete static_cast<Json::Value*>(buffer);
            }
            return;
        case PayloadKind::record:
            recordOps(recordOf(container)).release(buffer);
            return;
        case PayloadKind::recordArray:
            if (length != 0) {
                releaseCandidates(static_cast<unsigned char*>(buffer), length);
            }
            return;
    }
}

// A copy of the XML text in a zero-filled block of XML_length + 1 bytes, or null. Only the
// text up to its terminating zero is read: XML_length may carry an exposure instead.
char* copyXml(TResultContainer const& src) {
    uint32_t const length = src.XML_length;
    char const* const text = src.XML_buffer;
    if (length == 0 || text == nullptr) {
        return nullptr;
    }
    size_t const textLength = strnlen(text, length);
    return reinterpret_cast<char*>(copyBytes(text, textLength, size_t{length} + 1 - textLength));
}

}  // namespace

bool holdsImageFile(TResultContainer const& container) {
    ResultTypeInfo const* const info = findResultType(container.result_type);
    return info != nullptr && info->record == PayloadRecord::TRawImageContainer &&
           container.buf_length > rawImageRecordLength;
}

TRawImageContainer* rawImageOf(TResultContainer const& container) {
    if (holdsImageFile(container)) {
        return nullptr;
    }
    return static_cast<TRawImageContainer*>(container.buffer);
}

TResultContainer& Duplicate(TResultContainer* src, unsigned int pageIndex, TResultContainer& dst) {
    if (src == nullptr) {
        return dst;
    }
    dst.result_type = src->result_type;
    dst.light = src->light;
    dst.list_idx = src->list_idx;
    dst.page_idx = src->page_idx == noPageIndex ? noPageIndex : static_cast<int32_t>(pageIndex);
    dst.XML_length = src->XML_length;
    dst.XML_buffer = copyXml(*src);
    dst.buf_length = src->buf_length;
    dst.buffer = copyPayload(*src);
    return dst;
}

TResultContainer* Duplicate(TResultContainer* src, unsigned int pageIndex, TResultContainer* dst) {
    if (src == nullptr) {
        return dst;
    }
    auto* copy = new TResultContainer{};
    try {
        Duplicate(src, pageIndex, *copy);
    } catch (...) {
        Delete(copy);
        throw;
    }
    Delete(dst);
    return copy;
}

TResultContainer* Clear(TResultContainer* container) {
    if (container == nullptr) {
        return nullptr;
    }
    releasePayload(*container);
    delete[] container->XML_buffer;
    uint32_t const light = container->light;
    *container = TResultContainer{};
    container->light = light;
    return container;
}

TResultContainer* Delete(TResultContainer* container) {
    delete Clear(container);
    return nullptr;
}

TResultContainerList* Duplicate(TResultContainerList* src, TResultContainerList* dst) {
    if (src == nullptr || dst == nullptr) {
        return dst;
    }
    if (dst->Count != 0) {
        throw std::invalid_argument(
            "Can not Duplicate TResultContainerList to non empty TResultContainerList");
    }
    uint32_t const count = src->Count;
    TResultContainer const* const records = src->List;
    auto* copy = new TResultContainer[count]();
    if (records != nullptr && count != 0) {
        std::memcpy(static_cast<void*>(copy), records, count * sizeof(TResultContainer));
    }
    dst->Count = count;
    dst->List = copy;
    return dst;
}

TResultContainerList* Clear(TResultContainerList* list) {
    if (list == nullptr) {
        return nullptr;
    }
    TResultContainer* const records = list->List;
    if (records != nullptr) {
        for (uint32_t i = 0, n = list->Count; i < n; ++i) {
            Clear(records + i);
        }
    }
    delete[] records;
    list->Count = 0;
    list->List = nullptr;
    return list;
}

TResultContainerList* Delete(TResultContainerList* list) {
    delete Clear(list);
    return nullptr;
}

void UpdateCoordinates(TResultContainer* container, float factor) {
    if (container == nullptr || container->buffer == nullptr) {
        return;
    }
    void* const buffer = container->buffer;
    switch (container->result_type) {
        case 3:
        case 17:
        case 18:
        case 26:
            UpdateCoordinates(static_cast<TDocVisualExtendedInfo*>(buffer), factor);
            return;
        case 7:
            UpdateCoordinates(static_cast<TDocMRZTestQuality*>(buffer), factor);
            return;
        case 85:
            UpdateCoordinates(static_cast<TBoundsResult*>(buffer), factor);
            return;
        case 87:
            UpdateCoordinates(static_cast<TResultMRZDetector*>(buffer), factor);
            return;
        case 97:
            UpdateCoordinates(static_cast<CRectCandidats*>(buffer), factor);
            return;
        default:
            return;
    }
}

}  // namespace common::container
