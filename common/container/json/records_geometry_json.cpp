// The geometry records as JSON. The rectangle reader's false result matters to callers: the text
// field reader takes its chip-origin words only when "FieldRect" gives false.
#include "common/container/json/records_geometry_json.h"

#include "common/container/json/json_arrays.h"
#include "common/container/records_authenticity.h"
// The array templates find these readers where they are defined, so they come after them.
#include "common/container/json/json_arrays_impl.h"

namespace common::container::json {

namespace {

// Keeps a count read from the text within the array the reader allocated for it.
template <class Count>
void capCount(Count& count, const void* before, const void* after, uint32_t allocated) {
    // A changed, non-null pointer is the sign that the reader allocated a new array; otherwise the
    // count stays as read. The cast keeps the comparison signed for the int32_t counts used here,
    // so -1 is not taken for a huge number and stays -1. With 3 elements allocated, a count of 10
    // becomes 3 and a count of 2 stays 2.
    if (after != nullptr && after != before && count > static_cast<Count>(allocated)) {
        count = static_cast<Count>(allocated);
    }
}

uint32_t arrayLength(rapidjson::Value& object, const char* name) {
    // Anything but an array counts as length 0. The length is asked of the JSON text itself
    // because the record keeps only a pointer, which cannot tell how many elements it holds.
    const rapidjson::Value& member = GetMember(object, name);
    return member.IsArray() ? member.Size() : 0;
}

}  // namespace

rapidjson::Value ToJson(const tagRECT& rect, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // rapidjson keeps a reference to a literal name instead of copying it, which works because
    // literals live as long as the program. A name built at run time would have to be copied with
    // the allocator.
    object.AddMember("bottom", rect.bottom, allocator);
    object.AddMember("left", rect.left, allocator);
    object.AddMember("right", rect.right, allocator);
    object.AddMember("top", rect.top, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, tagRECT& rect) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Each edge is read by itself, so a partial object updates just the edges it names and still
    // gives true.
    int32FromJson(value, rect.bottom, "bottom");
    int32FromJson(value, rect.left, "left");
    int32FromJson(value, rect.right, "right");
    int32FromJson(value, rect.top, "top");
    return true;
}

rapidjson::Value ToJson(const tagPOINT& point, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("x", point.x, allocator);
    object.AddMember("y", point.y, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, tagPOINT& point) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, point.x, "x");
    int32FromJson(value, point.y, "y");
    return true;
}

rapidjson::Value ToJson(const tagSIZE& size, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("width", size.cx, allocator);
    object.AddMember("height", size.cy, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, tagSIZE& size) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, size.cx, "width");
    int32FromJson(value, size.cy, "height");
    return true;
}

rapidjson::Value ToJson(const _POINTFLOAT& point, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // Widening to double is exact: a float 0.1 goes out as 0.10000000149011612 and narrows back to
    // the same float.
    object.AddMember("x", static_cast<double>(point.x), allocator);
    object.AddMember("y", static_cast<double>(point.y), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, _POINTFLOAT& point) {
    if (!isFilledObject(value)) {
        return false;
    }
    floatFromJson(value, point.x, "x");
    floatFromJson(value, point.y, "y");
    return true;
}

rapidjson::Value ToJson(const TPointArraySDK& points, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("PointCount", points.PointCount, allocator);
    rapidjson::Value list(rapidjson::kArrayType);
    // A null list with PointCount 5 gives "PointCount": 5 beside an empty array, so the two may
    // disagree in the text.
    if (points.PointsList != nullptr) {
        for (int32_t i = 0; i < points.PointCount; ++i) {
            list.PushBack(ToJson(points.PointsList[i], allocator), allocator);
        }
    }
    // AddMember moves the array and leaves the local value null, so the list has to be complete
    // before this call.
    object.AddMember("PointsList", list, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TPointArraySDK& points) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, points.PointCount, "PointCount");
    // The old pointer must be saved before ArrayFromJson, which gets the field's address and may
    // replace it; capCount compares the two afterwards. The count is read first for the same
    // reason: the cap has to act on the new number, not be overwritten by it.
    tagPOINT* const before = points.PointsList;
    ArrayFromJson<tagPOINT>(value, &points.PointsList, "PointsList");
    capCount(points.PointCount, before, points.PointsList, arrayLength(value, "PointsList"));
    return true;
}

rapidjson::Value ToJson(const TAreaArray& areas, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Count", areas.Count, allocator);
    rapidjson::Value list(rapidjson::kArrayType);
    if (areas.List != nullptr) {
        for (int32_t i = 0; i < areas.Count; ++i) {
            list.PushBack(ToJson(areas.List[i], allocator), allocator);
        }
    }
    object.AddMember("List", list, allocator);
    rapidjson::Value pointLists(rapidjson::kArrayType);
    if (areas.Points != nullptr) {
        // One Count bounds both loops, so each array that is not null must hold at least Count
        // entries.
        for (int32_t i = 0; i < areas.Count; ++i) {
            pointLists.PushBack(ToJson(areas.Points[i], allocator), allocator);
        }
    }
    object.AddMember("Points", pointLists, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TAreaArray& areas) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32FromJson(value, areas.Count, "Count");
    tagRECT* const listBefore = areas.List;
    TPointArraySDK* const pointsBefore = areas.Points;
    ArrayFromJson<tagRECT>(value, &areas.List, "List");
    ArrayFromJson<TPointArraySDK>(value, &areas.Points, "Points");
    // The two caps run one after the other on the same Count, so the shorter new array wins: Count
    // 5 with 4 rectangles and 3 point lists becomes 4, then 3. If just one array was allocated,
    // only that one can lower it.
    capCount(areas.Count, listBefore, areas.List, arrayLength(value, "List"));
    capCount(areas.Count, pointsBefore, areas.Points, arrayLength(value, "Points"));
    return true;
}

// These explicit instantiations give other source files definitions to link against, so a new
// element type used elsewhere needs its own line here. They must stay below the readers above,
// which the templates call for each element.
template bool ArrayFromJson<tagPOINT>(rapidjson::Value&, tagPOINT**, const char*);
template bool ArrayFromJson<tagPOINT>(rapidjson::Value&, tagPOINT*, uint32_t, const char*);
template bool ArrayFromJson<tagRECT>(rapidjson::Value&, tagRECT**, const char*);
template bool ArrayFromJson<TPointArraySDK>(rapidjson::Value&, TPointArraySDK**, const char*);
template bool ArrayFromJson<_POINTFLOAT>(rapidjson::Value&, _POINTFLOAT*, uint32_t, const char*);
template bool StructFromJson<tagRECT>(rapidjson::Value&, tagRECT&, const char*);

}  // namespace common::container::json
