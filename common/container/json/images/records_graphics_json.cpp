// Image and byte records as JSON. The records are packed to 4 bytes, so their pointer members and
// the raw image inside a graphic field may sit at 4-byte offsets: they are copied to and from
// aligned locals rather than bound to references.
#include "common/container/json/images/records_graphics_json.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/container/json/images/raw_image_json.h"
#include "common/container/json/json_counted_impl.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/records_device.h"
#include "common/container/records_graphics.h"

namespace common::container::json {

namespace {

// Lists far longer than their JSON arrays are taken as the arrays' length: a count from outside
// must not size an allocation by itself.
constexpr int64_t kCountSlack = 1024;

// strnlen stops at the array's 256 bytes, so a name that fills the array with no terminator is
// written whole and not read past its end. The text is copied by the allocator, which lets the
// record go before the document does.
void addName(rapidjson::Value& object, const char (&name)[256], Allocator& allocator) {
    const size_t length = strnlen(name, sizeof(name));
    object.AddMember("FieldName", rapidjson::Value(name, static_cast<rapidjson::SizeType>(length), allocator),
                     allocator);
}

// The member's text (empty when missing or not a text) when it fits with its terminator.
void readName(rapidjson::Value& object, char (&name)[256]) {
    std::string text;
    FromJson(GetMember(object, "FieldName"), text);
    // Sizes up to 255 pass, which leaves room for the terminator. A text of 256 bytes or more
    // leaves the stored name as it was, not a shortened one.
    if (text.size() < sizeof(name)) {
        // The whole array is cleared first, so a shorter name leaves no tail of the older one and
        // the terminator comes from the zeros.
        std::memset(name, 0, sizeof(name));
        std::memcpy(name, text.data(), text.size());
    }
}

// Decodes a base64 member; the count of the decoded bytes, or -1 when the member held no text.
long decodeMember(rapidjson::Value& object, const char* name, unsigned char*& bytes) {
    rapidjson::Value& member = GetMember(object, name);
    if (!member.IsString()) {
        return -1;
    }
    unsigned long length = 0;
    FromBase64(member, bytes, length);
    return static_cast<long>(length);
}

}  // namespace

rapidjson::Value ToJson(const TRawImageContainerList& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Count", list.Count, allocator);
    rapidjson::Value images(rapidjson::kArrayType);
    const TRawImageContainer* const entries = list.Images;
    // A null pointer may stand beside a non-zero Count, a state the reader below can produce.
    // Count is then written as stored, next to an empty array.
    if (entries != nullptr) {
        for (int32_t i = 0; i < list.Count; ++i) {
            images.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("Images", images, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TRawImageContainerList& list) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, list.Count, "Count");
    rapidjson::Value& images = GetMember(value, "Images");
    // Without an array the list still counts as read: Count stays as it is and the null pointer
    // tells users there is nothing to walk.
    if (!images.IsArray()) {
        list.Images = nullptr;
        return true;
    }
    // This must come before the allocation: cast to size_t, a Count of -1 would become the largest
    // possible size.
    if (list.Count < 0) {
        list.Count = 0;
        list.Images = nullptr;
        return true;
    }
    // Both sides are widened to 64 bits, so the sum cannot wrap and the comparison is signed. With
    // 3 elements in the array, a Count of 1027 is kept, while 1028 is lowered to 3.
    if (static_cast<int64_t>(list.Count) > static_cast<int64_t>(images.Size()) + kCountSlack) {
        list.Count = static_cast<int32_t>(images.Size());
    }
    // The trailing parentheses zero the entries, so those beyond the end of the JSON array stay
    // empty images and do not hold stray pointers.
    auto* entries = new TRawImageContainer[static_cast<size_t>(list.Count)]();
    list.Images = entries;
    // The smaller length bounds the loop on both sides: 5 elements with a Count of 2 give 2 reads,
    // and 2 elements with a Count of 5 give 2 reads and 3 zeroed entries. Count is not negative
    // here, so the cast keeps its value.
    const rapidjson::SizeType read =
        std::min<rapidjson::SizeType>(images.Size(), static_cast<uint32_t>(list.Count));
    for (rapidjson::SizeType i = 0; i < read; ++i) {
        FromJson(images[i], entries[i], nullptr);
    }
    return true;
}

rapidjson::Value ToJson(const TDocGraphicField& field, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("FieldType", field.FieldType, allocator);
    object.AddMember("FieldRect", ToJson(field.FieldRect, allocator), allocator);
    addName(object, field.FieldName, allocator);
    TRawImageContainer image;
    // Only the record's own bytes are copied. The local shares its pointers with the field, so it
    // must not be released here.
    std::memcpy(&image, &field.image, sizeof(image));
    object.AddMember("image", ToJson(image, allocator), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDocGraphicField& field) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, field.FieldType, "FieldType");
    // The local starts from the stored rectangle, so whatever the reader does not set keeps its
    // old value when the local is written back.
    tagRECT rect = field.FieldRect;
    FromJson(GetMember(value, "FieldRect"), rect);
    field.FieldRect = rect;
    readName(value, field.FieldName);
    TRawImageContainer image;
    // Seeded from the field for the same reason as the rectangle: the copy back below is
    // unconditional, and an uninitialised local would overwrite the field with garbage.
    std::memcpy(&image, &field.image, sizeof(image));
    FromJson(GetMember(value, "image"), image, nullptr);
    std::memcpy(&field.image, &image, sizeof(image));
    return true;
}

rapidjson::Value ToJson(const TOriginalRFIDGraphics& graphics, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("FieldType", graphics.FieldType, allocator);
    object.AddMember("GraphicsType", graphics.GraphicsType, allocator);
    object.AddMember("RFID_OriginDG", graphics.RFID_OriginDG, allocator);
    object.AddMember("RFID_OriginDGTag", graphics.RFID_OriginDGTag, allocator);
    object.AddMember("RFID_OriginTagEntry", graphics.RFID_OriginTagEntry, allocator);
    object.AddMember("RFID_OriginEntryView", graphics.RFID_OriginEntryView, allocator);
    const unsigned char* const buffer = graphics.Buffer;
    // No separate length member is written. The reader below gets Buf_Length back from the number
    // of bytes it decodes.
    object.AddMember("Buffer", ToJson(buffer, graphics.Buf_Length, allocator), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TOriginalRFIDGraphics& graphics) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, graphics.FieldType, "FieldType");
    int32FromJson(value, graphics.GraphicsType, "GraphicsType");
    int32FromJson(value, graphics.RFID_OriginDG, "RFID_OriginDG");
    int32FromJson(value, graphics.RFID_OriginDGTag, "RFID_OriginDGTag");
    int32FromJson(value, graphics.RFID_OriginTagEntry, "RFID_OriginTagEntry");
    int32FromJson(value, graphics.RFID_OriginEntryView, "RFID_OriginEntryView");
    unsigned char* buffer = graphics.Buffer;
    const long count = decodeMember(value, "Buffer", buffer);
    graphics.Buffer = buffer;
    // Buf_Length is unsigned, so the -1 for "no text" has to become 0; stored directly it would
    // read as 4294967295. The buffer pointer keeps its earlier value in that case, with a length
    // of 0.
    graphics.Buf_Length = count < 0 ? 0 : static_cast<uint32_t>(count);
    return true;
}

rapidjson::Value ToJson(const TOriginalRFIDGraphicsInfo& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("nFields", list.nFields, allocator);
    rapidjson::Value fields(rapidjson::kArrayType);
    const TOriginalRFIDGraphics* const entries = list.pArrayFields;
    if (entries != nullptr) {
        for (uint32_t i = 0; i < list.nFields; ++i) {
            fields.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("pArrayFields", fields, allocator);
    return object;
}

rapidjson::Value ToJson(const TBinaryData& block, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("FieldType", block.FieldType, allocator);
    addName(object, block.FieldName, allocator);
    object.AddMember("Buf_Length", block.Buf_Length, allocator);
    const unsigned char* const buffer = block.Buffer;
    // A negative length yields no bytes, because converted to unsigned long it would ask for an
    // enormous read. The "Buf_Length" member above still shows the stored value.
    const unsigned long length = block.Buf_Length > 0 ? static_cast<unsigned long>(block.Buf_Length) : 0;
    object.AddMember("Buffer", ToJson(buffer, length, allocator), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TBinaryData& block) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, block.FieldType, "FieldType");
    readName(value, block.FieldName);
    // This value is provisional: the count of decoded bytes replaces it at the end. A "Buf_Length"
    // of 10 beside the "Buffer" text AAEC, which is 3 bytes, ends as 3; with neither text present
    // it ends as 0.
    int32FromJson(value, block.Buf_Length, "Buf_Length");
    long count = 0;
    unsigned char* buffer = block.Buffer;
    // The pointer held on entry is remembered so that only a block decoded in this call can be
    // deleted below, and not the one the record came with.
    unsigned char* const before = buffer;
    const long fromBuffer = decodeMember(value, "Buffer", buffer);
    if (fromBuffer >= 0) {
        count = fromBuffer;
    }
    unsigned char* fromBufferBlock = buffer != before ? buffer : nullptr;
    // "Data" is decoded second into the same pointer, so it wins when both members are texts. When
    // it is not a text, pointer and count stay those of "Buffer".
    const long fromData = decodeMember(value, "Data", buffer);
    if (fromData >= 0) {
        count = fromData;
        // The bytes of "Data" replace those of "Buffer": the block decoded from "Buffer" would
        // otherwise be lost.
        if (fromBufferBlock != nullptr && buffer != fromBufferBlock) {
            delete[] fromBufferBlock;
        }
    }
    block.Buffer = buffer;
    block.Buf_Length = static_cast<int32_t>(count);
    return true;
}

rapidjson::Value ToJson(const TDocBinaryInfo& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // nFields is signed in this record. The cast gives the member the same unsigned form as in the
    // graphic lists.
    object.AddMember("nFields", static_cast<uint32_t>(list.nFields), allocator);
    rapidjson::Value fields(rapidjson::kArrayType);
    const TBinaryData* const entries = list.pArrayFields;
    if (entries != nullptr) {
        for (int32_t i = 0; i < list.nFields; ++i) {
            fields.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("pArrayFields", fields, allocator);
    return object;
}

namespace {

// The one scheme of the graphic and chip-image lists: nFields, then the counted array.
template <class List, class Field>
bool readFieldList(rapidjson::Value& value, List& list) {
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    // Starts from the stored count, so the list's own value serves as the default, and works on a
    // local that the readers can take by reference.
    uint32_t count = list.nFields;
    uintFromJson(value, count, "nFields");
    rapidjson::Value& fields = GetMember(value, "pArrayFields");
    Field* entries = nullptr;
    if (fields.IsArray()) {
        entries = counted::read<Field>(fields, count);
    }
    // Stored only after the array has been read, because that step may lower a count far beyond
    // the array's length.
    list.nFields = count;
    list.pArrayFields = entries;
    return true;
}

// The array's own length sizes the allocation, so no separate count has to be checked against it.
// An empty array gives a count of 0 with a non-null pointer.
bool readBinaryArray(rapidjson::Value& array, TDocBinaryInfo& list) {
    const rapidjson::SizeType length = array.Size();
    auto* const entries = new TBinaryData[length]();
    for (rapidjson::SizeType i = 0; i < length; ++i) {
        // The result is not examined: an element that is not a filled object leaves its zeroed
        // block in place, so block positions keep matching array positions.
        FromJson(array[i], entries[i]);
    }
    list.nFields = static_cast<int32_t>(length);
    list.pArrayFields = entries;
    return true;
}

}  // namespace

bool FromJson(rapidjson::Value& value, TOriginalRFIDGraphicsInfo& list) {
    // Both types are spelled out because Field appears only in the template's body and cannot be
    // deduced from the arguments.
    return readFieldList<TOriginalRFIDGraphicsInfo, TOriginalRFIDGraphics>(value, list);
}

rapidjson::Value ToJson(const TDocGraphicsInfo& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("nFields", list.nFields, allocator);
    rapidjson::Value fields(rapidjson::kArrayType);
    const TDocGraphicField* const entries = list.pArrayFields;
    if (entries != nullptr) {
        for (uint32_t i = 0; i < list.nFields; ++i) {
            fields.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("pArrayFields", fields, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDocGraphicsInfo& list) {
    return readFieldList<TDocGraphicsInfo, TDocGraphicField>(value, list);
}

bool FromJson(rapidjson::Value& value, TDocBinaryInfo& list) {
    if (value.IsArray()) {
        return readBinaryArray(value, list);
    }
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    // The names are tried in order and the first array found is used. A "pArrayFields" that is not
    // an array does not stop the search, and when both are arrays "RFID_RAW_DATA" is ignored. The
    // list is unchanged when neither fits.
    for (const char* name : {"pArrayFields", "RFID_RAW_DATA"}) {
        rapidjson::Value& member = GetMember(value, name);
        if (member.IsArray()) {
            return readBinaryArray(member, list);
        }
    }
    return false;
}

}  // namespace common::container::json
