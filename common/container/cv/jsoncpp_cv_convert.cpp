// The OpenCV rectangle and size converters. Like the other jsoncpp readers they take absent or
// unconvertible members as 0 and never throw.
#include "common/container/cv/jsoncpp_cv_convert.h"

namespace common::jsoncpp {

namespace {

// Looks a member up without inserting it. The object check comes first because jsoncpp's lookup by
// name fails on arrays, strings and numbers; the null value returned instead reads as 0.
Json::Value const& memberOf(Json::Value const& value, char const* name) {
    if (!value.isObject()) {
        return Json::Value::nullSingleton();
    }
    return value[name];
}

// Null converts to 0 without an exception; text and out-of-range numbers throw and end in the
// handler. A fraction is cut off, so 10.9 reads as 10.
int intMember(Json::Value const& value, char const* name) {
    try {
        return memberOf(value, name).asInt();
    } catch (Json::Exception const&) {
        return 0;
    }
}

float floatMember(Json::Value const& value, char const* name) {
    try {
        return memberOf(value, name).asFloat();
    } catch (Json::Exception const&) {
        return 0.0F;
    }
}

template <typename Rect>
void writeRects(std::vector<Rect> const& rects, Json::Value& value) {
    // Starting from an array value makes an empty vector come out as an empty array, not null.
    value = Json::Value(Json::arrayValue);
    for (Rect const& rect : rects) {
        Json::Value entry;
        convert(rect, entry);
        value.append(std::move(entry));
    }
}

template <typename Rect>
bool readRects(Json::Value const& value, std::vector<Rect>& rects) {
    // Cleared before the type check, so a false result also leaves the vector empty.
    rects.clear();
    if (!value.isArray()) {
        return false;
    }
    for (Json::Value const& element : value) {
        Rect rect;
        // An element that is not an object still yields a rectangle of zeros, which keeps the
        // vector's indexes in step with the array's.
        convert(element, rect);
        rects.push_back(rect);
    }
    return true;
}

}  // namespace

void convert(cv::Rect_<int> const& rect, Json::Value& value) {
    value = Json::Value(Json::objectValue);
    value["x"] = rect.x;
    value["y"] = rect.y;
    value["width"] = rect.width;
    value["height"] = rect.height;
}

void convert(cv::Rect_<float> const& rect, Json::Value& value) {
    value = Json::Value(Json::objectValue);
    // Widening to double is exact, so floatMember gets the same float back from the value.
    value["x"] = static_cast<double>(rect.x);
    value["y"] = static_cast<double>(rect.y);
    value["width"] = static_cast<double>(rect.width);
    value["height"] = static_cast<double>(rect.height);
}

void convert(Json::Value const& value, cv::Rect_<int>& rect) {
    rect.x = intMember(value, "x");
    rect.y = intMember(value, "y");
    rect.width = intMember(value, "width");
    rect.height = intMember(value, "height");
}

void convert(Json::Value const& value, cv::Rect_<float>& rect) {
    rect.x = floatMember(value, "x");
    rect.y = floatMember(value, "y");
    rect.width = floatMember(value, "width");
    rect.height = floatMember(value, "height");
}

void convert(std::vector<cv::Rect_<int>> const& rects, Json::Value& value) {
    writeRects(rects, value);
}

void convert(std::vector<cv::Rect_<float>> const& rects, Json::Value& value) {
    writeRects(rects, value);
}

void convert(std::vector<std::pair<cv::Rect_<int>, float>> const& rects, Json::Value& value) {
    value = Json::Value(Json::arrayValue);
    for (auto const& [rect, prob] : rects) {
        Json::Value entry;
        convert(rect, entry);
        // Must follow convert, which replaces the whole entry and would drop a probability set
        // earlier.
        entry["prob"] = static_cast<double>(prob);
        value.append(std::move(entry));
    }
}

bool convert(Json::Value const& value, std::vector<cv::Rect_<int>>& rects) {
    return readRects(value, rects);
}

bool convert(Json::Value const& value, std::vector<cv::Rect_<float>>& rects) {
    return readRects(value, rects);
}

bool convert(Json::Value const& value, std::vector<std::pair<cv::Rect_<int>, float>>& rects) {
    rects.clear();
    if (!value.isArray()) {
        return false;
    }
    for (Json::Value const& element : value) {
        cv::Rect_<int> rect;
        convert(element, rect);
        // The rectangle reader ignores "prob", so it is fetched separately; an element without it
        // is kept with probability 0.
        rects.emplace_back(rect, floatMember(element, "prob"));
    }
    return true;
}

void convert(cv::Size_<int>& size, Json::Value& value) {
    // Null, an array or a scalar is replaced by an empty object, since members cannot be set by
    // name on the latter two. An existing object is kept.
    if (!value.isObject()) {
        value = Json::Value(Json::objectValue);
    }
    value["w"] = size.width;
    value["h"] = size.height;
}

void convert(Json::Value& value, cv::Size_<int>& size) {
    // The value is passed on as const, so an absent "w" or "h" is not added to it by the lookup.
    size.width = intMember(value, "w");
    size.height = intMember(value, "h");
}

}  // namespace common::jsoncpp
