// Position records as JSON. Floats are widened to doubles on writing and narrowed back on reading;
// only floating-point numbers are taken for them, as for every real of the codec.
#include "common/container/json/records_position_json.h"

#include <cstring>
#include <vector>

#include "common/container/json/json_arrays.h"
#include "common/container/json/records_geometry_json.h"

namespace common::container::json {

namespace {

// Converts three position records to and from JSON objects, matching members by name. The writers
// build a fresh object and hand points, rectangles and other nested records to further ToJson
// overloads; the readers fill a record the caller owns and ignore the outcome of single members,
// so their result never tells how much was found. The bounds reader adds to what the record holds,
// while the other two start from zeros. Single floats pass through readFloat, whose local double
// leaves the target untouched when the member cannot be read.
void readFloat(rapidjson::Value& object, float& out, const char* name) {
    double value = 0;
    if (doubleFromJson(object, value, name)) {
        out = static_cast<float>(value);
    }
}

}  // namespace

// Names are string literals, which the JSON library references without copying. Nested values take
// their memory from the given allocator, so it must outlive the returned object.
rapidjson::Value ToJson(const TBoundsResult& bounds, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("docFormat", bounds.docFormat, allocator);
    object.AddMember("Width", bounds.Width, allocator);
    object.AddMember("Height", bounds.Height, allocator);
    object.AddMember("Center", ToJson(bounds.Center, allocator), allocator);
    object.AddMember("Angle", static_cast<double>(bounds.Angle), allocator);
    object.AddMember("LeftTop", ToJson(bounds.LeftTop, allocator), allocator);
    object.AddMember("LeftBottom", ToJson(bounds.LeftBottom, allocator), allocator);
    object.AddMember("RightTop", ToJson(bounds.RightTop, allocator), allocator);
    object.AddMember("RightBottom", ToJson(bounds.RightBottom, allocator), allocator);
    object.AddMember("Inverse", bounds.Inverse, allocator);
    // The small status members are widened to unsigned and so appear as plain numbers.
    object.AddMember("PerspectiveTr", static_cast<unsigned>(bounds.PerspectiveTr), allocator);
    object.AddMember("ResultStatus", static_cast<unsigned>(bounds.ResultStatus), allocator);
    object.AddMember("ObjArea", static_cast<unsigned>(bounds.ObjArea), allocator);
    object.AddMember("ObjIntAngleDev", static_cast<unsigned>(bounds.ObjIntAngleDev), allocator);
    object.AddMember("Dpi", bounds.Dpi, allocator);
    return object;
}

// Nothing is preset here, so the caller has to supply a record with sensible starting values.
bool FromJson(rapidjson::Value& value, TBoundsResult& bounds) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, bounds.docFormat, "docFormat");
    int32FromJson(value, bounds.Width, "Width");
    int32FromJson(value, bounds.Height, "Height");
    // A point that fails to read does not fail the record: the result of this call is dropped, as
    // for the four corners below.
    FromJson(GetMember(value, "Center"), bounds.Center);
    readFloat(value, bounds.Angle, "Angle");
    FromJson(GetMember(value, "LeftTop"), bounds.LeftTop);
    FromJson(GetMember(value, "LeftBottom"), bounds.LeftBottom);
    FromJson(GetMember(value, "RightTop"), bounds.RightTop);
    FromJson(GetMember(value, "RightBottom"), bounds.RightBottom);
    int32FromJson(value, bounds.Inverse, "Inverse");
    // This order differs from the writer's, which is harmless because members are looked up by
    // name.
    uint8FromJson(value, bounds.ResultStatus, "ResultStatus");
    uint8FromJson(value, bounds.PerspectiveTr, "PerspectiveTr");
    uint8FromJson(value, bounds.ObjArea, "ObjArea");
    uint8FromJson(value, bounds.ObjIntAngleDev, "ObjIntAngleDev");
    int32FromJson(value, bounds.Dpi, "Dpi");
    return true;
}

rapidjson::Value ToJson(const POSITIONDOCUMENT& position, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("area", static_cast<double>(position.area), allocator);
    object.AddMember("docType", position.docType, allocator);
    object.AddMember("ugol", static_cast<double>(position.ugol), allocator);
    object.AddMember("rezerv2", static_cast<double>(position.rezerv2), allocator);
    // The corners are built by hand as x and y objects, since each coordinate is widened
    // separately.
    rapidjson::Value corners(rapidjson::kArrayType);
    for (const _POINTFLOAT& corner : position.corners) {
        // PushBack moves the point into the array and leaves it null, so each round needs a new
        // object.
        rapidjson::Value point(rapidjson::kObjectType);
        point.AddMember("x", static_cast<double>(corner.x), allocator);
        point.AddMember("y", static_cast<double>(corner.y), allocator);
        corners.PushBack(point, allocator);
    }
    // AddMember moves the array as well; it has to be complete before this line.
    object.AddMember("corners", corners, allocator);
    return object;
}

// There is no check of the value's kind, and the result is true even when nothing was found.
bool FromJson(rapidjson::Value& value, POSITIONDOCUMENT& position) {
    // Clearing by bytes requires the record to stay a plain structure without constructors or
    // owning members.
    std::memset(&position, 0, sizeof(position));
    readFloat(value, position.area, "area");
    int32FromJson(value, position.docType, "docType");
    readFloat(value, position.ugol, "ugol");
    readFloat(value, position.rezerv2, "rezerv2");
    // The 4 is the capacity handed to the array reader and must stay in step with the member's
    // length.
    ArrayFromJson<_POINTFLOAT>(value, position.corners, 4, "corners");
    return true;
}

rapidjson::Value ToJson(const TFieldPosCorrectorResult& result, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Error_status", result.Error_status, allocator);
    object.AddMember("Reserved2", result.Reserved2, allocator);
    object.AddMember("Reserved3", result.Reserved3, allocator);
    object.AddMember("FieldRect", ToJson(result.FieldRect, allocator), allocator);
    object.AddMember("Side_status", ToJson(result.Side_status, allocator), allocator);
    rapidjson::Value quad(rapidjson::kArrayType);
    for (const int32_t entry : result.Quad) {
        quad.PushBack(entry, allocator);
    }
    object.AddMember("Quad", quad, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TFieldPosCorrectorResult& result) {
    // The clearing comes before the null test, so a JSON null also wipes the record, although the
    // result is then false.
    std::memset(&result, 0, sizeof(result));
    if (value.IsNull()) {
        return false;
    }
    uintFromJson(value, result.Error_status, "Error_status");
    uintFromJson(value, result.Reserved2, "Reserved2");
    uintFromJson(value, result.Reserved3, "Reserved3");
    FromJson(GetMember(value, "FieldRect"), result.FieldRect);
    FromJson(GetMember(value, "Side_status"), result.Side_status);
    // Entries the array lacks stay 0 (the record was cleared); entries past 12 are not read.
    std::vector<int> quad;
    ArrayFromJson<int>(value, quad, "Quad");
    // With 14 numbers the loop stops at index 11; with 8 it stops at index 7.
    for (size_t i = 0; i < quad.size() && i < 12; ++i) {
        result.Quad[i] = quad[i];
    }
    return true;
}

}  // namespace common::container::json
