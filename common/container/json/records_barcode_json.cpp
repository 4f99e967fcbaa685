// Barcodes as JSON. Module counts come from outside and size an allocation, so they are held to the
// JSON array they describe; pointer members of the packed records go through aligned locals.
#include "common/container/json/records_barcode_json.h"

#include <algorithm>
#include <cstring>

#include "common/container/json/json_counted_impl.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/records_barcode.h"

namespace common::container::json {

namespace {

// Converts nested barcode records to JSON and back: a list holds fields, and a field holds its
// region, its data modules and a PDF417 block, so writing and reading both walk that tree from the
// top. A reader refuses a value that is not an object with members before it touches the record;
// after that, a missing or wrongly typed member does not make it fail. Reading leaves newly
// allocated blocks in the record's pointers and frees none that were there, so the owner must
// release the old ones before reading into the same record again.
constexpr int64_t kCountSlack = 1024;

}  // namespace

rapidjson::Value ToJson(const TDocBarCodeField& field, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("bcCodeResult", field.bcCodeResult, allocator);
    object.AddMember("bcType_DETECT", field.bcType_DETECT, allocator);
    object.AddMember("bcROI_DETECT", ToJson(field.bcROI_DETECT, allocator), allocator);
    // Stored as a double so that a whole angle is still written with a fraction: 90 goes out as
    // 90.0, which floatFromJson takes, while a plain 90 would be refused on reading.
    object.AddMember("bcAngle_DETECT", static_cast<double>(field.bcAngle_DETECT), allocator);
    object.AddMember("bcType_DECODE", field.bcType_DECODE, allocator);
    object.AddMember("bcCountModule", field.bcCountModule, allocator);
    rapidjson::Value modules(rapidjson::kArrayType);
    const TIP_DECODE_MODULE* const entries = field.bcDataModule;
    // A null pointer gives an empty array, although bcCountModule has already been written as it
    // stands.
    if (entries != nullptr) {
        for (int32_t i = 0; i < field.bcCountModule; ++i) {
            modules.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("bcDataModule", modules, allocator);
    object.AddMember("bcPDF417INFO", ToJson(field.bcPDF417INFO, allocator), allocator);
    object.AddMember("bcTextFieldType", field.bcTextFieldType, allocator);
    object.AddMember("bcTextDecoderTypes", field.bcTextDecoderTypes, allocator);
    const char* const mask = field.bcFieldMask;
    // With addEmpty false, a null or empty mask writes no member at all, and the reader turns the
    // missing member into a null pointer.
    AddStringMember(object, mask, "bcFieldMask", false, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDocBarCodeField& field) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Clearing comes after the refusal test, so a refused value leaves the record as it was. From
    // here on, a member that cannot be read stays 0 or null.
    std::memset(&field, 0, sizeof(field));
    int32FromJson(value, field.bcCodeResult, "bcCodeResult");
    int32FromJson(value, field.bcType_DETECT, "bcType_DETECT");
    tagRECT roi{};
    FromJson(GetMember(value, "bcROI_DETECT"), roi);
    field.bcROI_DETECT = roi;
    floatFromJson(value, field.bcAngle_DETECT, "bcAngle_DETECT");
    int32FromJson(value, field.bcType_DECODE, "bcType_DECODE");
    int32FromJson(value, field.bcCountModule, "bcCountModule");
    rapidjson::Value& modules = GetMember(value, "bcDataModule");
    // A negative count must not reach the array new below, where the cast to size_t would make it
    // huge. The count is 0 when "bcCountModule" is missing, so an array without a count has none
    // of its entries read.
    if (modules.IsArray() && field.bcCountModule >= 0) {
        // Compared in 64 bits so that adding the slack cannot overflow. With 3 entries in the
        // array, a count of 1027 is kept and gives 1024 zeroed modules after the 3 read; a count
        // of 1028 is lowered to 3.
        if (static_cast<int64_t>(field.bcCountModule) > static_cast<int64_t>(modules.Size()) + kCountSlack) {
            field.bcCountModule = static_cast<int32_t>(modules.Size());
        }
        auto* entries = new TIP_DECODE_MODULE[static_cast<size_t>(field.bcCountModule)]();
        const rapidjson::SizeType read =
            std::min<rapidjson::SizeType>(modules.Size(), static_cast<uint32_t>(field.bcCountModule));
        // The result is ignored on purpose of position: an entry that is refused stays a zeroed
        // module, and the ones after it keep their index.
        for (rapidjson::SizeType i = 0; i < read; ++i) {
            FromJson(modules[i], entries[i]);
        }
        field.bcDataModule = entries;
    } else {
        // No modules were made, so none may be counted.
        field.bcCountModule = 0;
    }
    TIP_PDF417_INFO pdf417{};
    FromJson(GetMember(value, "bcPDF417INFO"), pdf417);
    field.bcPDF417INFO = pdf417;
    int32FromJson(value, field.bcTextFieldType, "bcTextFieldType");
    int32FromJson(value, field.bcTextDecoderTypes, "bcTextDecoderTypes");
    field.bcFieldMask = charArrayFromJson(value, "bcFieldMask");
    return true;
}

rapidjson::Value ToJson(const TIP_DECODE_MODULE& module, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("mType", module.mType, allocator);
    object.AddMember("mLength", module.mLength, allocator);
    const unsigned char* const data = module.mData;
    // A negative mLength becomes 0 before the cast, which would otherwise turn it into an enormous
    // byte count. A length of 0 writes "mData" as null.
    const unsigned long length = module.mLength > 0 ? static_cast<unsigned long>(module.mLength) : 0;
    object.AddMember("mData", ToJson(data, length, allocator), allocator);
    object.AddMember("mReserved1", module.mReserved1, allocator);
    object.AddMember("mReserved2", module.mReserved2, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TIP_DECODE_MODULE& module) {
    if (!isFilledObject(value)) {
        return false;
    }
    std::memset(&module, 0, sizeof(module));
    int32FromJson(value, module.mType, "mType");
    int32FromJson(value, module.mLength, "mLength");
    // Both start empty because FromBase64 leaves them alone when "mData" is not a string, and
    // leaves the pointer alone when nothing was decoded.
    unsigned char* data = nullptr;
    unsigned long length = 0;
    FromBase64(GetMember(value, "mData"), data, length);
    module.mData = data;
    // The length follows the decoded bytes, not the JSON's own number: "AQID" decodes to 3 bytes,
    // so mLength is 3 even if the text claimed 10.
    module.mLength = data != nullptr ? static_cast<int32_t>(length) : 0;
    int32FromJson(value, module.mReserved1, "mReserved1");
    int32FromJson(value, module.mReserved2, "mReserved2");
    return true;
}

rapidjson::Value ToJson(const TIP_PDF417_INFO& info, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("bcColumn", info.bcColumn, allocator);
    object.AddMember("bcRow", info.bcRow, allocator);
    object.AddMember("bcErrorLevel", info.bcErrorLevel, allocator);
    object.AddMember("minX", static_cast<double>(info.minX), allocator);
    object.AddMember("minY", static_cast<double>(info.minY), allocator);
    object.AddMember("Angle", static_cast<double>(info.Angle), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TIP_PDF417_INFO& info) {
    if (!isFilledObject(value)) {
        return false;
    }
    std::memset(&info, 0, sizeof(info));
    int32FromJson(value, info.bcColumn, "bcColumn");
    int32FromJson(value, info.bcRow, "bcRow");
    int32FromJson(value, info.bcErrorLevel, "bcErrorLevel");
    // A coordinate written without a fraction is not taken: 12 leaves the cleared 0, 12.0 is
    // stored.
    floatFromJson(value, info.minX, "minX");
    floatFromJson(value, info.minY, "minY");
    floatFromJson(value, info.Angle, "Angle");
    return true;
}

rapidjson::Value ToJson(const tagRECTF& rect, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("bottom", static_cast<double>(rect.bottom), allocator);
    object.AddMember("left", static_cast<double>(rect.left), allocator);
    object.AddMember("right", static_cast<double>(rect.right), allocator);
    object.AddMember("top", static_cast<double>(rect.top), allocator);
    return object;
}

// Nothing is cleared here, so a member that is missing or not floating-point keeps the caller's
// value: {"left": 1.5, "top": 2} changes left alone. Callers that need defaults must set them
// first.
bool FromJson(rapidjson::Value& value, tagRECTF& rect) {
    if (!isFilledObject(value)) {
        return false;
    }
    floatFromJson(value, rect.bottom, "bottom");
    floatFromJson(value, rect.left, "left");
    floatFromJson(value, rect.right, "right");
    floatFromJson(value, rect.top, "top");
    return true;
}

rapidjson::Value ToJson(const TDocBarCodeInfo& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("nFields", list.nFields, allocator);
    rapidjson::Value fields(rapidjson::kArrayType);
    const TDocBarCodeField* const entries = list.pArrayFields;
    // The count is trusted as the length of the block, so nFields must not exceed the fields that
    // pArrayFields points to.
    if (entries != nullptr) {
        for (uint32_t i = 0; i < list.nFields; ++i) {
            fields.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("pArrayFields", fields, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDocBarCodeInfo& list) {
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    // Starts from the count already in the list, which therefore stands when "nFields" is missing
    // or not an unsigned number.
    uint32_t count = list.nFields;
    uintFromJson(value, count, "nFields");
    rapidjson::Value& fields = GetMember(value, "pArrayFields");
    TDocBarCodeField* entries = nullptr;
    if (fields.IsArray()) {
        entries = counted::read<TDocBarCodeField>(fields, count);
    }
    // Stored only after the array was read, since a count far beyond the array is lowered on the
    // way. The new pointer replaces the old one, and is null when "pArrayFields" is not an array.
    list.nFields = count;
    list.pArrayFields = entries;
    return true;
}

}  // namespace common::container::json
