// Status details, binding results, face candidates and the rule records as JSON. The binding
// positions are read into a vector first, so their allocation is the JSON array's length and the
// count beside them never claims more.
#include "common/container/json/records_status_json.h"

#include <cstring>
#include <string>

#include "common/container/depersonalize_rules.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/preprocess_doc.h"
#include "common/container/records_checks.h"
#include "common/container/records_device.h"
#include "common/container/records_face.h"
#include "common/container/records_position.h"

// After every element reader the array templates below call, so that their lookups find them.
#include "common/container/json/json_arrays_impl.h"

namespace common::container::json {

namespace {

// Turns status, binding, face and rule records into JSON objects and back. Most readers first
// refuse a value that is not an object with members, then read each member by name and ignore
// single failures. Records holding lists rely on the array templates, which call the element
// readers defined here, while the writers loop over their elements themselves. How a record starts
// out differs: some are cleared, the two detail records are preset, and the rest keep what the
// caller put in them. This constant is the landmark capacity, taken from the record so that it
// follows its declaration.
constexpr uint32_t kLandmarks = sizeof(ResultList::Landmarks) / sizeof(tagPOINT);
// The value a check keeps when the JSON does not supply it.
constexpr int32_t kNotDone = 2;

// The member, or the one of its older name when the member is missing or null.
rapidjson::Value& memberOrOlder(rapidjson::Value& object, const char* name, const char* older) {
    // The older name counts only when the newer one is absent or null. A newer member of the wrong
    // kind is still returned, so it hides the older one.
    rapidjson::Value& member = GetMember(object, name);
    return member.IsNull() ? GetMember(object, older) : member;
}

// Serves both plain number lists and enum lists. An empty vector gives an empty array, so the
// member is still written.
template <class T>
rapidjson::Value numbersToJson(const std::vector<T>& numbers, Allocator& allocator) {
    rapidjson::Value array(rapidjson::kArrayType);
    for (T number : numbers) {
        // The cast gives enums a number type the JSON value can be built from; a negative entry
        // would appear as its unsigned 32-bit form.
        array.PushBack(rapidjson::Value(static_cast<uint32_t>(number)), allocator);
    }
    return array;
}

// Takes the name before the text, while AddStringMember takes the text before the name. Both are
// strings, so mind the order when calling either.
void addText(rapidjson::Value& object, const char* name, const std::string& text, Allocator& allocator) {
    AddStringMember(object, text, name, false, allocator);
}

// Checks are stored as int32_t but read through the enum reader, which is why that template is
// instantiated for int32_t below.
void checkFromJson(rapidjson::Value& object, int32_t& check, const char* name) {
    EnumFromJson(object, check, name);
}

}  // namespace

// These explicit instantiations emit the template code in this unit, so that other units can link
// to it with only the declarations. The element readers need only be declared at this point, which
// the header does. A further list type used elsewhere in the same way needs its own line here.
template bool EnumFromJson<int32_t>(rapidjson::Value&, int32_t&, const char*);
template bool ArrayFromJson<TBindingPosition>(rapidjson::Value&, std::vector<TBindingPosition>&, const char*);
template bool ArrayFromJson<_AreaToHide>(rapidjson::Value&, std::vector<_AreaToHide>&, const char*);
template bool ArrayFromJson<_FieldToHide>(rapidjson::Value&, std::vector<_FieldToHide>&, const char*);
template bool ArrayFromJson<ResultList>(rapidjson::Value&, ResultList**, const char*);
template bool ArrayFromJson<TBindingResult>(rapidjson::Value&, TBindingResult**, const char*);

// Both rectangles are written under their newer names only.
rapidjson::Value ToJson(const ResultList& candidate, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("LightType", rapidjson::Value(candidate.LightType), allocator);
    object.AddMember("Probability", rapidjson::Value(candidate.Probability), allocator);
    object.AddMember("FaceRect", ToJson(candidate.FaceRect, allocator), allocator);
    object.AddMember("CoincidenceToPhotoArea", rapidjson::Value(candidate.CoincidenceToPhotoArea), allocator);
    object.AddMember("FieldRect", ToJson(candidate.FieldRect, allocator), allocator);
    object.AddMember("Orientation", rapidjson::Value(candidate.Orientation), allocator);
    object.AddMember("GraphFieldNumber", rapidjson::Value(candidate.GraphFieldNumber), allocator);
    // The fixed landmark array is written whole, because no count in the record says how many
    // points are in use. Points never set are written too.
    rapidjson::Value landmarks(rapidjson::kArrayType);
    for (const tagPOINT& point : candidate.Landmarks) {
        landmarks.PushBack(ToJson(point, allocator), allocator);
    }
    object.AddMember("Landmarks", landmarks, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, ResultList& candidate) {
    // The test comes before the clearing, so a refused value leaves the candidate as it was.
    if (!isFilledObject(value)) {
        return false;
    }
    // The clearing also serves the fallback below: without it a stale field number would hide the
    // one under the older name.
    std::memset(&candidate, 0, sizeof(candidate));
    uintFromJson(value, candidate.LightType, "LightType");
    intFromJson(value, candidate.Probability, "Probability");
    intFromJson(value, candidate.CoincidenceToPhotoArea, "CoincidenceToPhotoArea");
    intFromJson(value, candidate.Orientation, "Orientation");
    intFromJson(value, candidate.GraphFieldNumber, "GraphFieldNumber");
    // Zero stands for missing here. With "GraphFieldNumber" 0 and "Reserved" 3 the result is 3;
    // with 5 and 3 it stays 5.
    if (candidate.GraphFieldNumber == 0) {
        intFromJson(value, candidate.GraphFieldNumber, "Reserved");
    }
    FromJson(memberOrOlder(value, "FaceRect", "pRects"), candidate.FaceRect);
    FromJson(memberOrOlder(value, "FieldRect", "Rect_Photo"), candidate.FieldRect);
    // The limit keeps a long JSON array within the record's fixed landmark array.
    ArrayFromJson<tagPOINT>(value, candidate.Landmarks, kLandmarks, "Landmarks");
    return true;
}

rapidjson::Value ToJson(const TDetailsOptical& details, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("overallStatus", rapidjson::Value(details.overallStatus), allocator);
    object.AddMember("mrz", rapidjson::Value(details.mrz), allocator);
    object.AddMember("text", rapidjson::Value(details.text), allocator);
    object.AddMember("docType", rapidjson::Value(details.docType), allocator);
    object.AddMember("security", rapidjson::Value(details.security), allocator);
    object.AddMember("imageQA", rapidjson::Value(details.imageQA), allocator);
    object.AddMember("expiry", rapidjson::Value(details.expiry), allocator);
    // Written as unsigned and read back the same way: a count of -1 becomes 4294967295 in JSON and
    // returns to -1 when narrowed.
    object.AddMember("pagesCount", rapidjson::Value(static_cast<uint32_t>(details.pagesCount)), allocator);
    object.AddMember("vds", rapidjson::Value(details.vds), allocator);
    return object;
}

// A refused value leaves the details untouched, presets included, so the caller must not take them
// as preset after false.
bool FromJson(rapidjson::Value& value, TDetailsOptical& details) {
    if (!isFilledObject(value)) {
        return false;
    }
    // The values are matched to the members by position. The 0 in eighth place is the page count,
    // which is no check; reordering or adding members in the record means changing this list.
    details =
        TDetailsOptical{kNotDone, kNotDone, kNotDone, kNotDone, kNotDone, kNotDone, kNotDone, 0, kNotDone};
    checkFromJson(value, details.overallStatus, "overallStatus");
    checkFromJson(value, details.mrz, "mrz");
    checkFromJson(value, details.text, "text");
    checkFromJson(value, details.docType, "docType");
    checkFromJson(value, details.security, "security");
    checkFromJson(value, details.imageQA, "imageQA");
    checkFromJson(value, details.expiry, "expiry");
    uint32_t pages = 0;
    // The member is signed but its JSON form is unsigned, so it is read into a local of the
    // matching type. When that fails the count stays at the preset 0.
    if (uintFromJson(value, pages, "pagesCount")) {
        details.pagesCount = static_cast<int32_t>(pages);
    }
    checkFromJson(value, details.vds, "vds");
    return true;
}

rapidjson::Value ToJson(const TDetailsRFID& details, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("PA", rapidjson::Value(details.PA), allocator);
    object.AddMember("CA", rapidjson::Value(details.CA), allocator);
    object.AddMember("AA", rapidjson::Value(details.AA), allocator);
    object.AddMember("TA", rapidjson::Value(details.TA), allocator);
    object.AddMember("BAC", rapidjson::Value(details.BAC), allocator);
    object.AddMember("PACE", rapidjson::Value(details.PACE), allocator);
    object.AddMember("overallStatus", rapidjson::Value(details.overallStatus), allocator);
    return object;
}

// Works like the optical reader, but all seven members are checks.
bool FromJson(rapidjson::Value& value, TDetailsRFID& details) {
    if (!isFilledObject(value)) {
        return false;
    }
    // The whole record is replaced, so no check from an earlier read survives.
    details = TDetailsRFID{kNotDone, kNotDone, kNotDone, kNotDone, kNotDone, kNotDone, kNotDone};
    checkFromJson(value, details.PA, "PA");
    checkFromJson(value, details.CA, "CA");
    checkFromJson(value, details.AA, "AA");
    checkFromJson(value, details.TA, "TA");
    checkFromJson(value, details.BAC, "BAC");
    checkFromJson(value, details.PACE, "PACE");
    checkFromJson(value, details.overallStatus, "overallStatus");
    return true;
}

rapidjson::Value ToJson(const TBindingPosition& position, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("shiftX", rapidjson::Value(position.shiftX), allocator);
    object.AddMember("shiftY", rapidjson::Value(position.shiftY), allocator);
    object.AddMember("probability", rapidjson::Value(static_cast<double>(position.probability)), allocator);
    object.AddMember("rect", ToJson(position.rect, allocator), allocator);
    return object;
}

// Always true, so an array reader cannot tell a malformed position from a good one by the result.
bool FromJson(rapidjson::Value& value, TBindingPosition& position) {
    // The record must stay plain data for this clearing and for the byte copy in the binding
    // reader.
    std::memset(&position, 0, sizeof(position));
    intFromJson(value, position.shiftX, "shiftX");
    intFromJson(value, position.shiftY, "shiftY");
    floatFromJson(value, position.probability, "probability");
    FromJson(GetMember(value, "rect"), position.rect);
    return true;
}

rapidjson::Value ToJson(const TBindingResult& result, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("shiftX", rapidjson::Value(result.shiftX), allocator);
    object.AddMember("shiftY", rapidjson::Value(result.shiftY), allocator);
    object.AddMember("countPosition", rapidjson::Value(result.countPosition), allocator);
    // With a count of 0 the "position" member is left out altogether, instead of being written as
    // an empty array.
    if (result.countPosition == 0) {
        return object;
    }
    rapidjson::Value positions(rapidjson::kArrayType);
    const TBindingPosition* const entries = result.position;
    // The pointer is tested along with the count. A null pointer with a count of 3 gives
    // "countPosition" 3 beside an empty "position" array; a negative count also gives an empty
    // array.
    for (int32_t i = 0; entries != nullptr && i < result.countPosition; ++i) {
        positions.PushBack(ToJson(entries[i], allocator), allocator);
    }
    object.AddMember("position", positions, allocator);
    return object;
}

// The record is not cleared and an array it already holds is not released, so pass one that is
// initialised and owns no positions.
bool FromJson(rapidjson::Value& value, TBindingResult& result) {
    if (!isFilledObject(value)) {
        return false;
    }
    intFromJson(value, result.shiftX, "shiftX");
    intFromJson(value, result.shiftY, "shiftY");
    intFromJson(value, result.countPosition, "countPosition");
    // On this path the position pointer is not assigned and keeps the caller's value.
    if (result.countPosition == 0) {
        return true;
    }
    std::vector<TBindingPosition> read;
    ArrayFromJson<TBindingPosition>(value, read, "position");
    // The array is made with new[] and passes to the record, so it has to be released with
    // delete[]. That holds for an empty list too: new[] of size 0 still returns a pointer that is
    // not null.
    auto* positions = new TBindingPosition[read.size()]();
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!read.empty()) {
        std::memcpy(static_cast<void*>(positions), read.data(), read.size() * sizeof(TBindingPosition));
    }
    result.position = positions;
    // Walkers go by the count, so it may not claim more positions than were made.
    if (result.countPosition > 0 && static_cast<size_t>(result.countPosition) > read.size()) {
        // A count of 5 with 3 positions read becomes 3. A count of 2 with 3 positions stays 2, and
        // the third is allocated but not counted. Negative counts never get here: as size_t they
        // would look huge, hence the sign test first.
        result.countPosition = static_cast<int32_t>(read.size());
    }
    return true;
}

rapidjson::Value ToJson(const _AreaToHide& area, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("format", rapidjson::Value(area.format), allocator);
    object.AddMember("area", ToJson(area.area, allocator), allocator);
    return object;
}

// The area is not cleared before reading, so it should come in freshly initialised.
bool FromJson(rapidjson::Value& value, _AreaToHide& area) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, area.format, "format");
    StructFromJson<tagRECT>(value, area.area, "area");
    return true;
}

rapidjson::Value ToJson(const _FieldToHide& rule, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    addText(object, "country", rule.country, allocator);
    addText(object, "doc", rule.doc, allocator);
    object.AddMember("docId", rapidjson::Value(rule.docId), allocator);
    object.AddMember("allTextFields", rapidjson::Value(rule.allTextFields), allocator);
    object.AddMember("textFieldTypes", numbersToJson(rule.textFieldTypes, allocator), allocator);
    object.AddMember("allGraphicFields", rapidjson::Value(rule.allGraphicFields), allocator);
    object.AddMember("graphicFieldTypes", numbersToJson(rule.graphicFieldTypes, allocator), allocator);
    // One object for each area, in the rule's order. The array is moved into the object afterwards
    // and cannot be added to once that is done.
    rapidjson::Value areas(rapidjson::kArrayType);
    for (const _AreaToHide& area : rule.areas) {
        areas.PushBack(ToJson(area, allocator), allocator);
    }
    object.AddMember("areas", areas, allocator);
    return object;
}

// Texts, flags and lists are read into the rule as it stands, so its initial values are the
// starting point for whatever the JSON lacks.
bool FromJson(rapidjson::Value& value, _FieldToHide& rule) {
    if (!isFilledObject(value)) {
        return false;
    }
    stringFromJson(value, rule.country, "country");
    stringFromJson(value, rule.doc, "doc");
    intFromJson(value, rule.docId, "docId");
    boolFromJson(value, rule.allTextFields, "allTextFields");
    ArrayFromJson<unsigned int>(value, rule.textFieldTypes, "textFieldTypes");
    boolFromJson(value, rule.allGraphicFields, "allGraphicFields");
    ArrayFromJson<unsigned int>(value, rule.graphicFieldTypes, "graphicFieldTypes");
    // Each element goes through the area reader above, which is instantiated for this list near
    // the top.
    ArrayFromJson<_AreaToHide>(value, rule.areas, "areas");
    return true;
}

rapidjson::Value ToJson(const PreProcessDoc& rule, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("uncropped", rapidjson::Value(rule.uncropped), allocator);
    addText(object, "docName", rule.docName, allocator);
    addText(object, "docIDs", rule.docIDs, allocator);
    addText(object, "docMrz", rule.docMrz, allocator);
    object.AddMember("mrzPresent", rapidjson::Value(rule.mrzPresent), allocator);
    // The enum lists become plain numbers, so renumbering the enums changes the meaning of stored
    // JSON.
    object.AddMember("lightsOptional", numbersToJson(rule.lightsOptional, allocator), allocator);
    object.AddMember("lightsRequired", numbersToJson(rule.lightsRequired, allocator), allocator);
    object.AddMember("successResults", numbersToJson(rule.successResults, allocator), allocator);
    object.AddMember("stopOnSuccess", rapidjson::Value(rule.stopOnSuccess), allocator);
    object.AddMember("moveBack", rapidjson::Value(rule.moveBack), allocator);
    return object;
}

// True means only that the value was an object with members; names the rule does not know are
// ignored, and a rule with none of its own members still succeeds.
bool FromJson(rapidjson::Value& value, PreProcessDoc& rule) {
    if (!isFilledObject(value)) {
        return false;
    }
    boolFromJson(value, rule.uncropped, "uncropped");
    stringFromJson(value, rule.docName, "docName");
    stringFromJson(value, rule.docIDs, "docIDs");
    stringFromJson(value, rule.docMrz, "docMrz");
    boolFromJson(value, rule.mrzPresent, "mrzPresent");
    // The element type is spelled out so that the numbers are read as enum values, the reverse of
    // the writer's conversion.
    ArrayFromJson<eZAVO_Lights>(value, rule.lightsOptional, "lightsOptional");
    ArrayFromJson<eZAVO_Lights>(value, rule.lightsRequired, "lightsRequired");
    ArrayFromJson<eZAVO_ResultType>(value, rule.successResults, "successResults");
    boolFromJson(value, rule.stopOnSuccess, "stopOnSuccess");
    boolFromJson(value, rule.moveBack, "moveBack");
    return true;
}

bool FromJson(rapidjson::Value& value, common::container::FaceComparisonResult& result) {
    // Tests only for an object, unlike the other guarded readers here: an empty object is accepted
    // and gives true.
    if (!value.IsObject()) {
        return false;
    }
    intFromJson(value, result.first, "first");
    intFromJson(value, result.second, "second");
    intFromJson(value, result.errorCode, "errorCode");
    stringFromJson(value, result.errorMsg, "errorMsg");
    floatFromJson(value, result.score, "score");
    floatFromJson(value, result.similarity, "similarity");
    return true;
}

}  // namespace common::container::json
