// Infrared visibility descriptions as JSON. The element array is read only as far as both the
// count and the JSON array reach; the count never exceeds what was allocated.
#include "common/container/json/ir_visibility_json.h"

#include <cstring>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/json_text.h"
#include "common/container/json/records_geometry_json.h"

namespace common::container::json {

namespace {

// How far "Count" may run past the JSON array and still be allocated as given. With two elements
// in the array, a Count of 5 is kept, while 2000 exceeds 2 + 1024 and is lowered to 2.
constexpr int64_t kCountSlack = 1024;

}  // namespace

rapidjson::Value ToJson(const IRVisibilityelementDesc& element, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("elementRect", ToJson(element.elementRect, allocator), allocator);
    object.AddMember("elementType", element.elementType, allocator);
    object.AddMember("visibilityFlag", element.visibilityFlag, allocator);
    object.AddMember("criticalyFlag", element.criticalyFlag, allocator);
    object.AddMember("threshold", element.threshold, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, IRVisibilityelementDesc& element) {
    // The scalar readers leave their output alone when a member is missing or of another type, so
    // this zero-fill is what makes such members read as 0. It also requires the element to stay a
    // plain data record.
    std::memset(&element, 0, sizeof(element));
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    int32FromJson(value, element.criticalyFlag, "criticalyFlag");
    int32FromJson(value, element.elementType, "elementType");
    int32FromJson(value, element.visibilityFlag, "visibilityFlag");
    uintFromJson(value, element.threshold, "threshold");
    FromJson(GetMember(value, "elementRect"), element.elementRect);
    return true;
}

std::string ToJson(const IRVisibilityDesc* description) {
    rapidjson::Document document(rapidjson::kObjectType);
    Allocator& allocator = document.GetAllocator();
    // `description` is dereferenced straight away and must not be null. Count is written as it
    // stands, independently of how many elements follow.
    document.AddMember("Count", description->Count, allocator);
    rapidjson::Value list(rapidjson::kArrayType);
    const IRVisibilityelementDesc* const elements = description->List;
    if (elements != nullptr) {
        // Count must not exceed the number of records behind List; a negative Count writes no
        // elements.
        for (int32_t i = 0; i < description->Count; ++i) {
            list.PushBack(ToJson(elements[i], allocator), allocator);
        }
    }
    document.AddMember("List", list, allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool FromJson(std::string& text, IRVisibilityDesc& description) {
    rapidjson::Document document = ReadString(text);
    // Returning here leaves `description` untouched, unlike the failure below, which overwrites
    // both of its members.
    if (!document.IsObject() || document.MemberCount() == 0) {
        return false;
    }
    int32_t count = 0;
    int32FromJson(document, count, "Count");
    // The reference points into `document`, or to a shared null value when the member is missing,
    // so the document has to stay alive until the elements are read.
    rapidjson::Value& list = GetMember(document, "List");
    if (!list.IsArray()) {
        description.Count = count;
        description.List = nullptr;
        return false;
    }
    const int64_t length = list.Size();
    int64_t allocated = count < 0 ? 0 : count;
    if (allocated > length + kCountSlack) {
        allocated = length;
    }
    // The parentheses zero the records, so a Count of 5 with two JSON elements leaves entries 2 to
    // 4 all zero. A count of 0 still gives a non-null array. The caller takes ownership and has to
    // release it with delete[].
    auto* const elements = new IRVisibilityelementDesc[static_cast<size_t>(allocated)]();
    const int64_t read = allocated < length ? allocated : length;
    for (int64_t i = 0; i < read; ++i) {
        // The result is ignored on purpose of position: an element that cannot be read stays
        // zeroed and the later ones keep their index.
        FromJson(list[static_cast<rapidjson::SizeType>(i)], elements[i]);
    }
    description.Count = static_cast<int32_t>(allocated);
    description.List = elements;
    return true;
}

}  // namespace common::container::json
