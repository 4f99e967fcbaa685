// The merged text views and the images result's elements as JSON. Lists take their length from
// their JSON arrays, and the one outside count (the verified maps') is held to its array; pointer
// members of the packed records go through aligned locals.
#include "common/container/json/records_text_result_json.h"

#include <algorithm>
#include <cstring>

#include "common/container/json/json_arrays_impl.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/lights.h"
#include "common/container/records_graphics.h"
#include "common/container/records_text_result.h"

namespace common::container::json {

// Turns packed text and image result records into rapidjson trees and fills such records from JSON
// again. The pairs nest: a result writes its fields, a field its values, a value its symbols, and
// reading walks the same tree. In both directions the shared helpers of the unnamed namespace
// treat null texts and lists alike, so an omitted text comes back as null in a zero-filled record.
// A reader returns false only for a value that is not a filled object, or for a verified list
// without a usable count; other missing members are no error. The explicit instantiations emit the
// ArrayFromJson bodies here, so that code elsewhere can link to them from a declaration alone.
template bool ArrayFromJson<TTextSymbol>(rapidjson::Value&, TTextSymbol**, uint32_t*, const char*);
template bool ArrayFromJson<TTextValidity>(rapidjson::Value&, TTextValidity**, uint32_t*, const char*);
template bool ArrayFromJson<TTextComparison>(rapidjson::Value&, TTextComparison**, uint32_t*, const char*);
template bool ArrayFromJson<TTextFieldValue>(rapidjson::Value&, TTextFieldValue**, uint32_t*, const char*);
template bool ArrayFromJson<TTextField>(rapidjson::Value&, TTextField**, uint32_t*, const char*);
template bool ArrayFromJson<TTextSource>(rapidjson::Value&, TTextSource**, uint32_t*, const char*);
template bool ArrayFromJson<TImageFieldValue>(rapidjson::Value&, TImageFieldValue**, uint32_t*, const char*);
template bool ArrayFromJson<TImageField>(rapidjson::Value&, TImageField**, uint32_t*, const char*);
template bool ArrayFromJson<TImageSource>(rapidjson::Value&, TImageSource**, uint32_t*, const char*);

namespace {

// How far "Count" may exceed the length of "pFieldMaps" and still be believed. It is 64 bits wide
// so that adding it to an array size cannot wrap in the comparison.
constexpr uint64_t kCountSlack = 1024;
// A size in bytes that the loops below use as a number of entries. The two agree only while an
// entry of Matrix is one byte wide; with a wider entry type the loops would run past the end.
constexpr uint32_t kMatrixSize = sizeof(TVerifiedFieldMap::Matrix);

// A null text leaves the member out instead of writing a JSON null. Note that AddStringMember
// takes the text before the name, the reverse of the order used here.
void addText(rapidjson::Value& object, const char* name, const char* text, Allocator& allocator) {
    if (text != nullptr) {
        AddStringMember(object, text, name, true, allocator);
    }
}

// Serves as the test for "no rectangle". Leaving out an all-zero rectangle loses nothing, because
// the reader starts from a zero-filled record and ends with the same four zeros.
bool isZero(const tagRECT& rect) {
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

// The same presence test for a chip origin: one nonzero word of the four is enough for the origin
// to be written, with its zero words included.
bool isZero(const TRfidOrigin& origin) {
    return origin.dg == 0 && origin.dgTag == 0 && origin.tagEntry == 0 && origin.entryView == 0;
}

// An array of one object per record; [] for a null pointer or a count of 0.
template <class T>
rapidjson::Value listToJson(const T* records, uint32_t count, Allocator& allocator) {
    rapidjson::Value array(rapidjson::kArrayType);
    if (records != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            // The ToJson overload is chosen by T, so it has to be declared before this template;
            // the header does that for the element types used here. PushBack moves the new value
            // into the array, which is why the same allocator has to serve the whole tree.
            array.PushBack(ToJson(records[i], allocator), allocator);
        }
    }
    return array;
}

// Carries a list's pointer and count back by value, so callers can assign packed members without
// handing out their addresses. It owns nothing: the array belongs to the record once both parts
// are stored there.
template <class T>
struct List {
    T* records;
    uint32_t count;
};

// The counted array reader over copies of a packed record's pointer and count.
template <class T>
List<T> listFromJson(rapidjson::Value& object, const char* name, T* records, uint32_t count) {
    // The parameters are local copies, so their addresses are properly aligned even when the
    // record's own members are not.
    ArrayFromJson<T>(object, &records, &count, name);
    // Both parts are returned whatever ArrayFromJson reported, since it may have changed one of
    // them without reading an element. Given pointer p and count 3, an empty array yields {p, 0}
    // and a missing member yields {null, 3}.
    return {records, count};
}

// A text member replaces the pointer it is given only when it is a string.
char* textFromJson(rapidjson::Value& object, const char* name, char* field) {
    // Callers pass in the current pointer and assign the result to the same member, so a missing
    // text is a plain self-assignment. When a new text is found the old buffer is not released
    // here, so a record that already owns one needs it handled beforehand.
    char* const text = charArrayFromJson(object, name);
    return text != nullptr ? text : field;
}

}  // namespace

rapidjson::Value ToJson(const TRfidOrigin& origin, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("dg", rapidjson::Value(origin.dg), allocator);
    object.AddMember("dgTag", rapidjson::Value(origin.dgTag), allocator);
    object.AddMember("tagEntry", rapidjson::Value(origin.tagEntry), allocator);
    object.AddMember("entryView", rapidjson::Value(origin.entryView), allocator);
    return object;
}

// Reads the four words independently and ignores the single results, so a partial origin is
// accepted. True means that the object check passed, not that one of the words was present.
bool FromJson(rapidjson::Value& value, TRfidOrigin& origin) {
    if (!isFilledObject(value)) {
        return false;
    }
    intFromJson(value, origin.dg, "dg");
    intFromJson(value, origin.dgTag, "dgTag");
    intFromJson(value, origin.tagEntry, "tagEntry");
    intFromJson(value, origin.entryView, "entryView");
    return true;
}

rapidjson::Value ToJson(const TVerifiedFieldMap& map, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("FieldType", rapidjson::Value(map.FieldType), allocator);
    // The 16-bit members are widened explicitly, so they are stored as unsigned JSON numbers.
    object.AddMember("wFieldType", rapidjson::Value(static_cast<unsigned>(map.wFieldType)), allocator);
    object.AddMember("wLCID", rapidjson::Value(static_cast<unsigned>(map.wLCID)), allocator);
    addText(object, "Field_MRZ", map.Field_MRZ, allocator);
    addText(object, "Field_RFID", map.Field_RFID, allocator);
    addText(object, "Field_Visual", map.Field_Visual, allocator);
    addText(object, "Field_Barcode", map.Field_Barcode, allocator);
    rapidjson::Value matrix(rapidjson::kArrayType);
    for (uint32_t i = 0; i < kMatrixSize; ++i) {
        matrix.PushBack(rapidjson::Value(static_cast<unsigned>(map.Matrix[i])), allocator);
    }
    // AddMember moves the array into the object and leaves `matrix` a JSON null, so it has to be
    // filled completely before this call.
    object.AddMember("Matrix", matrix, allocator);
    return object;
}

// Fills one map. The list reader below calls it on freshly zeroed entries and ignores its result,
// so an element that is not a filled object simply stays an all-zero map.
bool FromJson(rapidjson::Value& value, TVerifiedFieldMap& map) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, map.FieldType, "FieldType");
    uint16FromJson(value, map.wFieldType, "wFieldType");
    uint16FromJson(value, map.wLCID, "wLCID");
    // Assigned directly, without the fallback of textFromJson: reading into a map that already
    // holds texts drops those pointers without freeing them.
    map.Field_MRZ = charArrayFromJson(value, "Field_MRZ");
    map.Field_RFID = charArrayFromJson(value, "Field_RFID");
    map.Field_Visual = charArrayFromJson(value, "Field_Visual");
    map.Field_Barcode = charArrayFromJson(value, "Field_Barcode");
    rapidjson::Value& matrix = GetMember(value, "Matrix");
    if (matrix.IsArray()) {
        // An array shorter than Matrix sets only the leading entries, and the surplus of a longer
        // one is ignored. If "Matrix" is not an array at all, the entries keep their values.
        const uint32_t read = std::min(matrix.Size(), kMatrixSize);
        for (uint32_t i = 0; i < read; ++i) {
            // Elements that are not integers leave their entry as it was.
            const rapidjson::Value& element = matrix[i];
            // Non-negative integers take this branch and negative ones the next. Both keep just
            // the low eight bits: 300 is stored as 44 and -1 as 255. A number written as 2.0 is a
            // double to rapidjson and matches neither.
            if (element.IsUint64()) {
                map.Matrix[i] = static_cast<uint8_t>(element.GetUint64());
            } else if (element.IsInt64()) {
                map.Matrix[i] = static_cast<uint8_t>(element.GetInt64());
            }
        }
    }
    return true;
}

rapidjson::Value ToJson(const TListVerifiedFields& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Count", rapidjson::Value(list.Count), allocator);
    object.AddMember("pFieldMaps", listToJson<TVerifiedFieldMap>(list.pFieldMaps, list.Count, allocator),
                     allocator);
    addText(object, "pDateFormat", list.pDateFormat, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TListVerifiedFields& list) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Read into a local first, so that the list is still untouched when "Count" is unusable and
    // the function gives up.
    uint32_t count = 0;
    if (!uintFromJson(value, count, "Count")) {
        return false;
    }
    list.Count = count;
    rapidjson::Value& maps = GetMember(value, "pFieldMaps");
    if (maps.IsArray()) {
        // A count from outside sizes the allocation only within a small slack of its array.
        if (static_cast<uint64_t>(count) > static_cast<uint64_t>(maps.Size()) + kCountSlack) {
            count = maps.Size();
        }
        // The trailing parentheses zero the entries, which matters because more may be allocated
        // than are read. "Count" 5 with 3 elements gives three maps read and two all-zero ones;
        // with an empty array all five are zero.
        auto* entries = new TVerifiedFieldMap[count]();
        // Guards the opposite case, an array longer than the allocation: "Count" 2 with 3 elements
        // reads two maps and ignores the third.
        const uint32_t read = std::min(maps.Size(), count);
        for (uint32_t i = 0; i < read; ++i) {
            FromJson(maps[i], entries[i]);
        }
        // Stored again because the limit above may have lowered it; the count must match the
        // allocation that pFieldMaps now points to.
        list.Count = count;
        list.pFieldMaps = entries;
    } else {
        list.pFieldMaps = nullptr;
    }
    // Replaced outright, so a missing date format leaves null and not the earlier pointer.
    list.pDateFormat = charArrayFromJson(value, "pDateFormat");
    return true;
}

rapidjson::Value ToJson(const TTextSymbol& symbol, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("code", rapidjson::Value(symbol.code), allocator);
    object.AddMember("probability", rapidjson::Value(symbol.probability), allocator);
    if (!isZero(symbol.rect)) {
        object.AddMember("rect", ToJson(symbol.rect, allocator), allocator);
    }
    return object;
}

bool FromJson(rapidjson::Value& value, TTextSymbol& symbol) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, symbol.code, "code");
    uintFromJson(value, symbol.probability, "probability");
    // The result is ignored on purpose: the writer omits an all-zero rectangle, so a symbol
    // without "rect" is normal input.
    FromJson(GetMember(value, "rect"), symbol.rect);
    return true;
}

rapidjson::Value ToJson(const TTextValidity& validity, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    addText(object, "source", validity.source, allocator);
    object.AddMember("status", rapidjson::Value(validity.status), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TTextValidity& validity) {
    if (!isFilledObject(value)) {
        return false;
    }
    // The old pointer goes in as the fallback, so a missing "source" does not clear the field.
    validity.source = textFromJson(value, "source", validity.source);
    uintFromJson(value, validity.status, "status");
    return true;
}

rapidjson::Value ToJson(const TTextComparison& comparison, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    addText(object, "sourceLeft", comparison.sourceLeft, allocator);
    addText(object, "sourceRight", comparison.sourceRight, allocator);
    object.AddMember("status", rapidjson::Value(comparison.status), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TTextComparison& comparison) {
    if (!isFilledObject(value)) {
        return false;
    }
    comparison.sourceLeft = textFromJson(value, "sourceLeft", comparison.sourceLeft);
    comparison.sourceRight = textFromJson(value, "sourceRight", comparison.sourceRight);
    uintFromJson(value, comparison.status, "status");
    return true;
}

rapidjson::Value ToJson(const TTextFieldValue& value, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    addText(object, "value", value.value, allocator);
    addText(object, "originalValue", value.originalValue, allocator);
    object.AddMember("originalValidity", rapidjson::Value(value.originalValidity), allocator);
    addText(object, "source", value.source, allocator);
    object.AddMember("containerType", rapidjson::Value(value.containerType), allocator);
    object.AddMember("pageIndex", rapidjson::Value(value.pageIndex), allocator);
    // The rectangle and the chip origin are tested separately, so a value can carry both, one or
    // neither. The image value further down writes at most one of them.
    if (!isZero(value.fieldRect)) {
        object.AddMember("fieldRect", ToJson(value.fieldRect, allocator), allocator);
    }
    if (!isZero(value.rfidOrigin)) {
        object.AddMember("rfidOrigin", ToJson(value.rfidOrigin, allocator), allocator);
    }
    object.AddMember("probability", rapidjson::Value(value.probability), allocator);
    // No count is written, as the array length stands for it. A null pointer with a count of 3 is
    // written as an empty array and read back into a zero-filled record as null and 0.
    object.AddMember("originalSymbols",
                     listToJson<TTextSymbol>(value.originalSymbols, value.originalSymbolsCount, allocator),
                     allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TTextFieldValue& record) {
    if (!isFilledObject(value)) {
        return false;
    }
    record.value = textFromJson(value, "value", record.value);
    record.originalValue = textFromJson(value, "originalValue", record.originalValue);
    record.source = textFromJson(value, "source", record.source);
    uintFromJson(value, record.originalValidity, "originalValidity");
    uintFromJson(value, record.containerType, "containerType");
    uintFromJson(value, record.pageIndex, "pageIndex");
    // Both locations are tried regardless of containerType and of each other, matching the two
    // separate tests in the writer.
    FromJson(GetMember(value, "fieldRect"), record.fieldRect);
    FromJson(GetMember(value, "rfidOrigin"), record.rfidOrigin);
    uintFromJson(value, record.probability, "probability");
    const List<TTextSymbol> originalSymbols = listFromJson<TTextSymbol>(
        value, "originalSymbols", record.originalSymbols, record.originalSymbolsCount);
    // Pointer and count have to be stored together. Updating just one would pair the new array
    // with the old length, or the reverse.
    record.originalSymbols = originalSymbols.records;
    record.originalSymbolsCount = originalSymbols.count;
    return true;
}

rapidjson::Value ToJson(const TTextField& field, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("fieldType", rapidjson::Value(static_cast<unsigned>(field.fieldType)), allocator);
    addText(object, "fieldName", field.fieldName, allocator);
    object.AddMember("lcid", rapidjson::Value(static_cast<unsigned>(field.lcid)), allocator);
    addText(object, "lcidName", field.lcidName, allocator);
    object.AddMember("status", rapidjson::Value(field.status), allocator);
    addText(object, "value", field.value, allocator);
    // The per-record ToJson is called for each value and writes that value's symbols in turn, so
    // the whole subtree is finished before it is attached to the field.
    object.AddMember("valueList", listToJson<TTextFieldValue>(field.valueList, field.valueCount, allocator),
                     allocator);
    object.AddMember("validityStatus", rapidjson::Value(field.validityStatus), allocator);
    object.AddMember("validityList",
                     listToJson<TTextValidity>(field.validityList, field.validityCount, allocator),
                     allocator);
    object.AddMember("comparisonStatus", rapidjson::Value(field.comparisonStatus), allocator);
    object.AddMember("comparisonList",
                     listToJson<TTextComparison>(field.comparisonList, field.comparisonCount, allocator),
                     allocator);
    return object;
}

// Reads the scalars, the texts and three independent lists. A list that is missing does not stop
// the ones after it, and the function still returns true.
bool FromJson(rapidjson::Value& value, TTextField& field) {
    if (!isFilledObject(value)) {
        return false;
    }
    uint16FromJson(value, field.fieldType, "fieldType");
    field.fieldName = textFromJson(value, "fieldName", field.fieldName);
    uint16FromJson(value, field.lcid, "lcid");
    field.lcidName = textFromJson(value, "lcidName", field.lcidName);
    uintFromJson(value, field.status, "status");
    field.value = textFromJson(value, "value", field.value);
    const List<TTextFieldValue> valueList =
        listFromJson<TTextFieldValue>(value, "valueList", field.valueList, field.valueCount);
    field.valueList = valueList.records;
    field.valueCount = valueList.count;
    uintFromJson(value, field.validityStatus, "validityStatus");
    // Each list is read with its own pointer and count as the starting state, so the outcome for
    // one has no effect on the other two.
    const List<TTextValidity> validityList =
        listFromJson<TTextValidity>(value, "validityList", field.validityList, field.validityCount);
    field.validityList = validityList.records;
    field.validityCount = validityList.count;
    uintFromJson(value, field.comparisonStatus, "comparisonStatus");
    const List<TTextComparison> comparisonList =
        listFromJson<TTextComparison>(value, "comparisonList", field.comparisonList, field.comparisonCount);
    field.comparisonList = comparisonList.records;
    field.comparisonCount = comparisonList.count;
    return true;
}

rapidjson::Value ToJson(const TTextSource& source, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    addText(object, "source", source.source, allocator);
    object.AddMember("containerType", rapidjson::Value(source.containerType), allocator);
    object.AddMember("validityStatus", rapidjson::Value(source.validityStatus), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TTextSource& source) {
    if (!isFilledObject(value)) {
        return false;
    }
    source.source = textFromJson(value, "source", source.source);
    uintFromJson(value, source.containerType, "containerType");
    uintFromJson(value, source.validityStatus, "validityStatus");
    return true;
}

// Top of the text tree. The nested objects are moved upward, not copied, so the returned value
// stays valid only as long as the allocator it was built with.
rapidjson::Value ToJson(const TTextResult& result, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("status", rapidjson::Value(result.status), allocator);
    object.AddMember("validityStatus", rapidjson::Value(result.validityStatus), allocator);
    object.AddMember("comparisonStatus", rapidjson::Value(result.comparisonStatus), allocator);
    addText(object, "dateFormat", result.dateFormat, allocator);
    object.AddMember("fieldList", listToJson<TTextField>(result.fieldList, result.fieldCount, allocator),
                     allocator);
    object.AddMember(
        "availableSourceList",
        listToJson<TTextSource>(result.availableSourceList, result.availableSourceCount, allocator),
        allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TTextResult& result) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, result.status, "status");
    uintFromJson(value, result.validityStatus, "validityStatus");
    uintFromJson(value, result.comparisonStatus, "comparisonStatus");
    result.dateFormat = textFromJson(value, "dateFormat", result.dateFormat);
    // Reading a field also reads the lists inside it, so after this call the record holds nested
    // arrays that have to be released from the innermost outward.
    const List<TTextField> fieldList =
        listFromJson<TTextField>(value, "fieldList", result.fieldList, result.fieldCount);
    result.fieldList = fieldList.records;
    result.fieldCount = fieldList.count;
    const List<TTextSource> availableSourceList = listFromJson<TTextSource>(
        value, "availableSourceList", result.availableSourceList, result.availableSourceCount);
    result.availableSourceList = availableSourceList.records;
    result.availableSourceCount = availableSourceList.count;
    return true;
}

rapidjson::Value ToJson(const TImageFieldValue& value, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    addText(object, "value", value.value, allocator);
    addText(object, "originalValue", value.originalValue, allocator);
    addText(object, "source", value.source, allocator);
    object.AddMember("containerType", rapidjson::Value(value.containerType), allocator);
    object.AddMember("pageIndex", rapidjson::Value(value.pageIndex), allocator);
    object.AddMember("lightIndex", rapidjson::Value(value.lightIndex), allocator);
    // The rectangle decides whether a location is written and containerType decides which one. The
    // rectangle test comes first, so for a chip container too an all-zero fieldRect means that
    // rfidOrigin is not written.
    if (!isZero(value.fieldRect)) {
        if (isRfidContainer(static_cast<int>(value.containerType))) {
            object.AddMember("rfidOrigin", ToJson(value.rfidOrigin, allocator), allocator);
        } else {
            object.AddMember("fieldRect", ToJson(value.fieldRect, allocator), allocator);
        }
    }
    object.AddMember("originalPageIndex", rapidjson::Value(value.originalPageIndex), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TImageFieldValue& record) {
    if (!isFilledObject(value)) {
        return false;
    }
    record.value = textFromJson(value, "value", record.value);
    record.originalValue = textFromJson(value, "originalValue", record.originalValue);
    record.source = textFromJson(value, "source", record.source);
    uintFromJson(value, record.containerType, "containerType");
    uintFromJson(value, record.pageIndex, "pageIndex");
    uintFromJson(value, record.lightIndex, "lightIndex");
    // The order gives "fieldRect" precedence: the origin is read only when the rectangle reader
    // returns false. containerType plays no part in this choice, although the writer chose by it.
    if (!FromJson(GetMember(value, "fieldRect"), record.fieldRect)) {
        FromJson(GetMember(value, "rfidOrigin"), record.rfidOrigin);
    }
    uintFromJson(value, record.originalPageIndex, "originalPageIndex");
    return true;
}

rapidjson::Value ToJson(const TImageField& field, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("fieldType", rapidjson::Value(field.fieldType), allocator);
    addText(object, "fieldName", field.fieldName, allocator);
    object.AddMember("valueList", listToJson<TImageFieldValue>(field.valueList, field.valueCount, allocator),
                     allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TImageField& field) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, field.fieldType, "fieldType");
    field.fieldName = textFromJson(value, "fieldName", field.fieldName);
    // Elements are image values, whose reader picks the location member; the field itself only
    // takes over the resulting pointer and count.
    const List<TImageFieldValue> valueList =
        listFromJson<TImageFieldValue>(value, "valueList", field.valueList, field.valueCount);
    field.valueList = valueList.records;
    field.valueCount = valueList.count;
    return true;
}

rapidjson::Value ToJson(const TImageSource& source, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    addText(object, "source", source.source, allocator);
    object.AddMember("containerType", rapidjson::Value(source.containerType), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TImageSource& source) {
    if (!isFilledObject(value)) {
        return false;
    }
    source.source = textFromJson(value, "source", source.source);
    uintFromJson(value, source.containerType, "containerType");
    return true;
}

rapidjson::Value ToJson(const TImagesResult& result, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    rapidjson::Value fields(rapidjson::kArrayType);
    // The pointer is copied to a local once and indexed from there. If it is null the loop is
    // skipped whatever fieldCount says, and the member becomes an empty array.
    const TImageField* const fieldList = result.fieldList;
    if (fieldList != nullptr) {
        for (uint32_t i = 0; i < result.fieldCount; ++i) {
            fields.PushBack(ToJson(fieldList[i], allocator), allocator);
        }
    }
    // Moves the finished array into the object; `fields` is a JSON null afterwards and must not be
    // filled any further.
    object.AddMember("fieldList", fields, allocator);
    rapidjson::Value sources(rapidjson::kArrayType);
    const TImageSource* const sourceList = result.availableSourceList;
    if (sourceList != nullptr) {
        for (uint32_t i = 0; i < result.availableSourceCount; ++i) {
            sources.PushBack(ToJson(sourceList[i], allocator), allocator);
        }
    }
    object.AddMember("availableSourceList", sources, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TImagesResult& result) {
    // An empty object counts as a failure and leaves both lists as they were. An object with only
    // unrelated members passes, and then both lists are treated as missing.
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    // ArrayFromJson wants the addresses of a pointer and a count, so aligned copies stand in for
    // the packed members.
    TImageField* fields = result.fieldList;
    uint32_t fieldCount = result.fieldCount;
    ArrayFromJson<TImageField>(value, &fields, &fieldCount, "fieldList");
    // Stored back without looking at the result, because a missing "fieldList" also changes the
    // pointer. The sources below are read either way.
    result.fieldList = fields;
    result.fieldCount = fieldCount;
    TImageSource* sources = result.availableSourceList;
    uint32_t sourceCount = result.availableSourceCount;
    ArrayFromJson<TImageSource>(value, &sources, &sourceCount, "availableSourceList");
    result.availableSourceList = sources;
    result.availableSourceCount = sourceCount;
    return true;
}

}  // namespace common::container::json
