// A document template's text fields as JSON. Fixed texts are copied into the document (a text
// referred to in place would tie the JSON value to the record's lifetime) and read back only
// when they fit; fixed arrays are read in place, so no list longer than the record's own room is
// ever allocated for them.
#include "common/container/json/records_document_json.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/container/json/json_arrays_impl.h"
#include "common/container/json/records_barcode_json.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/records_document.h"

namespace common::container::json {

// The template bodies come from json_arrays_impl.h, and these lines emit them here so that other
// sources can link to them. C++ allows one such explicit instantiation per program, so the same
// line must not be repeated in another source.
template bool ArrayFromJson<TAlphabet>(rapidjson::Value&, TAlphabet**, const char*);
template bool ArrayFromJson<TAlphabet>(rapidjson::Value&, TAlphabet*, uint32_t, const char*);
template bool ArrayFromJson<unsigned int>(rapidjson::Value&, unsigned int*, uint32_t, const char*);
template bool ArrayFromJson<TVisualField>(rapidjson::Value&, TVisualField**, const char*);

namespace {

// How far the Count of a security text field list may run ahead of its "Fields" array. It bounds
// the memory that a claimed Count can make the reader allocate.
constexpr uint64_t kCountSlack = 1024;
// Both numbers are derived from the record's layout, so a change of an array's length carries over
// to its reader. The divisors must stay the element types of the arrays.
constexpr uint32_t kAlphabets = sizeof(TVisualField::m_Alphabet) / sizeof(TAlphabet);
constexpr uint32_t kVocabularies = sizeof(TVocList::m_VocIDList) / sizeof(int32_t);

// The member's text (up to its first NUL) into the zero-filled array when it has 1 to N - 1
// bytes; otherwise the array stays empty.
template <size_t N>
void readFixedText(rapidjson::Value& object, const char* name, char (&text)[N]) {
    const std::unique_ptr<char[]> copy(charArrayFromJson(object, name));
    if (copy == nullptr) {
        return;
    }
    const size_t length = std::strlen(copy.get());
    // The extra byte takes the terminator along: with N = 4, "abc" copies four bytes and "abcd" is
    // ignored. Nothing past the text is cleared, which is why callers zero the record first.
    if (length < N) {
        std::memcpy(text, copy.get(), length + 1);
    }
}

// Takes a copy, so 8- and 16-bit fields widen to 32 bits with their value unchanged and become
// unsigned JSON numbers.
rapidjson::Value unsignedValue(uint32_t value) {
    return rapidjson::Value(value);
}

}  // namespace

rapidjson::Value ToJson(const CFieldFont& font, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("m_Type", rapidjson::Value(font.m_Type), allocator);
    // A double represents each float value exactly, so the widening does not change the height.
    object.AddMember("m_HeightRel", rapidjson::Value(static_cast<double>(font.m_HeightRel)), allocator);
    object.AddMember("m_HeightAbs", rapidjson::Value(font.m_HeightAbs), allocator);
    object.AddMember("m_layer", rapidjson::Value(font.m_layer), allocator);
    object.AddMember("m_Incline", rapidjson::Value(font.m_Incline), allocator);
    object.AddMember("m_LCID", unsignedValue(font.m_LCID), allocator);
    object.AddMember("m_LongSpace", unsignedValue(font.m_LongSpace), allocator);
    object.AddMember("m_VarHeight", unsignedValue(font.m_VarHeight), allocator);
    object.AddMember("m_emptyFieldToResult", unsignedValue(font.m_emptyFieldToResult), allocator);
    object.AddMember("m_Reserv1", unsignedValue(font.m_Reserv1), allocator);
    object.AddMember("m_Reserv2", unsignedValue(font.m_Reserv2), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, CFieldFont& font) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Clearing comes after the check, so a refused value leaves the font untouched, while an
    // accepted one starts from zero and missing keys read as 0.
    std::memset(&font, 0, sizeof(font));
    intFromJson(value, font.m_Type, "m_Type");
    floatFromJson(value, font.m_HeightRel, "m_HeightRel");
    intFromJson(value, font.m_HeightAbs, "m_HeightAbs");
    intFromJson(value, font.m_layer, "m_layer");
    intFromJson(value, font.m_Incline, "m_Incline");
    // The fields from here on are 16 and then 8 bits wide and use readers of their own width. A
    // change of a field's type needs a change of its reader.
    uint16FromJson(value, font.m_LCID, "m_LCID");
    uint16FromJson(value, font.m_LongSpace, "m_LongSpace");
    uint8FromJson(value, font.m_VarHeight, "m_VarHeight");
    uint8FromJson(value, font.m_emptyFieldToResult, "m_emptyFieldToResult");
    uint8FromJson(value, font.m_Reserv1, "m_Reserv1");
    uint8FromJson(value, font.m_Reserv2, "m_Reserv2");
    return true;
}

rapidjson::Value ToJson(const TAlphabet& alphabet, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("apName", rapidjson::Value(alphabet.apName), allocator);
    object.AddMember("apValues", fixedText(alphabet.apValues, allocator), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TAlphabet& alphabet) {
    if (!isFilledObject(value)) {
        return false;
    }
    // readFixedText relies on this: a text too long for apValues is not copied, and the clearing
    // is what leaves the array empty instead of holding old characters.
    std::memset(&alphabet, 0, sizeof(alphabet));
    uintFromJson(value, alphabet.apName, "apName");
    readFixedText(value, "apValues", alphabet.apValues);
    return true;
}

rapidjson::Value ToJson(const TProcParams& params, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("TypeResultColor", rapidjson::Value(params.TypeResultColor), allocator);
    object.AddMember("Median_Execute", rapidjson::Value(params.Median_Execute), allocator);
    object.AddMember("Blur_Level", rapidjson::Value(params.Blur_Level), allocator);
    object.AddMember("Sharpness_Level", rapidjson::Value(params.Sharpness_Level), allocator);
    object.AddMember("brightness", rapidjson::Value(params.brightness), allocator);
    object.AddMember("contrast", rapidjson::Value(params.contrast), allocator);
    object.AddMember("Orientation", rapidjson::Value(static_cast<double>(params.Orientation)), allocator);
    object.AddMember("Positive", rapidjson::Value(params.Positive), allocator);
    // The key differs from the field's name. The reader knows this spelling as its second choice,
    // so a change here needs one there too.
    object.AddMember("Mirror_flip", rapidjson::Value(params.mirror), allocator);
    object.AddMember("Layer", rapidjson::Value(params.Layer), allocator);
    object.AddMember("FontHeight", unsignedValue(params.FontHeight), allocator);
    object.AddMember("RemoveLines", unsignedValue(params.RemoveLines), allocator);
    object.AddMember("AutoSwitchIRtoWHITE", unsignedValue(params.AutoSwitchIRtoWHITE), allocator);
    object.AddMember("IRtoWHITEThreshold", unsignedValue(params.IRtoWHITEThreshold), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TProcParams& params) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Accepted parameters start from zero, so a key missing from the JSON does not keep an earlier
    // setting.
    std::memset(&params, 0, sizeof(params));
    uintFromJson(value, params.TypeResultColor, "TypeResultColor");
    uintFromJson(value, params.Median_Execute, "Median_Execute");
    uintFromJson(value, params.Blur_Level, "Blur_Level");
    uintFromJson(value, params.Sharpness_Level, "Sharpness_Level");
    uintFromJson(value, params.brightness, "brightness");
    uintFromJson(value, params.contrast, "contrast");
    floatFromJson(value, params.Orientation, "Orientation");
    uintFromJson(value, params.Positive, "Positive");
    // The writer's own key is the second choice, so that written parameters read back whole.
    if (!uintFromJson(value, params.mirror, "mirror")) {
        uintFromJson(value, params.mirror, "Mirror_flip");
    }
    uintFromJson(value, params.Layer, "Layer");
    uint16FromJson(value, params.FontHeight, "FontHeight");
    uint16FromJson(value, params.RemoveLines, "RemoveLines");
    uint16FromJson(value, params.AutoSwitchIRtoWHITE, "AutoSwitchIRtoWHITE");
    uint16FromJson(value, params.IRtoWHITEThreshold, "IRtoWHITEThreshold");
    return true;
}

rapidjson::Value ToJson(const TVocList& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // Signed numbers are written as their unsigned 32-bit pattern: -1 appears as 4294967295, and
    // the reader's cast turns it back into -1.
    object.AddMember("m_VocCount", unsignedValue(static_cast<uint32_t>(list.m_VocCount)), allocator);
    rapidjson::Value identifiers(rapidjson::kArrayType);
    // The whole array is written, whatever m_VocCount says.
    for (int32_t identifier : list.m_VocIDList) {
        identifiers.PushBack(unsignedValue(static_cast<uint32_t>(identifier)), allocator);
    }
    object.AddMember("m_VocIDList", identifiers, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TVocList& list) {
    if (!isFilledObject(value)) {
        return false;
    }
    std::memset(&list, 0, sizeof(list));
    uint32_t count = 0;
    if (uintFromJson(value, count, "m_VocCount")) {
        list.m_VocCount = static_cast<int32_t>(count);
    }
    // The array begins at zero, so a list shorter than kVocabularies leaves the remaining
    // identifiers 0, and elements beyond that number are not taken.
    unsigned int identifiers[kVocabularies] = {};
    ArrayFromJson<unsigned int>(value, identifiers, kVocabularies, "m_VocIDList");
    // Both arrays hold kVocabularies elements of 32 bits, so the sizes agree. Copying the bytes
    // keeps the pattern of negative identifiers.
    std::memcpy(list.m_VocIDList, identifiers, sizeof(list.m_VocIDList));
    return true;
}

rapidjson::Value ToJson(const TPhotoParams& params, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("corner_type", rapidjson::Value(params.corner_type), allocator);
    object.AddMember("searching_range_X", rapidjson::Value(params.searching_range_X), allocator);
    object.AddMember("searching_range_Y", rapidjson::Value(params.searching_range_Y), allocator);
    object.AddMember("closeX", rapidjson::Value(params.closeX), allocator);
    object.AddMember("closeY", rapidjson::Value(params.closeY), allocator);
    object.AddMember("light_param", rapidjson::Value(params.light_param), allocator);
    return object;
}

// The answer matters to the TVisualField reader, where false means that the field gets no photo
// parameters.
bool FromJson(rapidjson::Value& value, TPhotoParams& params) {
    if (!isFilledObject(value)) {
        return false;
    }
    std::memset(&params, 0, sizeof(params));
    intFromJson(value, params.corner_type, "corner_type");
    intFromJson(value, params.searching_range_X, "searching_range_X");
    intFromJson(value, params.searching_range_Y, "searching_range_Y");
    intFromJson(value, params.closeX, "closeX");
    intFromJson(value, params.closeY, "closeY");
    intFromJson(value, params.light_param, "light_param");
    return true;
}

rapidjson::Value ToJson(const TVisualField& field, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("m_type", rapidjson::Value(field.m_type), allocator);
    object.AddMember("wFieldType", unsignedValue(field.wFieldType), allocator);
    object.AddMember("wLCID", unsignedValue(field.wLCID), allocator);
    object.AddMember("m_pName", fixedText(field.m_pName, allocator), allocator);
    object.AddMember("m_lightType", rapidjson::Value(field.m_lightType), allocator);
    object.AddMember("m_RelRegion", ToJson(field.m_RelRegion, allocator), allocator);
    object.AddMember("m_Region", ToJson(field.m_Region, allocator), allocator);
    object.AddMember("m_Font", ToJson(field.m_Font, allocator), allocator);
    object.AddMember("m_Mask", fixedText(field.m_Mask, allocator), allocator);
    // The whole array is written, empty alphabets included, so positions match the record when it
    // is read back.
    object.AddMember("m_Alphabet", ArrayToJson<TAlphabet, int>(field.m_Alphabet, kAlphabets, allocator),
                     allocator);
    object.AddMember("m_ProcParams", ToJson(field.m_ProcParams, allocator), allocator);
    object.AddMember("m_VocList", ToJson(field.m_VocList, allocator), allocator);
    object.AddMember("InComparison", rapidjson::Value(field.InComparison), allocator);
    object.AddMember("postProcessing", unsignedValue(field.postProcessing), allocator);
    object.AddMember("status", unsignedValue(field.status), allocator);
    const TPhotoParams* const photo = field.m_ParamsFieldPhoto;
    // A null pointer leaves the key out, and the reader then leaves the pointer null.
    if (photo != nullptr) {
        object.AddMember("m_ParamsFieldPhoto", ToJson(*photo, allocator), allocator);
    }
    object.AddMember("docID", rapidjson::Value(field.docID), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TVisualField& field) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Clearing also sets m_ParamsFieldPhoto to null, the state of a field without photo
    // parameters. An earlier block is not freed here, so its owner must release it before the
    // record is reused.
    std::memset(&field, 0, sizeof(field));
    uintFromJson(value, field.m_type, "m_type");
    uint16FromJson(value, field.wFieldType, "wFieldType");
    uint16FromJson(value, field.wLCID, "wLCID");
    readFixedText(value, "m_pName", field.m_pName);
    uintFromJson(value, field.m_lightType, "m_lightType");
    // The answers of the nested readers are ignored. A missing region, font or list keeps the
    // zeros from the clearing above and does not make the field fail.
    FromJson(GetMember(value, "m_RelRegion"), field.m_RelRegion);
    FromJson(GetMember(value, "m_Region"), field.m_Region);
    FromJson(GetMember(value, "m_Font"), field.m_Font);
    readFixedText(value, "m_Mask", field.m_Mask);
    // Read in place: the record holds four alphabets, and further elements are never looked at.
    ArrayFromJson<TAlphabet>(value, field.m_Alphabet, kAlphabets, "m_Alphabet");
    FromJson(GetMember(value, "m_ProcParams"), field.m_ProcParams);
    FromJson(GetMember(value, "m_VocList"), field.m_VocList);
    intFromJson(value, field.InComparison, "InComparison");
    uint16FromJson(value, field.postProcessing, "postProcessing");
    uint16FromJson(value, field.status, "status");
    // The block is allocated before it is known whether the member can be read. If the reader
    // refuses the value, the unique_ptr frees the block; otherwise release() hands it over, and
    // the field's pointer is what must later be used to free it.
    auto photo = std::make_unique<TPhotoParams>();
    if (FromJson(GetMember(value, "m_ParamsFieldPhoto"), *photo)) {
        field.m_ParamsFieldPhoto = photo.release();
    }
    intFromJson(value, field.docID, "docID");
    return true;
}

rapidjson::Value ToJson(const TSecurityTextField& field, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Critical", rapidjson::Value(field.Critical), allocator);
    object.AddMember("EtalonFieldType", rapidjson::Value(field.EtalonFieldType), allocator);
    object.AddMember("EtalonLightType", rapidjson::Value(field.EtalonLightType), allocator);
    object.AddMember("EtalonResultType", rapidjson::Value(field.EtalonResultType), allocator);
    object.AddMember("Reserved1", rapidjson::Value(field.Reserved1), allocator);
    object.AddMember("reserved2", rapidjson::Value(field.reserved2), allocator);
    object.AddMember("visualField", ToJson(field.visualField, allocator), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TSecurityTextField& field) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Nothing is cleared here, so the six numbers keep their values when keys are missing. The
    // list reader below passes zeroed entries, so there a missing key reads as 0.
    intFromJson(value, field.Critical, "Critical");
    intFromJson(value, field.EtalonFieldType, "EtalonFieldType");
    intFromJson(value, field.EtalonLightType, "EtalonLightType");
    intFromJson(value, field.EtalonResultType, "EtalonResultType");
    intFromJson(value, field.Reserved1, "Reserved1");
    intFromJson(value, field.reserved2, "reserved2");
    FromJson(GetMember(value, "visualField"), field.visualField);
    return true;
}

rapidjson::Value ToJson(const TSecurityTextFieldList& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // Count goes out as stored even when Fields is null: 5 gives "Count": 5 with an empty array,
    // which reads back as five zeroed entries.
    object.AddMember("Count", rapidjson::Value(list.Count), allocator);
    rapidjson::Value fields(rapidjson::kArrayType);
    const TSecurityTextField* const entries = list.Fields;
    for (int32_t i = 0; entries != nullptr && i < list.Count; ++i) {
        fields.PushBack(ToJson(entries[i], allocator), allocator);
    }
    object.AddMember("Fields", fields, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TSecurityTextFieldList& list) {
    if (!isFilledObject(value)) {
        return false;
    }
    intFromJson(value, list.Count, "Count");
    rapidjson::Value& fields = GetMember(value, "Fields");
    // Without an array the list still counts as read, and Count is not reset. Code that walks the
    // list must test Fields first, as the writer's loop does.
    if (!fields.IsArray()) {
        list.Fields = nullptr;
        return true;
    }
    // This test must come before the cast below, where -1 would become 18446744073709551615,
    // exceed the limit and be replaced by the array's length instead of 0.
    if (list.Count < 0) {
        // No list has a negative length: read as an empty one.
        list.Count = 0;
        list.Fields = nullptr;
        return true;
    }
    // The sum is formed in 64 bits so that it cannot wrap. With 3 elements a Count of 1027 is kept
    // and 1028 is cut to 3.
    if (static_cast<uint64_t>(list.Count) > static_cast<uint64_t>(fields.Size()) + kCountSlack) {
        list.Count = static_cast<int32_t>(fields.Size());
    }
    const auto count = static_cast<uint32_t>(list.Count);
    // The parentheses zero the entries, so places past the array's end and fields with missing
    // keys read as 0. A Count of 0 still gives a non-null pointer that must be freed with
    // delete[].
    auto* entries = new TSecurityTextField[count]();
    // Neither side may be overrun: Count 2 with 5 elements reads two, and Count 5 with 3 elements
    // reads three and leaves two entries zeroed.
    const uint32_t read = std::min(fields.Size(), count);
    for (uint32_t i = 0; i < read; ++i) {
        // An element that is refused leaves its entry zeroed, so the entries after it keep their
        // index.
        FromJson(fields[i], entries[i]);
    }
    // The list now owns the entries. The previous pointer is overwritten without being freed, so a
    // filled list must be released before it is read into.
    list.Fields = entries;
    return true;
}

}  // namespace common::container::json
