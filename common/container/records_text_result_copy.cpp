// Deep copy and release of the text result and verified field records. Released statuses read
// 2 where the library's "not checked" code belongs (validity of fields and sources), else 0.
#include "common/container/records_text_result_copy.h"

#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "common/container/copy_conventions.h"

namespace common::container {

namespace {

// Copies and frees two separate trees: a text result with its fields, values and sources, and a
// list of verified field maps. Every record type has a copy and a release function that parents
// pass down to array helpers, and the public overloads only bind such a pair to a convention
// helper. Strings are duplicated at each level, so a copy shares no memory with its source. The
// verified list is the exception to plain copying, as its maps are sorted on the way.
constexpr uint32_t uncheckedValidity = 2;

// The text field lists are copied only when they hold entries; otherwise the count alone.
template <class T, class CopyMembers, class Release>
T* duplicateNonEmpty(T const* src, uint32_t count, CopyMembers copyMembers, Release release) {
    // A count of 0 gives null even when the source pointer is set, so an empty list in a copied
    // field is never an allocated array.
    return count == 0 ? nullptr : duplicateArray(src, count, copyMembers, release);
}

void copyValidity(TTextValidity const& src, TTextValidity& dst) {
    // The copy owns its own string; assigning the pointer would make both records free the same
    // memory.
    dst.source = Duplicate(src.source);
    dst.status = src.status;
}

void releaseValidity(TTextValidity& validity) {
    // Storing the result back replaces the freed address, so the record no longer points at
    // released text.
    validity.source = Delete(validity.source);
    // Goes to 0, unlike the validityStatus of a field or a source, which is reset to
    // uncheckedValidity.
    validity.status = 0;
}

void copyComparison(TTextComparison const& src, TTextComparison& dst) {
    dst.sourceLeft = Duplicate(src.sourceLeft);
    dst.sourceRight = Duplicate(src.sourceRight);
    dst.status = src.status;
}

void releaseComparison(TTextComparison& comparison) {
    comparison.sourceLeft = Delete(comparison.sourceLeft);
    comparison.sourceRight = Delete(comparison.sourceRight);
    comparison.status = 0;
}

void copySource(TTextSource const& src, TTextSource& dst) {
    dst.source = Duplicate(src.source);
    dst.containerType = src.containerType;
    dst.validityStatus = src.validityStatus;
}

void releaseSource(TTextSource& source) {
    source.source = Delete(source.source);
    source.containerType = 0;
    source.validityStatus = uncheckedValidity;
}

void copyValue(TTextFieldValue const& src, TTextFieldValue& dst) {
    dst.value = Duplicate(src.value);
    dst.originalValue = Duplicate(src.originalValue);
    dst.source = Duplicate(src.source);
    dst.originalValidity = src.originalValidity;
    dst.containerType = src.containerType;
    dst.pageIndex = src.pageIndex;
    dst.fieldRect = src.fieldRect;
    dst.rfidOrigin = src.rfidOrigin;
    dst.probability = src.probability;
    dst.originalSymbolsCount = src.originalSymbolsCount;
    // Symbols hold no pointers, so the flat helper is enough and no release function is passed. A
    // count of 0 gives null, as in duplicateNonEmpty.
    dst.originalSymbols = src.originalSymbolsCount == 0
                              ? nullptr
                              : duplicateFlatArray(src.originalSymbols, src.originalSymbolsCount);
}

void releaseValue(TTextFieldValue& value) {
    value.value = Delete(value.value);
    value.originalValue = Delete(value.originalValue);
    value.source = Delete(value.source);
    // Reset to 0, not to uncheckedValidity: that code is used here only for members named
    // validityStatus.
    value.originalValidity = 0;
    value.containerType = 0;
    value.pageIndex = 0;
    value.fieldRect = tagRECT();
    value.rfidOrigin = TRfidOrigin();
    value.probability = 0;
    // Needs no count, unlike the deleteArray calls, because there is nothing to free inside the
    // entries.
    delete[] value.originalSymbols;  // symbols own nothing
    value.originalSymbols = nullptr;
    value.originalSymbolsCount = 0;
}

// The three lists are independent: each has its own count and may be empty while the others are
// filled. Strings and lists are all new allocations owned by dst.
void copyField(TTextField const& src, TTextField& dst) {
    dst.fieldType = src.fieldType;
    dst.lcid = src.lcid;
    dst.status = src.status;
    dst.validityStatus = src.validityStatus;
    dst.comparisonStatus = src.comparisonStatus;
    dst.fieldName = Duplicate(src.fieldName);
    dst.lcidName = Duplicate(src.lcidName);
    dst.value = Duplicate(src.value);
    dst.validityCount = src.validityCount;
    // The release function passed along must match the copy function, since it has to free exactly
    // the strings that copyValidity allocates.
    dst.validityList = duplicateNonEmpty(src.validityList, src.validityCount, copyValidity, releaseValidity);
    dst.comparisonCount = src.comparisonCount;
    dst.comparisonList =
        duplicateNonEmpty(src.comparisonList, src.comparisonCount, copyComparison, releaseComparison);
    dst.valueCount = src.valueCount;
    dst.valueList = duplicateNonEmpty(src.valueList, src.valueCount, copyValue, releaseValue);
}

void releaseField(TTextField& field) {
    field.fieldType = 0;
    field.fieldName = Delete(field.fieldName);
    field.lcidName = Delete(field.lcidName);
    field.value = Delete(field.value);
    field.lcid = 0;
    field.status = 0;
    // The list is freed while valueCount still tells how many values own strings; clearing the
    // count first would leak them. The same order holds for the two lists below.
    field.valueList = deleteArray(field.valueList, field.valueCount, releaseValue);
    field.valueCount = 0;
    field.validityStatus = uncheckedValidity;
    field.validityList = deleteArray(field.validityList, field.validityCount, releaseValidity);
    field.validityCount = 0;
    field.comparisonStatus = 0;
    field.comparisonList = deleteArray(field.comparisonList, field.comparisonCount, releaseComparison);
    field.comparisonCount = 0;
}

// Both lists get an array, an empty one for a count of 0, whose entries stay zero when the
// source has none.
void copyResult(TTextResult const& src, TTextResult& dst) {
    dst.status = src.status;
    dst.validityStatus = src.validityStatus;
    dst.comparisonStatus = src.comparisonStatus;
    dst.dateFormat = Duplicate(src.dateFormat);
    dst.fieldCount = src.fieldCount;
    // Uses copyToNewArray where copyField uses duplicateNonEmpty: a result with fieldCount 0 gets
    // a non-null empty array, while a field with valueCount 0 gets null. Code that tests these
    // pointers sees the difference.
    dst.fieldList = copyToNewArray(src.fieldList, src.fieldCount, copyField, releaseField);
    dst.availableSourceCount = src.availableSourceCount;
    dst.availableSourceList =
        copyToNewArray(src.availableSourceList, src.availableSourceCount, copySource, releaseSource);
}

void releaseResult(TTextResult& result) {
    result.status = 0;
    // A released result therefore differs from a zero-filled one, whose validityStatus would be 0.
    result.validityStatus = uncheckedValidity;
    result.comparisonStatus = 0;
    result.dateFormat = Delete(result.dateFormat);
    // Each field frees its own strings and lists through releaseField before the array is deleted,
    // so fieldCount must still be intact.
    result.fieldList = deleteArray(result.fieldList, result.fieldCount, releaseField);
    result.fieldCount = 0;
    result.availableSourceList =
        deleteArray(result.availableSourceList, result.availableSourceCount, releaseSource);
    result.availableSourceCount = 0;
}

void copyMap(TVerifiedFieldMap const& src, TVerifiedFieldMap& dst) {
    // Copies field type and language in one step, because wFieldType and wLCID overlay this
    // number.
    dst.FieldType = src.FieldType;
    dst.Field_MRZ = Duplicate(src.Field_MRZ);
    dst.Field_RFID = Duplicate(src.Field_RFID);
    dst.Field_Visual = Duplicate(src.Field_Visual);
    dst.Field_Barcode = Duplicate(src.Field_Barcode);
    // Takes the ten matrix bytes only; the two padding bytes after them are not written.
    std::memcpy(dst.Matrix, src.Matrix, sizeof(dst.Matrix));
}

void releaseMap(TVerifiedFieldMap& map) {
    map.FieldType = 0;
    map.Field_MRZ = Delete(map.Field_MRZ);
    map.Field_RFID = Delete(map.Field_RFID);
    map.Field_Visual = Delete(map.Field_Visual);
    map.Field_Barcode = Delete(map.Field_Barcode);
    std::memset(map.Matrix, 0, sizeof(map.Matrix));
}

// Whether `a` goes before `b`: smaller field type, or the same field type and a larger
// language identifier.
bool precedes(TVerifiedFieldMap const& a, TVerifiedFieldMap const& b) {
    uint16_t const typeA = a.wFieldType;
    uint16_t const typeB = b.wFieldType;
    // Type 3 goes before type 5 whatever the languages; within type 5, language 1033 goes before
    // language 0. The halves are compared separately because the combined FieldType would, on a
    // little-endian machine, rank language above type. Equal keys give false both ways, so such
    // maps are never swapped directly with each other.
    return typeA < typeB || (typeA == typeB && a.wLCID > b.wLCID);
}

// The maps in copy order, as views of the source records. The exchange sort fixes the order of
// maps with equal keys, which stored results and their readers see.
std::vector<TVerifiedFieldMap> sortedMaps(TVerifiedFieldMap const* maps, size_t count) {
    // Sorting moves indexes, not records, which leaves the caller's array untouched.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    for (size_t j = 0; j < count; ++j) {
        for (size_t k = j + 1; k < count; ++k) {
            // Not a stable sort. With types 5, 5, 3 in one language, the order 0, 1, 2 becomes 2,
            // 1, 0: the third map is swapped with the first, which lands behind its equal. A
            // stable library sort would give 2, 0, 1 and so change the output. A list already in
            // order sees no swap, so copying a copy keeps its order.
            if (precedes(maps[order[k]], maps[order[j]])) {
                std::swap(order[j], order[k]);
            }
        }
    }
    std::vector<TVerifiedFieldMap> views(count);
    for (size_t i = 0; i < count; ++i) {
        // A shallow copy: the view's string pointers still belong to the source record. Views must
        // not be passed to releaseMap, and they are valid only as long as the source is.
        views[i] = maps[order[i]];
    }
    return views;
}

void copyVerifiedList(TListVerifiedFields const& src, TListVerifiedFields& dst) {
    dst.Count = src.Count;
    // With no source array, pFieldMaps stays null from the zero-filled target while Count keeps
    // the source's number.
    if (src.pFieldMaps != nullptr) {
        std::vector<TVerifiedFieldMap> const views = sortedMaps(src.pFieldMaps, src.Count);
        // copyMap duplicates the strings here, so nothing in dst refers to the views once the
        // vector is gone. For a Count of 0 the vector is empty and data() may be null.
        dst.pFieldMaps = copyToNewArray(views.data(), src.Count, copyMap, releaseMap);
    }
    dst.pDateFormat = Duplicate(src.pDateFormat);
}

void releaseVerifiedList(TListVerifiedFields& list) {
    // Count must still match the array so that the four strings of every map are freed.
    list.pFieldMaps = deleteArray(list.pFieldMaps, list.Count, releaseMap);
    list.Count = 0;
    list.pDateFormat = Delete(list.pDateFormat);
}

}  // namespace

TTextResult* Duplicate(TTextResult const* src, TTextResult& dst) {
    return duplicateInto(src, dst, copyResult, releaseResult);
}

TTextResult* Duplicate(TTextResult const* src, TTextResult* dst) {
    // The pointer form of a whole result goes through the top-level helper, whereas the records
    // nested in it use duplicateElement.
    return duplicateTopLevel(src, dst, copyResult, releaseResult);
}

TTextResult* Delete(TTextResult* result) {
    return deleteTopLevel(result, releaseResult);
}

TTextField* Duplicate(TTextField const* src, TTextField& dst) {
    return duplicateInto(src, dst, copyField, releaseField);
}

TTextField* Duplicate(TTextField const* src, TTextField* dst) {
    return duplicateElement(src, dst, copyField, releaseField);
}

TTextField* Delete(TTextField& field) {
    // Resets through releaseField and not by plain zeroing, so the field's validityStatus reads 2
    // afterwards.
    return releaseInPlace(&field, releaseField);
}

TTextFieldValue* Duplicate(TTextFieldValue const* src, TTextFieldValue& dst) {
    return duplicateInto(src, dst, copyValue, releaseValue);
}

TTextFieldValue* Duplicate(TTextFieldValue const* src, TTextFieldValue* dst) {
    return duplicateElement(src, dst, copyValue, releaseValue);
}

TTextFieldValue* Delete(TTextFieldValue& value) {
    return releaseInPlace(&value, releaseValue);
}

TTextSource* Duplicate(TTextSource const* src, TTextSource& dst) {
    return duplicateInto(src, dst, copySource, releaseSource);
}

TTextSource* Duplicate(TTextSource const* src, TTextSource* dst) {
    return duplicateElement(src, dst, copySource, releaseSource);
}

TTextSource* Delete(TTextSource& source) {
    return releaseInPlace(&source, releaseSource);
}

TTextValidity* Duplicate(TTextValidity const* src, TTextValidity& dst) {
    return duplicateInto(src, dst, copyValidity, releaseValidity);
}

TTextValidity* Duplicate(TTextValidity const* src, TTextValidity* dst) {
    return duplicateElement(src, dst, copyValidity, releaseValidity);
}

TTextValidity* Delete(TTextValidity& validity) {
    return releaseInPlace(&validity, releaseValidity);
}

TTextComparison* Duplicate(TTextComparison const* src, TTextComparison& dst) {
    return duplicateInto(src, dst, copyComparison, releaseComparison);
}

TTextComparison* Duplicate(TTextComparison const* src, TTextComparison* dst) {
    return duplicateElement(src, dst, copyComparison, releaseComparison);
}

TTextComparison* Delete(TTextComparison& comparison) {
    return releaseInPlace(&comparison, releaseComparison);
}

TTextSymbol* Duplicate(TTextSymbol const* src, TTextSymbol& dst) {
    // A symbol owns nothing, so this is a plain overwrite with no release function. The reference
    // form passes the address on and behaves like the pointer form below.
    return duplicateOver(src, &dst, copyWhole<TTextSymbol>);
}

TTextSymbol* Duplicate(TTextSymbol const* src, TTextSymbol* dst) {
    return duplicateOver(src, dst, copyWhole<TTextSymbol>);
}

TTextSymbol* Delete(TTextSymbol& symbol) {
    return zeroRecord(&symbol);
}

TListVerifiedFields* Duplicate(TListVerifiedFields const* src, TListVerifiedFields& dst) {
    // The copy's maps come out in sorted order, so an index into the source list need not name the
    // same map in the copy.
    return duplicateInto(src, dst, copyVerifiedList, releaseVerifiedList);
}

TListVerifiedFields* Duplicate(TListVerifiedFields const* src, TListVerifiedFields* dst) {
    return duplicateTopLevel(src, dst, copyVerifiedList, releaseVerifiedList);
}

TListVerifiedFields* Delete(TListVerifiedFields* list) {
    return deleteTopLevel(list, releaseVerifiedList);
}

TVerifiedFieldMap* Duplicate(TVerifiedFieldMap const* src, TVerifiedFieldMap& dst) {
    // Copies one map as it is; sorting happens only when a whole list is copied.
    return duplicateInto(src, dst, copyMap, releaseMap);
}

TVerifiedFieldMap* Duplicate(TVerifiedFieldMap const* src, TVerifiedFieldMap* dst) {
    return duplicateElement(src, dst, copyMap, releaseMap);
}

TVerifiedFieldMap* Delete(TVerifiedFieldMap& map) {
    return releaseInPlace(&map, releaseMap);
}

TVerifiedFieldMap* Delete(TVerifiedFieldMap* map) {
    // Frees the four strings and clears the key and matrix through releaseMap, just as the
    // reference form does.
    return releaseInPlace(map, releaseMap);
}

}  // namespace common::container
