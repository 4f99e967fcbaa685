// Container lists as JSON text. Every container object is written and read by the container frame;
// this file only arranges them into lists and back.
#include "common/container/json/images/container_list_json.h"

#include <cstring>
#include <memory>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/container_copy.h"
#include "common/container/json/images/container_json.h"
#include "common/container/json/json_text.h"

namespace common::container::json {

namespace {

// Turns lists of result containers into a counted JSON list and back, merges two JSON objects, and
// lists file images by address. The three list writers reduce their list to plain pointers for
// listText, which writes each entry with the container frame's ToJson. The list readers all pass
// through the vector overload of FromJson, which makes one heap container per element; the
// wrappers then repack that vector into a pointer array or a record array. After a successful read
// the caller owns the result.
constexpr int32_t kRawImage = 1;
constexpr int32_t kFileImage = 2;
constexpr uint32_t kLightWhite = 6;

// The count is passed apart from the entries and written as given: a pointer list with Count 3 and
// one null entry yields "Count":3 with two objects in "List".
std::string listText(uint32_t count, const std::vector<const TResultContainer*>& entries) {
    rapidjson::Document document(rapidjson::kObjectType);
    Allocator& allocator = document.GetAllocator();
    document.AddMember("Count", count, allocator);
    rapidjson::Value list(rapidjson::kArrayType);
    for (const TResultContainer* const entry : entries) {
        if (entry != nullptr) {
            list.PushBack(ToJson(*entry, allocator), allocator);
        }
    }
    document.AddMember("List", list, allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Works on the whole vector, including containers that were in it before the read. After pages 0
// and 1 were given, a second read into the same vector meets page 1 and leaves the new entries on
// page 0.
void numberPages(std::vector<TResultContainer*>& containers) {
    if (containers.empty()) {
        return;
    }
    for (const TResultContainer* const entry : containers) {
        if (entry == nullptr || entry->result_type != kRawImage || entry->light != kLightWhite ||
            entry->page_idx != 0) {
            return;
        }
    }
    // Nothing is written until all entries have passed the test above, so a mixed list keeps the
    // page numbers it was read with.
    for (size_t i = 0; i < containers.size(); ++i) {
        containers[i]->page_idx = static_cast<int32_t>(i);
    }
}

// Records of `containers` moved into a new array; the individual containers are freed.
TResultContainer* intoRecords(std::vector<TResultContainer*>& containers) {
    auto* const records = new TResultContainer[containers.size()]();
    for (size_t i = 0; i < containers.size(); ++i) {
        std::memcpy(&records[i], containers[i], sizeof(TResultContainer));
        // The copied record now holds the buffer pointer, so only the struct is freed here; Clear
        // or Delete would release the payload the record still uses.
        delete containers[i];
    }
    containers.clear();
    return records;
}

bool isObject(const rapidjson::Value& value) {
    return value.IsObject();
}

}  // namespace

std::string ToJson(std::vector<TResultContainer*>& containers) {
    return listText(static_cast<uint32_t>(containers.size()),
                    std::vector<const TResultContainer*>(containers.begin(), containers.end()));
}

std::string ToJson(const TResultContainerPointersList& list) {
    std::vector<const TResultContainer*> entries;
    // A null List with a nonzero Count writes that Count and an empty "List".
    TResultContainer* const* const pointers = list.List;
    if (pointers != nullptr) {
        entries.assign(pointers, pointers + list.Count);
    }
    return listText(list.Count, entries);
}

std::string ToJson(const TResultContainerList& list) {
    std::vector<const TResultContainer*> entries;
    const TResultContainer* const records = list.List;
    if (records != nullptr) {
        for (uint32_t i = 0; i < list.Count; ++i) {
            entries.push_back(&records[i]);
        }
    }
    return listText(list.Count, entries);
}

std::string ToJson(rapidjson::Document& document) {
    return ToString(document);
}

// Succeeds as soon as "List" is an array: elements that cannot be read are dropped without
// changing the return value, so the vector may gain fewer entries than the array has, or none.
bool FromJson(rapidjson::Value& value, std::vector<TResultContainer*>& containers) {
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    rapidjson::Value& list = GetMember(value, "List");
    if (!list.IsArray()) {
        return false;
    }
    for (rapidjson::Value& element : list.GetArray()) {
        // The unique pointer keeps the container until it is stored. A failed read may have left a
        // payload behind, which Clear releases before the struct itself goes.
        auto container = std::make_unique<TResultContainer>();
        if (FromJson(element, *container, nullptr)) {
            containers.push_back(container.release());
        } else {
            common::container::Clear(container.get());
        }
    }
    numberPages(containers);
    return true;
}

bool FromJson(std::string& text, std::vector<TResultContainer*>& containers) {
    rapidjson::Document document = ReadString(text);
    return FromJson(document, containers);
}

// The list is written only after a successful read, so on false it keeps its contents. Its
// previous pointers are not released here; a caller that owns them does that first.
bool FromJson(rapidjson::Value& value, TResultContainerPointersList& list) {
    std::vector<TResultContainer*> containers;
    if (!FromJson(value, containers)) {
        return false;
    }
    auto* const pointers = new TResultContainer*[containers.size()]();
    std::copy(containers.begin(), containers.end(), pointers);
    list.Count = static_cast<uint32_t>(containers.size());
    list.List = pointers;
    return true;
}

bool FromJson(std::string& text, TResultContainerPointersList& list) {
    rapidjson::Document document = ReadString(text);
    return FromJson(document, list);
}

bool FromJson(rapidjson::Value& value, TResultContainerList& list) {
    std::vector<TResultContainer*> containers;
    bool read = false;
    if (isObject(value) && value.HasMember("List")) {
        read = FromJson(value, containers);
    }
    // Reached also when "List" exists but is not an array. A failed read returns before it adds
    // anything, so clearing the vector loses no containers.
    if (!read && isObject(value) && value.HasMember("ContainerList")) {
        containers.clear();
        read = FromJson(value["ContainerList"], containers);
    }
    if (!read) {
        return false;
    }
    list.Count = static_cast<uint32_t>(containers.size());
    list.List = intoRecords(containers);
    return true;
}

bool FromJson(const std::string& text, TResultContainerList& list) {
    rapidjson::Document document = ReadString(text);
    return FromJson(document, list);
}

bool FromJson(const std::string& text, TResultContainer& container) {
    rapidjson::Document document = ReadString(text);
    return FromJson(document, container, nullptr);
}

// A member that both objects have takes its value from the second: {"a":1,"b":2} and {"b":3} give
// {"a":1,"b":3}. The two early returns hand back the other text without parsing it.
std::string MergeJson(std::string& first, std::string& second) {
    if (first.empty()) {
        return second;
    }
    if (second.empty()) {
        return first;
    }
    rapidjson::Document one = ReadString(first);
    rapidjson::Document two = ReadString(second);
    rapidjson::Document merged(rapidjson::kObjectType);
    Allocator& allocator = merged.GetAllocator();
    if (one.IsObject()) {
        for (auto& member : one.GetObject()) {
            if (!two.IsObject() || !two.HasMember(member.name)) {
                // Names and values are deep copies, because the originals live in the allocator of
                // their own document.
                merged.AddMember(rapidjson::Value(member.name, allocator),
                                 rapidjson::Value(member.value, allocator), allocator);
            }
        }
    }
    if (two.IsObject()) {
        for (auto& member : two.GetObject()) {
            merged.AddMember(rapidjson::Value(member.name, allocator),
                             rapidjson::Value(member.value, allocator), allocator);
        }
    }
    return ToString(merged);
}

std::string MergeJson(const char* first, const char* second) {
    std::string one = first != nullptr ? first : "";
    std::string two = second != nullptr ? second : "";
    return MergeJson(one, two);
}

rapidjson::Value ToImageJson(const TResultContainer& container, Allocator& allocator,
                             const std::string& type) {
    const void* const buffer = container.buffer;
    if (container.result_type != kFileImage || buffer == nullptr) {
        return rapidjson::Value();
    }
    rapidjson::Value object(rapidjson::kObjectType);
    // The address is written as a 64-bit number and means something only inside this process, for
    // as long as the container keeps its buffer.
    object.AddMember("ptr", static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer)), allocator);
    object.AddMember("size", container.buf_length, allocator);
    if (!type.empty()) {
        object.AddMember("type", rapidjson::Value(type.c_str(), allocator), allocator);
    }
    object.AddMember("light", container.light, allocator);
    // The cast carries the 32 bits over, so page -1 appears as 4294967295.
    object.AddMember("pageIdx", static_cast<uint32_t>(container.page_idx), allocator);
    return object;
}

std::string ToImagesJson(const TResultContainerList& list, const std::string& type) {
    rapidjson::Document document(rapidjson::kObjectType);
    Allocator& allocator = document.GetAllocator();
    rapidjson::Value images(rapidjson::kArrayType);
    const TResultContainer* const records = list.List;
    if (records != nullptr) {
        for (uint32_t i = 0; i < list.Count; ++i) {
            // Only the type is tested here. A file image without a buffer therefore stands in the
            // array as null, because ToImageJson returns a null value for it.
            if (records[i].result_type == kFileImage) {
                images.PushBack(ToImageJson(records[i], allocator, type), allocator);
            }
        }
    }
    document.AddMember("imagesList", images, allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace common::container::json
