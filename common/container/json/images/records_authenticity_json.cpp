// Authenticity check results and image-quality checks as JSON. Counts from outside (element
// slots, fibre rectangles, field types) are held to the JSON arrays they describe before anything
// is allocated; pointer members and images inside the packed records go through aligned locals.
#include "common/container/json/images/records_authenticity_json.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/container/json/images/raw_image_json.h"
#include "common/container/json/images/records_graphics_json.h"
#include "common/container/json/json_arrays_impl.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/records_checks.h"

namespace common::container::json {

// The explicit instantiations put these template bodies into this object file, so code that sees
// only the declarations can link against them. They need the definitions to be visible first, and
// an element type missing from this list stays unresolved for such callers.
template bool EnumFromJson<uint32_t>(rapidjson::Value&, uint32_t&, const char*);
template bool EnumFromJson<eImageQualityCheckType>(rapidjson::Value&, eImageQualityCheckType&, const char*);
template bool EnumFromJson<eCheckResult>(rapidjson::Value&, eCheckResult&, const char*);
template bool PtrArrayFromJson<TSecurityFeatureCheck>(rapidjson::Value&, TSecurityFeatureCheck**, uint32_t,
                                                      const char*);
template bool PtrArrayFromJson<TIdentResult>(rapidjson::Value&, TIdentResult**, uint32_t, const char*);
template bool PtrArrayFromJson<TFibersType>(rapidjson::Value&, TFibersType**, uint32_t, const char*);
template bool PtrArrayFromJson<TPhotoIdentResult>(rapidjson::Value&, TPhotoIdentResult**, uint32_t,
                                                  const char*);
template bool PtrArrayFromJson<TOCRSecurityTextResult>(rapidjson::Value&, TOCRSecurityTextResult**, uint32_t,
                                                       const char*);
template bool PtrArrayFromJson<TImageQualityCheck>(rapidjson::Value&, TImageQualityCheck**, uint32_t,
                                                   const char*);

namespace {

// The slack is counted in entries, not bytes. It lets a count that is modestly larger than its
// JSON array survive with empty trailing slots.
constexpr uint64_t kCountSlack = 1024;
// sizeof gives the number of entries only while each entry is one byte wide; a wider element type
// would need a division here.
constexpr uint32_t kColorValues = sizeof(TFibersType::ColorValues);

// Any kind other than null passes, so a number or an empty array counts as present. Callers that
// need an object or an array must test for it themselves.
bool presentAndNotNull(rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && !member->value.IsNull();
}

// Widening as unsigned keeps the full range positive: 0xFFFF is written as 65535, not as -1.
rapidjson::Value halfWord(uint16_t half) {
    return rapidjson::Value(static_cast<unsigned>(half));
}

// The array member's length, 0 when it is no array.
rapidjson::SizeType arrayLength(rapidjson::Value& object, const char* name) {
    const rapidjson::Value& member = GetMember(object, name);
    return member.IsArray() ? member.Size() : 0;
}

// A count from outside sizes an allocation only within a small slack of the JSON data present.
uint32_t boundedCount(uint32_t count, rapidjson::SizeType present) {
    // The sum is taken in 64 bits so that it cannot wrap. With 10 entries present a count of 1034
    // is kept, while 1035 falls back to 10, the number present, and not to the limit.
    return static_cast<uint64_t>(count) > static_cast<uint64_t>(present) + kCountSlack ? present : count;
}

// A new zero-filled array of `count` numbers holding the array member's leading unsigned 32-bit
// integers (others leave 0), or null when the member is no array.
template <class T>
T* numbersFromJson(rapidjson::Value& object, const char* name, uint32_t count) {
    // The caller must bound `count` beforehand, because it sizes the allocation directly.
    rapidjson::Value& array = GetMember(object, name);
    if (!array.IsArray()) {
        return nullptr;
    }
    // A present array gives a non-null block even for a count of 0; null is kept for a member that
    // is no array. The block passes to the record that stores the pointer.
    auto* numbers = new T[count]();
    // The smaller length guards both sides: a short JSON array leaves trailing zeros, and a long
    // one is cut at the end of the block.
    const uint32_t read = std::min(array.Size(), count);
    for (uint32_t i = 0; i < read; ++i) {
        if (array[i].IsUint()) {
            numbers[i] = static_cast<T>(array[i].GetUint());
        }
    }
    return numbers;
}

// `numbers` must hold at least `count` entries. A null pointer leaves the member out, which
// numbersFromJson turns back into null. The name is referenced and not copied, so it has to
// outlive the JSON value; the callers here pass literals.
template <class T>
void addNumbers(rapidjson::Value& object, const char* name, const T* numbers, uint32_t count,
                Allocator& allocator) {
    if (numbers == nullptr) {
        return;
    }
    rapidjson::Value array(rapidjson::kArrayType);
    for (uint32_t i = 0; i < count; ++i) {
        array.PushBack(rapidjson::Value(static_cast<uint32_t>(numbers[i])), allocator);
    }
    object.AddMember(rapidjson::StringRef(name), array, allocator);
}

// A new area list read from the member (which fills it only from an object with members).
TAreaArray* areasFromJson(rapidjson::Value& member) {
    // The result is never null, even when the member holds nothing usable; the list is then the
    // value-initialized one. Ownership goes to the record that takes the pointer.
    auto* areas = new TAreaArray();
    FromJson(member, *areas);
    return areas;
}

// The copy is shallow: header and pixels still belong to the record, so nothing is released here.
// An image that cannot be written gives an empty object, so the member itself is present in either
// case.
rapidjson::Value imageToJson(const TRawImageContainer& packed, Allocator& allocator) {
    TRawImageContainer image;
    std::memcpy(&image, &packed, sizeof(image));
    return ToJson(image, allocator);
}

// The local starts from the record's current value because a member that is no object, or an empty
// one, is refused before the image is touched; copying back then changes nothing. Otherwise the
// pointers to the newly read blocks move into the record, which owns them from then on. The null
// holder means that no input digest is recorded and no PDF is offered to the modules.
void imageFromJson(rapidjson::Value& member, TRawImageContainer& packed) {
    TRawImageContainer image;
    std::memcpy(&image, &packed, sizeof(image));
    FromJson(member, image, nullptr);
    std::memcpy(&packed, &image, sizeof(image));
}

// A text of 1 to N - 1 bytes (up to its first NUL) with its terminator; anything else, an empty
// or over-long text included, leaves the array all zero.
template <size_t N>
void readFixedText(rapidjson::Value& object, const char* name, char (&text)[N]) {
    // Clearing first supplies both the terminator and the empty result for refused text. For a
    // 4-byte array "abc" fits with its zero, while "abcd" is dropped whole instead of being cut to
    // "abc".
    std::memset(text, 0, N);
    const std::unique_ptr<char[]> copy(charArrayFromJson(object, name));
    if (copy == nullptr) {
        return;
    }
    const size_t length = std::strlen(copy.get());
    if (length != 0 && length < N) {
        std::memcpy(text, copy.get(), length);
    }
}

// The pointer is cast without a check, so T must be the type that authenticityElementOf gives for
// `type`. The "Type" member repeats the list's type in each element; the element readers ignore it
// and rely on the enclosing result.
template <class T>
rapidjson::Value elementToJson(const void* element, int32_t type, Allocator& allocator) {
    rapidjson::Value object = ToJson(*static_cast<const T*>(element), allocator);
    object.AddMember("Type", rapidjson::Value(type), allocator);
    return object;
}

// One new zero-filled element (single new) per array entry while a slot is left.
template <class T>
bool elementsFromJson(rapidjson::Value& object, void** slots, uint32_t slotCount) {
    rapidjson::Value& array = GetMember(object, "List");
    if (!array.IsArray()) {
        // Without a list the slots stay as the caller made them, which is all null.
        return false;
    }
    const uint32_t read = std::min(array.Size(), slotCount);
    for (uint32_t i = 0; i < read; ++i) {
        auto* element = new T();
        // The slot takes the element before it is read, so the element is already reachable from
        // the result if reading throws. An entry that FromJson refuses still keeps its slot, as a
        // zero-filled element, and the later entries do not shift.
        slots[i] = element;
        FromJson(array[i], *element);
    }
    return true;
}

}  // namespace

rapidjson::Value ToJson(const TSecurityFeatureCheck& check, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // The word is written as signed, so 0xFFFFFFFF appears as -1. The reader below takes it as
    // signed and casts it back to the same bits.
    object.AddMember("Result", rapidjson::Value(static_cast<int32_t>(check.Result)), allocator);
    object.AddMember("ElementResult", halfWord(check.ElementResult), allocator);
    object.AddMember("ElementDiagnose", halfWord(check.ElementDiagnose), allocator);
    object.AddMember("ElementType", rapidjson::Value(check.ElementType), allocator);
    object.AddMember("ElementRect", ToJson(check.ElementRect, allocator), allocator);
    object.AddMember("Visibility", rapidjson::Value(check.Visibility), allocator);
    object.AddMember("CriticalFlag", rapidjson::Value(check.CriticalFlag), allocator);
    const TAreaArray* const areas = check.AreaList;
    if (areas != nullptr) {
        object.AddMember("AreaList", ToJson(*areas, allocator), allocator);
    }
    object.AddMember("Reserved2", rapidjson::Value(check.Reserved2), allocator);
    return object;
}

// Nothing is cleared here, and AreaList keeps its old value when the JSON has no object for it.
// The record should therefore arrive zero-filled, as elementsFromJson provides it.
bool FromJson(rapidjson::Value& value, TSecurityFeatureCheck& check) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32_t word = 0;
    if (intFromJson(value, word, "Result")) {
        check.Result = static_cast<uint32_t>(word);
    }
    uint16FromJson(value, check.ElementResult, "ElementResult");
    uint16FromJson(value, check.ElementDiagnose, "ElementDiagnose");
    intFromJson(value, check.ElementType, "ElementType");
    FromJson(GetMember(value, "ElementRect"), check.ElementRect);
    uintFromJson(value, check.Visibility, "Visibility");
    uintFromJson(value, check.CriticalFlag, "CriticalFlag");
    rapidjson::Value& areas = GetMember(value, "AreaList");
    if (areas.IsObject()) {
        check.AreaList = areasFromJson(areas);
    }
    uintFromJson(value, check.Reserved2, "Reserved2");
    return true;
}

rapidjson::Value ToJson(const TIdentResult& result, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Result", rapidjson::Value(result.Result), allocator);
    object.AddMember("ElementResult", halfWord(result.ElementResult), allocator);
    object.AddMember("ElementDiagnose", halfWord(result.ElementDiagnose), allocator);
    object.AddMember("LightIndex", rapidjson::Value(result.LightIndex), allocator);
    object.AddMember("Area", ToJson(result.Area, allocator), allocator);
    // Both images are encoded anew as lossy image files, so pixel values may differ slightly after
    // a round trip.
    object.AddMember("Image", imageToJson(result.Image, allocator), allocator);
    object.AddMember("EtalonImage", imageToJson(result.EtalonImage, allocator), allocator);
    object.AddMember("PercentValue", rapidjson::Value(result.PercentValue), allocator);
    const TAreaArray* const areas = result.AreaList;
    if (areas != nullptr) {
        object.AddMember("AreaList", ToJson(*areas, allocator), allocator);
    }
    object.AddMember("ElementType", halfWord(result.ElementType), allocator);
    object.AddMember("ElementID", halfWord(result.ElementID), allocator);
    return object;
}

// True means only that the value was an object with members. Results of the single member reads
// are not collected, so a missing or mistyped member does not fail the record.
bool FromJson(rapidjson::Value& value, TIdentResult& result) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, result.Result, "Result");
    uint16FromJson(value, result.ElementResult, "ElementResult");
    uint16FromJson(value, result.ElementDiagnose, "ElementDiagnose");
    uintFromJson(value, result.LightIndex, "LightIndex");
    FromJson(GetMember(value, "Area"), result.Area);
    imageFromJson(GetMember(value, "Image"), result.Image);
    imageFromJson(GetMember(value, "EtalonImage"), result.EtalonImage);
    uintFromJson(value, result.PercentValue, "PercentValue");
    // This test is wider than the one for TSecurityFeatureCheck: a non-null value such as 5 or []
    // still creates an area list here, though an empty one, while there the pointer is left alone.
    if (presentAndNotNull(value, "AreaList")) {
        result.AreaList = areasFromJson(GetMember(value, "AreaList"));
    }
    uint16FromJson(value, result.ElementType, "ElementType");
    uint16FromJson(value, result.ElementID, "ElementID");
    return true;
}

rapidjson::Value ToJson(const TFibersType& fibers, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("ErrorCode", rapidjson::Value(fibers.ErrorCode), allocator);
    object.AddMember("ElementResult", halfWord(fibers.ElementResult), allocator);
    object.AddMember("ElementDiagnose", halfWord(fibers.ElementDiagnose), allocator);
    object.AddMember("RectCount", rapidjson::Value(fibers.RectCount), allocator);
    // The rectangle count goes out under a second name as well. The reader takes both names into
    // RectCount, this one last.
    object.AddMember("LightValue", rapidjson::Value(fibers.RectCount), allocator);
    const tagRECT* const rects = fibers.RectArray;
    if (rects != nullptr) {
        rapidjson::Value array(rapidjson::kArrayType);
        // The loop trusts RectCount as the length of every non-null array in the record. The
        // reader keeps that true by giving all four arrays the same size.
        for (uint32_t i = 0; i < fibers.RectCount; ++i) {
            array.PushBack(ToJson(rects[i], allocator), allocator);
        }
        object.AddMember("RectArray", array, allocator);
    }
    addNumbers<uint32_t>(object, "Width", fibers.Width, fibers.RectCount, allocator);
    addNumbers<uint32_t>(object, "Length", fibers.Length, fibers.RectCount, allocator);
    addNumbers<uint32_t>(object, "Area", fibers.Area, fibers.RectCount, allocator);
    rapidjson::Value colors(rapidjson::kArrayType);
    for (uint8_t color : fibers.ColorValues) {
        colors.PushBack(rapidjson::Value(static_cast<unsigned>(color)), allocator);
    }
    object.AddMember("ColorValues", colors, allocator);
    object.AddMember("ExpectedCount", rapidjson::Value(fibers.ExpectedCount), allocator);
    object.AddMember("LightDisp", rapidjson::Value(fibers.ExpectedCount), allocator);
    return object;
}

// The order matters: the count is read first, then bounded by the arrays present, and only then
// used to allocate. Anything that changes RectCount after the allocations would break the shared
// length that ToJson depends on.
bool FromJson(rapidjson::Value& value, TFibersType& fibers) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, fibers.ErrorCode, "ErrorCode");
    uint16FromJson(value, fibers.ElementResult, "ElementResult");
    uint16FromJson(value, fibers.ElementDiagnose, "ElementDiagnose");
    uintFromJson(value, fibers.RectCount, "RectCount");
    uintFromJson(value, fibers.RectCount, "LightValue");
    // One count sizes four arrays: when any of them is present, it is held to the longest. Without
    // them nothing is allocated and the count stays as read.
    const char* const arrays[] = {"RectArray", "Width", "Length", "Area"};
    // This flag is separate from the longest length because an empty array also has length 0. With
    // "Width": [] and a count of 5000 the count drops to 0; with no array at all 5000 stays, which
    // is harmless to ToJson because the four pointers are then null.
    bool anyArray = false;
    rapidjson::SizeType longest = 0;
    for (const char* name : arrays) {
        anyArray = anyArray || GetMember(value, name).IsArray();
        // Taking the longest keeps data that only one array has. With 3 rectangles, 4 widths and a
        // count of 5000, the count becomes 4 and the fourth rectangle is all zero.
        longest = std::max(longest, arrayLength(value, name));
    }
    if (anyArray) {
        fibers.RectCount = boundedCount(fibers.RectCount, longest);
    }
    const uint32_t count = fibers.RectCount;
    rapidjson::Value& rects = GetMember(value, "RectArray");
    // A zero count gives a null rectangle array even if the JSON array is present, unlike the
    // three number arrays below, which then get an empty block.
    if (count != 0 && rects.IsArray()) {
        auto* entries = new tagRECT[count]();
        const uint32_t read = std::min(rects.Size(), count);
        for (uint32_t i = 0; i < read; ++i) {
            FromJson(rects[i], entries[i]);
        }
        fibers.RectArray = entries;
    } else {
        fibers.RectArray = nullptr;
    }
    // Each of the three stays null when its own member is no array, even if the others are
    // present.
    fibers.Width = numbersFromJson<uint32_t>(value, "Width", count);
    fibers.Length = numbersFromJson<uint32_t>(value, "Length", count);
    fibers.Area = numbersFromJson<uint32_t>(value, "Area", count);
    rapidjson::Value& colors = GetMember(value, "ColorValues");
    if (colors.IsArray()) {
        // A shorter JSON array replaces only the leading colours and leaves the rest as they were;
        // only a member that is no array clears them all.
        const uint32_t read = std::min(colors.Size(), kColorValues);
        for (uint32_t i = 0; i < read; ++i) {
            if (colors[i].IsUint()) {
                // The cast keeps the low byte of a larger number: 300 is stored as 44.
                fibers.ColorValues[i] = static_cast<uint8_t>(colors[i].GetUint());
            }
        }
    } else {
        std::memset(fibers.ColorValues, 0, sizeof(fibers.ColorValues));
    }
    uintFromJson(value, fibers.ExpectedCount, "ExpectedCount");
    // As with the rectangle count, both names feed one member, and this one is read last.
    uintFromJson(value, fibers.ExpectedCount, "LightDisp");
    return true;
}

rapidjson::Value ToJson(const TPhotoIdentResult& result, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Result", rapidjson::Value(static_cast<int32_t>(result.Result)), allocator);
    object.AddMember("ElementResult", halfWord(result.ElementResult), allocator);
    object.AddMember("ElementDiagnose", halfWord(result.ElementDiagnose), allocator);
    object.AddMember("LightIndex", rapidjson::Value(result.LightIndex), allocator);
    object.AddMember("Area", ToJson(result.Area, allocator), allocator);
    object.AddMember("SourceImage", imageToJson(result.SourceImage, allocator), allocator);
    // The list is copied shallowly into an aligned local; its images remain the record's.
    TRawImageContainerList images;
    std::memcpy(&images, &result.ResultImages, sizeof(images));
    object.AddMember("ResultImages", ToJson(images, allocator), allocator);
    object.AddMember("FieldTypesCount", rapidjson::Value(result.FieldTypesCount), allocator);
    // Field types are signed but are written as unsigned 32-bit numbers, so -1 appears as
    // 4294967295. numbersFromJson accepts only unsigned numbers and its cast restores the -1;
    // writing them as signed would make negatives come back as 0.
    addNumbers<int32_t>(object, "FieldTypesList", result.FieldTypesList, result.FieldTypesCount, allocator);
    object.AddMember("Step", rapidjson::Value(result.Step), allocator);
    object.AddMember("Angle", rapidjson::Value(result.Angle), allocator);
    object.AddMember("Reserved3", rapidjson::Value(result.Reserved3), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TPhotoIdentResult& result) {
    if (!isFilledObject(value)) {
        return false;
    }
    // A negative word fails here, but the halves after it restore it.
    uintFromJson(value, result.Result, "Result");
    uint16FromJson(value, result.ElementResult, "ElementResult");
    uint16FromJson(value, result.ElementDiagnose, "ElementDiagnose");
    intFromJson(value, result.LightIndex, "LightIndex");
    FromJson(GetMember(value, "Area"), result.Area);
    imageFromJson(GetMember(value, "SourceImage"), result.SourceImage);
    // The list starts from the record's own value and is copied back whatever FromJson returns, so
    // pointers it has set reach the record.
    TRawImageContainerList images;
    std::memcpy(&images, &result.ResultImages, sizeof(images));
    FromJson(GetMember(value, "ResultImages"), images);
    std::memcpy(&result.ResultImages, &images, sizeof(images));
    uintFromJson(value, result.FieldTypesCount, "FieldTypesCount");
    // The count is bounded only when there is an array to allocate for. Otherwise it stays as read
    // beside a null list, which addNumbers skips.
    if (GetMember(value, "FieldTypesList").IsArray()) {
        result.FieldTypesCount = boundedCount(result.FieldTypesCount, arrayLength(value, "FieldTypesList"));
    }
    result.FieldTypesList = numbersFromJson<int32_t>(value, "FieldTypesList", result.FieldTypesCount);
    intFromJson(value, result.Step, "Step");
    intFromJson(value, result.Angle, "Angle");
    intFromJson(value, result.Reserved3, "Reserved3");
    return true;
}

rapidjson::Value ToJson(const TOCRSecurityTextResult& result, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("ResultCode", rapidjson::Value(result.ResultCode), allocator);
    object.AddMember("ElementResult", halfWord(result.ElementResult), allocator);
    object.AddMember("ElementDiagnose", halfWord(result.ElementDiagnose), allocator);
    object.AddMember("CriticalFlag", rapidjson::Value(result.CriticalFlag), allocator);
    object.AddMember("LightType", rapidjson::Value(result.LightType), allocator);
    object.AddMember("FieldRect", ToJson(result.FieldRect, allocator), allocator);
    object.AddMember("EtalonResultType", rapidjson::Value(result.EtalonResultType), allocator);
    object.AddMember("EtalonFieldType", rapidjson::Value(result.EtalonFieldType), allocator);
    object.AddMember("EtalonLightType", rapidjson::Value(result.EtalonLightType), allocator);
    object.AddMember("EtalonFieldRect", ToJson(result.EtalonFieldRect, allocator), allocator);
    object.AddMember("SecurityTextResultOCR", fixedText(result.SecurityTextResultOCR, allocator), allocator);
    object.AddMember("EtalonResultOCR", fixedText(result.EtalonResultOCR, allocator), allocator);
    object.AddMember("Reserved1", rapidjson::Value(result.Reserved1), allocator);
    object.AddMember("Reserved2", rapidjson::Value(result.Reserved2), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TOCRSecurityTextResult& result) {
    if (!isFilledObject(value)) {
        return false;
    }
    // The record is cleared only after the value has proved usable, so a refused value leaves it
    // untouched. From here on a missing member reads as zero or empty text.
    std::memset(&result, 0, sizeof(result));
    uintFromJson(value, result.ResultCode, "ResultCode");
    uint16FromJson(value, result.ElementResult, "ElementResult");
    uint16FromJson(value, result.ElementDiagnose, "ElementDiagnose");
    uintFromJson(value, result.CriticalFlag, "CriticalFlag");
    uintFromJson(value, result.LightType, "LightType");
    FromJson(GetMember(value, "FieldRect"), result.FieldRect);
    uintFromJson(value, result.EtalonResultType, "EtalonResultType");
    uintFromJson(value, result.EtalonFieldType, "EtalonFieldType");
    uintFromJson(value, result.EtalonLightType, "EtalonLightType");
    FromJson(GetMember(value, "EtalonFieldRect"), result.EtalonFieldRect);
    readFixedText(value, "SecurityTextResultOCR", result.SecurityTextResultOCR);
    readFixedText(value, "EtalonResultOCR", result.EtalonResultOCR);
    uintFromJson(value, result.Reserved1, "Reserved1");
    uintFromJson(value, result.Reserved2, "Reserved2");
    return true;
}

rapidjson::Value ToJson(const TAuthenticityCheckResult& result, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Type", rapidjson::Value(result.Type), allocator);
    object.AddMember("Result", rapidjson::Value(result.Result), allocator);
    object.AddMember("Count", rapidjson::Value(result.Count), allocator);
    rapidjson::Value list(rapidjson::kArrayType);
    void* const* const elements = result.List;
    // The kind depends on the result's type alone, so all elements of one list share one record
    // type.
    const AuthenticityElement kind = authenticityElementOf(result.Type);
    // A null list or a negative count writes an empty "List".
    for (int32_t i = 0; elements != nullptr && i < result.Count; ++i) {
        const void* const element = elements[i];
        if (element == nullptr) {
            // Null slots are dropped while "Count" keeps the full number. Slots A, null, B are
            // written with a count of 3 and two entries, and read back as A, B, null.
            continue;
        }
        switch (kind) {
            case AuthenticityElement::securityFeature:
                list.PushBack(elementToJson<TSecurityFeatureCheck>(element, result.Type, allocator),
                              allocator);
                break;
            case AuthenticityElement::ident:
                list.PushBack(elementToJson<TIdentResult>(element, result.Type, allocator), allocator);
                break;
            case AuthenticityElement::fibers:
                list.PushBack(elementToJson<TFibersType>(element, result.Type, allocator), allocator);
                break;
            case AuthenticityElement::ocrSecurityText:
                list.PushBack(elementToJson<TOCRSecurityTextResult>(element, result.Type, allocator),
                              allocator);
                break;
            case AuthenticityElement::photoIdent:
                list.PushBack(elementToJson<TPhotoIdentResult>(element, result.Type, allocator), allocator);
                break;
            // Elements of this kind are not written: "Count" still tells how many there were, but
            // "List" stays empty.
            case AuthenticityElement::opaque:
                break;
        }
    }
    object.AddMember("List", list, allocator);
    return object;
}

// The result can own memory even when this returns false: a missing "List" or an opaque type fails
// only after the slot array has been allocated. The caller has to release the result in both
// cases.
bool FromJson(rapidjson::Value& value, TAuthenticityCheckResult& result) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Clearing overwrites the list pointer without freeing it, so the result must not own a list
    // on entry.
    std::memset(&result, 0, sizeof(result));
    intFromJson(value, result.Type, "Type");
    intFromJson(value, result.Result, "Result");
    intFromJson(value, result.Count, "Count");
    // No list can have a negative length, and the slots may not outgrow the elements present.
    const uint32_t slots =
        result.Count < 0 ? 0 : boundedCount(static_cast<uint32_t>(result.Count), arrayLength(value, "List"));
    // The count is stored again so that it matches the allocated slots; ToJson walks the list by
    // it.
    result.Count = static_cast<int32_t>(slots);
    void** const list = new void*[slots]();
    // The list is attached before any element is read, so elements built before a failure can
    // still be reached through the result. Its zeroed slots mark the places not filled.
    result.List = list;
    switch (authenticityElementOf(result.Type)) {
        case AuthenticityElement::securityFeature:
            return elementsFromJson<TSecurityFeatureCheck>(value, list, slots);
        case AuthenticityElement::ident:
            return elementsFromJson<TIdentResult>(value, list, slots);
        case AuthenticityElement::fibers:
            return elementsFromJson<TFibersType>(value, list, slots);
        case AuthenticityElement::ocrSecurityText:
            return elementsFromJson<TOCRSecurityTextResult>(value, list, slots);
        case AuthenticityElement::photoIdent:
            return elementsFromJson<TPhotoIdentResult>(value, list, slots);
        case AuthenticityElement::opaque:
            break;
    }
    return false;
}

rapidjson::Value ToJson(const TImageQualityCheck& check, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("type", rapidjson::Value(static_cast<int32_t>(check.type)), allocator);
    object.AddMember("result", rapidjson::Value(static_cast<int32_t>(check.result)), allocator);
    object.AddMember("featureType", rapidjson::Value(static_cast<int32_t>(check.featureType)), allocator);
    object.AddMember("probability", rapidjson::Value(check.probability), allocator);
    // The statistics are widened from float to double, which is exact, while the probability above
    // is written as an integer.
    object.AddMember("mean", rapidjson::Value(static_cast<double>(check.mean)), allocator);
    object.AddMember("std_dev", rapidjson::Value(static_cast<double>(check.std_dev)), allocator);
    const TAreaArray* const areas = check.areas;
    if (areas != nullptr) {
        object.AddMember("areas", ToJson(*areas, allocator), allocator);
    }
    return object;
}

// A null pointer becomes a JSON null instead of being dereferenced, so a caller writing an array
// of pointers can keep each entry's position.
rapidjson::Value ToJson(const TImageQualityCheck* check, Allocator& allocator) {
    return check == nullptr ? rapidjson::Value() : ToJson(*check, allocator);
}

bool FromJson(rapidjson::Value& value, TImageQualityCheck& check) {
    if (!isFilledObject(value)) {
        return false;
    }
    EnumFromJson(value, check.type, "type");
    EnumFromJson(value, check.result, "result");
    EnumFromJson(value, check.featureType, "featureType");
    floatFromJson(value, check.mean, "mean");
    floatFromJson(value, check.std_dev, "std_dev");
    intFromJson(value, check.probability, "probability");
    // The pointer is reset without freeing, so the check must not own areas on entry. An absent or
    // null member then leaves it null, whatever it held before.
    check.areas = nullptr;
    if (presentAndNotNull(value, "areas")) {
        check.areas = areasFromJson(GetMember(value, "areas"));
    }
    return true;
}

}  // namespace common::container::json
