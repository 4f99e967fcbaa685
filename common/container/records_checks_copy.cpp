// Deep copy and release of the image quality, database check and binding records.
#include "common/container/records_checks_copy.h"

#include "common/container/copy_conventions.h"
#include "common/container/records_authenticity_copy.h"

namespace common::container {

namespace {

// Copies and releases three unrelated record families: image quality checks, database answers and
// template bindings. Each record type that owns memory has a copy routine and a release routine,
// and the list routines apply those of their elements, so a call on a list works down to the area
// arrays or positions. The exported overloads choose the helper: reference forms work on a record
// the caller holds, and the pointer Delete also frees the record. The pointer copies of the
// binding records go through duplicateOrNull, the others straight to duplicateTopLevel.
void copyQualityCheck(TImageQualityCheck const& src, TImageQualityCheck& dst) {
    dst.type = src.type;
    dst.result = src.result;
    dst.featureType = src.featureType;
    dst.mean = src.mean;
    dst.std_dev = src.std_dev;
    dst.probability = src.probability;
    // The null target asks for a new area array, which then belongs to this check and is deleted
    // by releaseQualityCheck.
    dst.areas = Duplicate(src.areas, static_cast<TAreaArray*>(nullptr));
}

void releaseQualityCheck(TImageQualityCheck& check) {
    // Two steps: the inner Delete releases what the area array owns and leaves the record, then
    // the outer delete frees the record itself.
    delete Delete(check.areas);
    check = TImageQualityCheck();
}

void copyQualityList(TImageQualityCheckList const& src, TImageQualityCheckList& dst) {
    dst.result = src.result;
    dst.Count = src.Count;
    // List holds pointers to separately allocated checks, not the checks themselves, so the
    // pointer-array helpers are needed here and in the release.
    dst.List = duplicatePointerArray(src.List, src.Count, copyQualityCheck, releaseQualityCheck);
}

void releaseQualityList(TImageQualityCheckList& list) {
    // Has to run while Count still holds the number of entries; the lines below clear it.
    list.List = deletePointerArray(list.List, list.Count, releaseQualityCheck);
    list.Count = 0;
    list.result = 0;
}

void copyDatabaseCheck(TDatabaseCheck const& src, TDatabaseCheck& dst) {
    dst.recordsCount = src.recordsCount;
    dst.recordsJson = Duplicate(src.recordsJson);
    dst.sqlRequest = Duplicate(src.sqlRequest);
    dst.recordsXml = Duplicate(src.recordsXml);
}

void releaseDatabaseCheck(TDatabaseCheck& check) {
    check.recordsJson = Delete(check.recordsJson);
    check.sqlRequest = Delete(check.sqlRequest);
    check.recordsXml = Delete(check.recordsXml);
    check.recordsCount = 0;
}

void copyBindingResult(TBindingResult const& src, TBindingResult& dst) {
    dst.shiftX = src.shiftX;
    dst.shiftY = src.shiftY;
    dst.Reserved1 = src.Reserved1;
    dst.Reserved2 = src.Reserved2;
    // Without positions neither the count nor the pointer is written, so the target must arrive
    // zeroed. A source with countPosition 2 and a null position then gives a copy with 0
    // positions, and the count never promises entries that are absent.
    if (src.position != nullptr) {
        dst.countPosition = src.countPosition;
        // A position is made of plain numbers and a rectangle, so copying the entries flat leaves
        // nothing shared.
        dst.position = copyFlatToNewArray(src.position, src.countPosition);
    }
}

// Positions own nothing, so their array is simply deleted.
void releaseBindingResult(TBindingResult& result) {
    delete[] result.position;
    // Comes after the delete because it overwrites the pointer; it also clears the shifts and the
    // reserved words.
    result = TBindingResult();
}

void copyBindingList(TBindingResultsList const& src, TBindingResultsList& dst) {
    dst.Reserved = src.Reserved;
    dst.nLayers = src.nLayers;
    dst.pArrayResults =
        duplicateArray(src.pArrayResults, src.nLayers, copyBindingResult, releaseBindingResult);
}

void releaseBindingList(TBindingResultsList& list) {
    // The returned pointer can be dropped because the next line resets the whole list. That reset
    // also zeroes nLayers, which is needed here to release the positions of each layer.
    deleteArray(list.pArrayResults, list.nLayers, releaseBindingResult);
    list = TBindingResultsList();
}

// The pointer copy of the binding records: null for a null source, else a new record.
template <class T, class CopyMembers, class Release>
T* duplicateOrNull(T const* src, T* dst, CopyMembers copyMembers, Release release) {
    // A null source is answered before the helper is called, so dst is neither read nor changed in
    // that case.
    return src == nullptr ? nullptr : duplicateTopLevel(src, dst, copyMembers, release);
}

}  // namespace

TImageQualityCheckList* Duplicate(TImageQualityCheckList const* src, TImageQualityCheckList& dst) {
    return duplicateInto(src, dst, copyQualityList, releaseQualityList);
}

TImageQualityCheckList* Duplicate(TImageQualityCheckList const* src, TImageQualityCheckList* dst) {
    return duplicateTopLevel(src, dst, copyQualityList, releaseQualityList);
}

TImageQualityCheckList* Delete(TImageQualityCheckList* list) {
    return deleteTopLevel(list, releaseQualityList);
}

TImageQualityCheck* Duplicate(TImageQualityCheck const* src, TImageQualityCheck& dst) {
    return duplicateInto(src, dst, copyQualityCheck, releaseQualityCheck);
}

TImageQualityCheck* Duplicate(TImageQualityCheck const* src, TImageQualityCheck* dst) {
    return duplicateTopLevel(src, dst, copyQualityCheck, releaseQualityCheck);
}

TImageQualityCheck* Delete(TImageQualityCheck* check) {
    return deleteTopLevel(check, releaseQualityCheck);
}

TDatabaseCheck* Duplicate(TDatabaseCheck const* src, TDatabaseCheck& dst) {
    return duplicateInto(src, dst, copyDatabaseCheck, releaseDatabaseCheck);
}

TDatabaseCheck* Duplicate(TDatabaseCheck const* src, TDatabaseCheck* dst) {
    return duplicateTopLevel(src, dst, copyDatabaseCheck, releaseDatabaseCheck);
}

TDatabaseCheck* Delete(TDatabaseCheck* check) {
    return deleteTopLevel(check, releaseDatabaseCheck);
}

TBindingResultsList* Duplicate(TBindingResultsList const* src, TBindingResultsList& dst) {
    return duplicateInto(src, dst, copyBindingList, releaseBindingList);
}

TBindingResultsList* Duplicate(TBindingResultsList const* src, TBindingResultsList* dst) {
    return duplicateOrNull(src, dst, copyBindingList, releaseBindingList);
}

// Leaves the list's own memory alone, so it suits a list held by value; the pointer form below is
// for one allocated on its own.
TBindingResultsList* Delete(TBindingResultsList& list) {
    return releaseInPlace(&list, releaseBindingList);
}

TBindingResultsList* Delete(TBindingResultsList* list) {
    return deleteTopLevel(list, releaseBindingList);
}

TBindingResult* Duplicate(TBindingResult const* src, TBindingResult& dst) {
    return duplicateInto(src, dst, copyBindingResult, releaseBindingResult);
}

TBindingResult* Duplicate(TBindingResult const* src, TBindingResult* dst) {
    return duplicateOrNull(src, dst, copyBindingResult, releaseBindingResult);
}

TBindingResult* Delete(TBindingResult& result) {
    return releaseInPlace(&result, releaseBindingResult);
}

TBindingResult* Delete(TBindingResult* result) {
    return deleteTopLevel(result, releaseBindingResult);
}

TBindingPosition* Duplicate(TBindingPosition const* src, TBindingPosition& dst) {
    return duplicateOver(src, &dst, copyWhole<TBindingPosition>);
}

TBindingPosition* Duplicate(TBindingPosition const* src, TBindingPosition* dst) {
    // A position owns nothing, so zeroing stands in for the release routine that duplicateOrNull
    // expects.
    return duplicateOrNull(src, dst, copyWhole<TBindingPosition>, zeroWhole<TBindingPosition>);
}

TBindingPosition* Delete(TBindingPosition& position) {
    return zeroRecord(&position);
}

// Frees the position as well, so it must not be given an entry of a TBindingResult's array, which
// is deleted as a whole.
TBindingPosition* Delete(TBindingPosition* position) {
    return deleteTopLevel(position, zeroWhole<TBindingPosition>);
}

}  // namespace common::container
