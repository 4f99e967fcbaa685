// Document-type descriptions as JSON. Texts are always copied into the document: a code referred
// to in place would tie the JSON value to the record's lifetime and could carry bytes past its end.
#include "common/container/json/records_candidates_json.h"

#include <cstring>
#include <memory>

#include "common/container/json/json_arrays.h"
#include "common/container/records_candidates.h"

namespace common::container::json {

namespace {

// The member's text into the array when it fits with its terminator; else the array stays.
template <size_t N>
void readFixedText(rapidjson::Value& object, const char* name, char (&text)[N]) {
    // The returned char array is owned here, and the unique_ptr frees it on every return path. A
    // null result leaves the field as it was.
    const std::unique_ptr<char[]> copy(charArrayFromJson(object, name));
    if (copy == nullptr) {
        return;
    }
    // The length runs to the first NUL. With N = 4, "abc" is taken and "abcd" is dropped whole,
    // not cut to "abc".
    const size_t length = std::strlen(copy.get());
    if (length < N) {
        // The copy below brings no terminator, so the zero fill supplies it and also removes the
        // tail of a longer earlier text.
        std::memset(text, 0, N);
        std::memcpy(text, copy.get(), length);
    }
}

// A null text leaves its key out. The name is kept by reference and must outlive the document, as
// the string literals passed here do, while the text itself is copied through the allocator.
void addText(rapidjson::Value& object, const char* name, const char* text, Allocator& allocator) {
    if (text != nullptr) {
        object.AddMember(rapidjson::StringRef(name), rapidjson::Value(text, allocator), allocator);
    }
}

}  // namespace

rapidjson::Value ToJson(const TOCRDocInfo& document, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("DocName", fixedText(document.DocName, allocator), allocator);
    object.AddMember("DocID", document.DocID, allocator);
    object.AddMember("DocTxtID", fixedText(document.DocTxtID, allocator), allocator);
    object.AddMember("DocFormat", document.DocFormat, allocator);
    object.AddMember("NecessaryLights", document.NecessaryLights, allocator);
    object.AddMember("nFields", document.nFields, allocator);
    object.AddMember("RFID_Presence", document.RFID_Presence, allocator);
    object.AddMember("reserved1", document.reserved1, allocator);
    object.AddMember("reserved2", document.reserved2, allocator);
    object.AddMember("reserved3", document.reserved3, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TOCRDocInfo& document) {
    if (!isFilledObject(value)) {
        return false;
    }
    readFixedText(value, "DocName", document.DocName);
    uintFromJson(value, document.DocID, "DocID");
    readFixedText(value, "DocTxtID", document.DocTxtID);
    uintFromJson(value, document.DocFormat, "DocFormat");
    uintFromJson(value, document.NecessaryLights, "NecessaryLights");
    uintFromJson(value, document.nFields, "nFields");
    uintFromJson(value, document.RFID_Presence, "RFID_Presence");
    uintFromJson(value, document.reserved1, "reserved1");
    uintFromJson(value, document.reserved2, "reserved2");
    uintFromJson(value, document.reserved3, "reserved3");
    return true;
}

rapidjson::Value ToJson(const TFDSIDList& candidate, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("dType", candidate.dType, allocator);
    object.AddMember("dFormat", candidate.dFormat, allocator);
    object.AddMember("dMRZ", candidate.dMRZ, allocator);
    object.AddMember("isDeprecated", candidate.isDeprecated, allocator);
    addText(object, "dDescription", candidate.dDescription, allocator);
    addText(object, "dYear", candidate.dYear, allocator);
    addText(object, "dCountryName", candidate.dCountryName, allocator);
    addText(object, "dStateCode", candidate.dStateCode, allocator);
    addText(object, "dStateName", candidate.dStateName, allocator);
    // An empty code gets no key. strnlen looks at three bytes at most, so a code without a
    // terminator among them still has a bounded length.
    if (candidate.ICAOCode[0] != '\0') {
        object.AddMember(
            "ICAOCode",
            rapidjson::Value(candidate.ICAOCode,
                             static_cast<rapidjson::SizeType>(strnlen(candidate.ICAOCode, 3)), allocator),
            allocator);
    }
    const uint32_t* const list = candidate.List;
    // Count and List are written together or not at all, so a record with a null List reads back
    // with Count 0. The loop relies on Count and needs at least that many identifiers behind List.
    if (list != nullptr) {
        object.AddMember("Count", candidate.Count, allocator);
        rapidjson::Value identifiers(rapidjson::kArrayType);
        for (uint32_t i = 0; i < candidate.Count; ++i) {
            identifiers.PushBack(list[i], allocator);
        }
        object.AddMember("List", identifiers, allocator);
    }
    return object;
}

bool FromJson(rapidjson::Value& value, TFDSIDList& candidate) {
    if (!isFilledObject(value)) {
        return false;
    }
    // A refused value returns above and leaves the record alone. From here the old pointers are
    // overwritten without being freed, so a record that still owns its texts or List must be
    // released before it is read into.
    std::memset(&candidate, 0, sizeof(candidate));
    rapidjson::Value& code = GetMember(value, "ICAOCode");
    // The limit of three keeps index 3 for the terminator. A longer code is ignored and the
    // cleared field stays empty.
    if (code.IsString() && code.GetStringLength() <= 3) {
        std::memcpy(candidate.ICAOCode, code.GetString(), code.GetStringLength());
        candidate.ICAOCode[code.GetStringLength()] = '\0';
    }
    uintFromJson(value, candidate.Count, "Count");
    uint32_t* list = nullptr;
    if (value.HasMember("List")) {
        ArrayFromJson<unsigned int>(value, &list, "List");
    }
    candidate.List = list;
    // Count stays within the identifiers read, whatever the text claimed.
    const rapidjson::Value& array = GetMember(value, "List");
    // Size may be asked only of an array, so the null test comes first. A Count of 10 with 4
    // identifiers becomes 4, a Count of 2 with 4 stays 2, and without a list it becomes 0.
    const uint32_t held = list != nullptr ? array.Size() : 0;
    if (candidate.Count > held) {
        candidate.Count = held;
    }
    uintFromJson(value, candidate.dType, "dType");
    uintFromJson(value, candidate.dFormat, "dFormat");
    boolFromJson(value, candidate.dMRZ, "dMRZ");
    boolFromJson(value, candidate.isDeprecated, "isDeprecated");
    // Each of these texts is a separate heap array that the record now points to. It has to be
    // freed with delete[], as the unique_ptr in readFixedText does for the same kind of array.
    candidate.dDescription = charArrayFromJson(value, "dDescription");
    candidate.dYear = charArrayFromJson(value, "dYear");
    candidate.dCountryName = charArrayFromJson(value, "dCountryName");
    candidate.dStateCode = charArrayFromJson(value, "dStateCode");
    candidate.dStateName = charArrayFromJson(value, "dStateName");
    return true;
}

}  // namespace common::container::json
