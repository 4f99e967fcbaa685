// Document-type, candidate and face-candidate records as JSON. Pointer members of these packed
// records are read and stored by value through locals, never bound to references.
#include "common/container/json/images/records_document_types_json.h"

#include <cstring>
#include <memory>

#include "common/container/json/images/raw_image_json.h"
#include "common/container/json/json_arrays.h"
#include "common/container/json/records_candidates_json.h"
#include "common/container/json/records_document_json.h"
#include "common/container/json/records_mrz_json.h"
#include "common/container/json/records_status_json.h"
#include "common/container/json/json_counted_impl.h"
#include "common/container/raw_image.h"

namespace common::container::json {

namespace {

// The member's text up to its first NUL into the array when it fits with its terminator;
// otherwise the array stays empty (the record was cleared before).
template <size_t N>
void readFixedText(rapidjson::Value& object, const char* name, char (&text)[N]) {
    // charArrayFromJson hands over an array this function owns; the unique_ptr releases it on both
    // ways out.
    const std::unique_ptr<char[]> copy(charArrayFromJson(object, name));
    if (copy == nullptr) {
        return;
    }
    const size_t length = std::strlen(copy.get());
    // The text is taken whole or not at all, never cut. With N 4, "abc" fits as 3 characters and
    // the NUL, while "abcd" is left out.
    if (length < N) {
        std::memcpy(text, copy.get(), length + 1);
    }
}

// The count member read over `count`, then the entries of the list member when it is an array
// (held to the count by counted::read); null when it is not.
template <class Entry>
Entry* readCountedList(rapidjson::Value& value, const char* countName, const char* listName,
                       uint32_t& count) {
    // `count` goes in as the fallback and comes out as the count to store. It must be read before
    // the list, because counted::read works from it. When the member is no array, the count stays
    // as read beside a null result.
    uintFromJson(value, count, countName);
    rapidjson::Value& list = GetMember(value, listName);
    return list.IsArray() ? counted::read<Entry>(list, count) : nullptr;
}

}  // namespace

rapidjson::Value ToJson(const TCandidatesListContainer& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("RecResult", list.RecResult, allocator);
    object.AddMember("Count", list.Count, allocator);
    rapidjson::Value candidates(rapidjson::kArrayType);
    const TOneCandidate* const entries = list.Candidates;
    // Count is written even when there are no entries, so a null pointer gives an empty array
    // beside whatever Count says.
    if (entries != nullptr) {
        for (uint32_t i = 0; i < list.Count; ++i) {
            candidates.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("Candidates", candidates, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TCandidatesListContainer& list) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, list.RecResult, "RecResult");
    // Count and pointer go through locals and are stored together at the end. The record is not
    // cleared first, and the former Candidates pointer is replaced without being released.
    uint32_t count = list.Count;
    TOneCandidate* const entries = readCountedList<TOneCandidate>(value, "Count", "Candidates", count);
    list.Count = count;
    list.Candidates = entries;
    return true;
}

// The three pointer members, DocumentName, preview and FDSIDList, are left out of the object when
// null. The other members are written unconditionally, zero or not.
rapidjson::Value ToJson(const TOneCandidate& candidate, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    const char* const name = candidate.DocumentName;
    if (name != nullptr) {
        AddStringMember(object, name, "DocumentName", true, allocator);
    }
    object.AddMember("ID", candidate.ID, allocator);
    object.AddMember("P", static_cast<double>(candidate.P), allocator);
    // Widened because rapidjson holds integers as 32 or 64 bit numbers; the reader goes back
    // through uint16FromJson.
    object.AddMember("Rotated180", static_cast<unsigned>(candidate.Rotated180), allocator);
    object.AddMember("RotationAngle", static_cast<unsigned>(candidate.RotationAngle), allocator);
    object.AddMember("NecessaryLights", candidate.NecessaryLights, allocator);
    const TRawImageContainer* const preview = candidate.preview;
    if (preview != nullptr) {
        object.AddMember("preview", ToJson(*preview, allocator), allocator);
    }
    object.AddMember("RFID_Presence", candidate.RFID_Presence, allocator);
    object.AddMember("CheckAuthenticity", candidate.CheckAuthenticity, allocator);
    object.AddMember("UVExp", static_cast<unsigned>(candidate.UVExp), allocator);
    object.AddMember("OVIExp", static_cast<unsigned>(candidate.OVIExp), allocator);
    object.AddMember("AuthenticityNecessaryLights", candidate.AuthenticityNecessaryLights, allocator);
    const TFDSIDList* const identifiers = candidate.FDSIDList;
    if (identifiers != nullptr) {
        object.AddMember("FDSIDList", ToJson(*identifiers, allocator), allocator);
    }
    return object;
}

bool FromJson(rapidjson::Value& value, TOneCandidate& candidate) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Clearing comes after the check, so a rejected value leaves the candidate as it was. From
    // here on, a pointer whose member is missing stays null, which the writer takes as "leave it
    // out".
    std::memset(&candidate, 0, sizeof(candidate));
    // The record takes over the array returned here and owns it from now on.
    candidate.DocumentName = charArrayFromJson(value, "DocumentName");
    int32FromJson(value, candidate.ID, "ID");
    double probability = 0;
    // P is read through a double and stored only on success; otherwise it keeps the 0 from the
    // clearing.
    if (doubleFromJson(value, probability, "P")) {
        candidate.P = probability;
    }
    uint16FromJson(value, candidate.Rotated180, "Rotated180");
    uint16FromJson(value, candidate.RotationAngle, "RotationAngle");
    uintFromJson(value, candidate.NecessaryLights, "NecessaryLights");
    if (value.HasMember("preview")) {
        rapidjson::Value& preview = GetMember(value, "preview");
        // A member that is present but fails this test leaves `preview` null, so no empty image
        // container is created for it.
        if (isFilledObject(preview)) {
            auto* const image = new TRawImageContainer{};
            // The pointer is stored before the image is read, so the candidate owns the container
            // whatever the read returns. The result is not checked: a failed read does not fail
            // the candidate.
            candidate.preview = image;
            FromJson(preview, *image, nullptr);
        }
    }
    uintFromJson(value, candidate.RFID_Presence, "RFID_Presence");
    uintFromJson(value, candidate.CheckAuthenticity, "CheckAuthenticity");
    uint16FromJson(value, candidate.UVExp, "UVExp");
    uint16FromJson(value, candidate.OVIExp, "OVIExp");
    uintFromJson(value, candidate.AuthenticityNecessaryLights, "AuthenticityNecessaryLights");
    // Unlike the preview, presence alone is enough here: the member gets a zero-initialised list
    // even if its value then cannot be read. The local pointer gives the reader something to bind
    // to without a reference to the packed member.
    if (value.HasMember("FDSIDList")) {
        auto* const identifiers = new TFDSIDList{};
        candidate.FDSIDList = identifiers;
        FromJson(GetMember(value, "FDSIDList"), *identifiers);
    }
    return true;
}

rapidjson::Value ToJson(const TListDocsInfo& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Count", list.Count, allocator);
    rapidjson::Value documents(rapidjson::kArrayType);
    const TOCRDocInfo* const entries = list.ArrayOfDocs;
    if (entries != nullptr) {
        // The loop trusts Count as the length of ArrayOfDocs, so whoever fills the record by hand
        // must keep the two in step.
        for (uint32_t i = 0; i < list.Count; ++i) {
            documents.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("ArrayOfDocs", documents, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TListDocsInfo& list) {
    if (!isFilledObject(value)) {
        return false;
    }
    // The record's own Count is the starting value, and it stands if uintFromJson stores nothing.
    uint32_t count = list.Count;
    uintFromJson(value, count, "Count");
    rapidjson::Value& documents = GetMember(value, "ArrayOfDocs");
    TOCRDocInfo* entries = nullptr;
    if (documents.IsArray()) {
        entries = counted::read<TOCRDocInfo>(documents, count);
    } else {
        // Unlike the candidate list, where a Count without an array is kept, here it is reset, so
        // Count and pointer agree.
        count = 0;
    }
    list.Count = count;
    list.ArrayOfDocs = entries;
    return true;
}

rapidjson::Value ToJson(const TDocumentInfo& info, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("ID", info.ID, allocator);
    object.AddMember("ChildCount", info.ChildCount, allocator);
    rapidjson::Value children(rapidjson::kArrayType);
    const TChildDocInfo* const entries = info.ChildDocumentsList;
    if (entries != nullptr) {
        for (uint32_t i = 0; i < info.ChildCount; ++i) {
            // PushBack moves the value and leaves `child` null, so each pass needs a new object.
            // The two fields of a child are written here directly rather than through a ToJson of
            // its own.
            rapidjson::Value child(rapidjson::kObjectType);
            child.AddMember("ID", entries[i].ID, allocator);
            child.AddMember("Processed", entries[i].Processed, allocator);
            children.PushBack(child, allocator);
        }
    }
    object.AddMember("ChildDocumentsList", children, allocator);
    return object;
}

// The record is not cleared, so the ID and child count it came with serve as starting values. The
// old ChildDocumentsList is overwritten without release; pass a record that owns none.
bool FromJson(rapidjson::Value& value, TDocumentInfo& info) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, info.ID, "ID");
    uint32_t count = info.ChildCount;
    TChildDocInfo* const entries =
        readCountedList<TChildDocInfo>(value, "ChildCount", "ChildDocumentsList", count);
    info.ChildCount = count;
    info.ChildDocumentsList = entries;
    return true;
}

rapidjson::Value ToJson(const TDocInfo& info, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // The two names are char arrays inside the record, not pointers, so they need no null test and
    // are written even when empty.
    object.AddMember("m_pDocName", fixedText(info.m_pDocName, allocator), allocator);
    object.AddMember("m_DocID", info.m_DocID, allocator);
    object.AddMember("m_DocTxtID", fixedText(info.m_DocTxtID, allocator), allocator);
    object.AddMember("m_DocFormat", info.m_DocFormat, allocator);
    object.AddMember("m_NeccessaryLights", info.m_NeccessaryLights, allocator);
    object.AddMember("m_RFID_Presence", info.m_RFID_Presence, allocator);
    object.AddMember("m_CheckAuthenticity", info.m_CheckAuthenticity, allocator);
    object.AddMember("m_UVExp", info.m_UVExp, allocator);
    object.AddMember("m_AuthLights", info.m_AuthLights, allocator);
    object.AddMember("m_Reserved2", info.m_Reserved2, allocator);
    object.AddMember("m_nFields", info.m_nFields, allocator);
    rapidjson::Value fields(rapidjson::kArrayType);
    const TVisualField* const entries = info.m_pFields;
    if (entries != nullptr) {
        // The index is signed like m_nFields, so a negative count writes no fields instead of
        // turning into a huge unsigned bound.
        for (int32_t i = 0; i < info.m_nFields; ++i) {
            fields.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("m_pFields", fields, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDocInfo& info) {
    if (!isFilledObject(value)) {
        return false;
    }
    // readFixedText relies on this: it writes nothing for a missing or overlong text, and the
    // zeroed array is then the empty string. It also drops the old m_pFields pointer without
    // releasing it, so the record must not own fields.
    std::memset(&info, 0, sizeof(info));
    readFixedText(value, "m_pDocName", info.m_pDocName);
    int32FromJson(value, info.m_DocID, "m_DocID");
    readFixedText(value, "m_DocTxtID", info.m_DocTxtID);
    int32FromJson(value, info.m_DocFormat, "m_DocFormat");
    int32FromJson(value, info.m_DocType, "m_DocType");
    int32FromJson(value, info.m_NeccessaryLights, "m_NeccessaryLights");
    int32FromJson(value, info.m_RFID_Presence, "m_RFID_Presence");
    int32FromJson(value, info.m_CheckAuthenticity, "m_CheckAuthenticity");
    int32FromJson(value, info.m_UVExp, "m_UVExp");
    int32FromJson(value, info.m_AuthLights, "m_AuthLights");
    uintFromJson(value, info.m_Reserved2, "m_Reserved2");
    // Starts at 0 rather than at the record's value, which the clearing has already wiped.
    int32_t count = 0;
    int32FromJson(value, count, "m_nFields");
    TVisualField* fields = nullptr;
    // ArrayFromJson sets the pointer through its address, so it gets a local; the packed member
    // takes the value at the end.
    ArrayFromJson<TVisualField>(value, &fields, "m_pFields");
    // Copy and release walk m_nFields records: never more than were read.
    const int64_t read = fields != nullptr ? static_cast<int64_t>(GetMember(value, "m_pFields").Size()) : 0;
    // With 3 elements read, an m_nFields of 5 becomes 3, while 2 stays 2 and the third record lies
    // outside the count. Without an array `read` is 0, so a positive count becomes 0. A negative
    // count passes unchanged, and the writer's loop then does nothing.
    if (count > read) {
        count = static_cast<int32_t>(read);
    }
    info.m_nFields = count;
    info.m_pFields = fields;
    return true;
}

rapidjson::Value ToJson(const CRectCandidats& faces, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Count", faces.Count, allocator);
    object.AddMember("CountFalseDetection", faces.CountFalseDetection, allocator);
    rapidjson::Value results(rapidjson::kArrayType);
    const ResultList* const entries = faces.Res;
    if (entries != nullptr) {
        // Signed like Count, so a Count of 0 or below leaves "Res" an empty array.
        for (int32_t i = 0; i < faces.Count; ++i) {
            results.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("Res", results, allocator);
    object.AddMember("Reserved1", faces.Reserved1, allocator);
    object.AddMember("Reserved2", faces.Reserved2, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, CRectCandidats& faces) {
    if (!isFilledObject(value)) {
        return false;
    }
    // This reader releases the array the record held, so it can be used again on a filled record.
    // Res must therefore be null or come from new ResultList[]; an uninitialised record would free
    // a stray pointer. The release has to precede the clearing, which wipes the pointer, and
    // follow the check, so a rejected value keeps its faces.
    delete[] static_cast<ResultList*>(faces.Res);
    std::memset(&faces, 0, sizeof(faces));
    int32_t count = 0;
    int32FromJson(value, count, "Count");
    int32FromJson(value, faces.CountFalseDetection, "CountFalseDetection");
    ResultList* results = nullptr;
    ArrayFromJson<ResultList>(value, &results, "Res");
    // The array size is unsigned; as a 64-bit signed number it compares correctly with a signed
    // Count. If nothing was read it is 0, which keeps Count from pointing into a null Res.
    const int64_t read = results != nullptr ? static_cast<int64_t>(GetMember(value, "Res").Size()) : 0;
    if (count > read) {
        count = static_cast<int32_t>(read);
    }
    // Count and Res are stored only after the limit is applied: Count 4 with 1 element read is
    // stored as 1, matching the array behind it.
    faces.Count = count;
    faces.Res = results;
    int32FromJson(value, faces.Reserved1, "Reserved1");
    int32FromJson(value, faces.Reserved2, "Reserved2");
    return true;
}

}  // namespace common::container::json
