// The jsoncpp value converters. Readers take absent members as 0 and never throw: a member of a
// kind jsoncpp cannot convert (a text where a number belongs) also reads 0, so analysis code that
// reads settings written by hand does not end on a typo.
#include "common/container/jsoncpp_values.h"

#include <cstdio>

#include "common/container/jsoncpp_convert.h"
#include "common/strings/base64.h"
#include "common/strings/string_utils.h"

namespace {

// The member of an object, or null for a value that is not an object or lacks it.
Json::Value const& memberOf(Json::Value const& value, char const* name) {
    // operator[] throws on a text, number or array. The null singleton outlives the call, so
    // returning a reference to it is valid.
    if (!value.isObject()) {
        return Json::Value::nullSingleton();
    }
    return value[name];
}

// Declared without a body: a type needs its own specialisation below before orZero can be used
// with it.
template <typename T>
T as(Json::Value const& value);

// A fraction is truncated (7.9 gives 7), a boolean gives 0 or 1 and null gives 0; a text or an
// out-of-range number throws, which orZero turns into 0.
template <>
int as<int>(Json::Value const& value) {
    return value.asInt();
}

// jsoncpp has no conversion for long itself, so the 64-bit one is used.
template <>
long as<long>(Json::Value const& value) {
    return static_cast<long>(value.asInt64());
}

template <>
float as<float>(Json::Value const& value) {
    return value.asFloat();
}

// jsoncpp's conversion, or 0 where it refuses.
template <typename T>
T orZero(Json::Value const& value) {
    // Json::Exception is the base of jsoncpp's own errors; others, such as a failed allocation,
    // still reach the caller.
    try {
        return as<T>(value);
    } catch (Json::Exception const&) {
        return T{};
    }
}

// An absent member arrives as null and converts to 0 without a throw; one of the wrong kind gets 0
// through the catch. The caller cannot tell either from a stored 0.
int intMember(Json::Value const& value, char const* name) {
    return orZero<int>(memberOf(value, name));
}

float floatMember(Json::Value const& value, char const* name) {
    return orZero<float>(memberOf(value, name));
}

// A value that can take members: an object as it is, anything else becomes an empty object.
Json::Value& asObject(Json::Value& value) {
    // A fresh null value takes this path too. An array or text loses its content here, while an
    // existing object keeps its members.
    if (!value.isObject()) {
        value = Json::Value(Json::objectValue);
    }
    return value;
}

// Wraps a reader's data in the envelope shared by the three IATA messages. jsoncpp orders members
// by name, so the text has "data", "reader", "status" whatever the order of assignment.
Json::Value iataMessage(char const* reader, Json::Value data) {
    Json::Value input(Json::objectValue);
    input["reader"] = reader;
    input["status"] = "ONLINE";
    input["data"] = std::move(data);
    Json::Value root(Json::objectValue);
    root["INPUT"] = std::move(input);
    return root;
}

}  // namespace

namespace common::jsoncpp {

template <typename T>
void convert(Json::Value const& value, std::vector<T>& out) {
    out.clear();
    for (Json::Value const& element : value) {
        // An unconvertible element still takes its place, so positions match the source: [1,"x",3]
        // gives 1, 0, 3.
        out.push_back(orZero<T>(element));
    }
}

// The template body is visible only in this source file, so other files can link just these three
// instances; a new element type needs a line here and an `as` specialisation.
template void convert<float>(Json::Value const&, std::vector<float>&);
template void convert<long>(Json::Value const&, std::vector<long>&);
template void convert<int>(Json::Value const&, std::vector<int>&);

void convert(std::vector<int> const& numbers, Json::Value& value) {
    // Assigning an array first makes an empty vector come out as [] and not as null.
    value = Json::Value(Json::arrayValue);
    for (int const number : numbers) {
        value.append(Json::Value(number));
    }
}

bool convert(Json::Value const& value, std::vector<std::vector<long>>& out) {
    if (!value.isArray()) {
        return false;
    }
    out.clear();
    for (Json::Value const& element : value) {
        std::vector<long> inner;
        // An element without entries of its own gives an empty inner vector, so [[1,2],5] becomes
        // {1,2} and {}.
        convert<long>(element, inner);
        out.push_back(std::move(inner));
    }
    return true;
}

void convert(Json::Value const& value, std::vector<std::vector<float>>& out) {
    // Cleared before the check, unlike the long form, so a value of the wrong kind also discards
    // the earlier content.
    out.clear();
    if (value.empty() || !value.isArray()) {
        return;
    }
    out.resize(value.size());
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        convert<float>(value[i], out[i]);
    }
}

void convert(tagPOINT const& point, Json::Value& value) {
    asObject(value);
    value["x"] = point.x;
    value["y"] = point.y;
}

// Both coordinates are overwritten in every case; a null or non-object value sets the point to 0,
// 0.
void convert(Json::Value const& value, tagPOINT& point) {
    point.x = intMember(value, "x");
    point.y = intMember(value, "y");
}

void convert(TBoundsResult const& bounds, Json::Value& value) {
    asObject(value);
    value["docFormat"] = bounds.docFormat;
    value["Width"] = bounds.Width;
    value["Height"] = bounds.Height;
    value["Angle"] = static_cast<double>(bounds.Angle);
    value["Inverse"] = bounds.Inverse;
    value["PerspectiveTr"] = static_cast<int>(bounds.PerspectiveTr);
    value["ResultStatus"] = static_cast<int>(bounds.ResultStatus);
    value["ObjArea"] = static_cast<int>(bounds.ObjArea);
    value["ObjIntAngleDev"] = static_cast<int>(bounds.ObjIntAngleDev);
    value["Dpi"] = bounds.Dpi;
    // The member and field names differ. The reader uses the same pair, so a change to the name
    // must be made in both.
    value["DpiIn"] = bounds.PpmOriginal;
    // operator[] creates a missing member as null, which the point converter then turns into an
    // object.
    convert(bounds.Center, value["Center"]);
    convert(bounds.LeftTop, value["LeftTop"]);
    convert(bounds.LeftBottom, value["LeftBottom"]);
    convert(bounds.RightTop, value["RightTop"]);
    convert(bounds.RightBottom, value["RightBottom"]);
}

void convert(Json::Value const& value, TBoundsResult& bounds) {
    bounds.docFormat = intMember(value, "docFormat");
    bounds.Width = intMember(value, "Width");
    bounds.Height = intMember(value, "Height");
    bounds.Angle = floatMember(value, "Angle");
    bounds.Inverse = intMember(value, "Inverse");
    // The cast wraps modulo 256: a stored 300 reads as 44 and -1 as 255.
    bounds.PerspectiveTr = static_cast<uint8_t>(intMember(value, "PerspectiveTr"));
    bounds.ResultStatus = static_cast<uint8_t>(intMember(value, "ResultStatus"));
    bounds.ObjArea = static_cast<uint8_t>(intMember(value, "ObjArea"));
    bounds.ObjIntAngleDev = static_cast<uint8_t>(intMember(value, "ObjIntAngleDev"));
    bounds.Dpi = intMember(value, "Dpi");
    bounds.PpmOriginal = intMember(value, "DpiIn");
    // An absent point comes through as null and reads as 0, 0, so no field keeps its earlier value
    // when the structure is reused.
    convert(memberOf(value, "Center"), bounds.Center);
    convert(memberOf(value, "LeftTop"), bounds.LeftTop);
    convert(memberOf(value, "LeftBottom"), bounds.LeftBottom);
    convert(memberOf(value, "RightTop"), bounds.RightTop);
    convert(memberOf(value, "RightBottom"), bounds.RightBottom);
}

namespace imageparam {

// The parameter is not const, but intMember reads it through a const reference, so absent members
// are not inserted.
tagRECT getFrameRect(Json::Value& value) {
    tagRECT rect{};
    rect.left = intMember(value, "frameLeft");
    rect.top = intMember(value, "frameTop");
    rect.right = intMember(value, "frameRight");
    rect.bottom = intMember(value, "frameBottom");
    return rect;
}

}  // namespace imageparam

}  // namespace common::jsoncpp

namespace common::container::jsoncpp {

namespace {

// Indexed by corner, then x or y. Writer and reader share the table, which keeps their member
// names the same.
constexpr char const* kCornerNames[4][2] = {{"corners0x", "corners0y"},
                                            {"corners1x", "corners1y"},
                                            {"corners2x", "corners2y"},
                                            {"corners3x", "corners3y"}};

}  // namespace

void toJson(POSITIONDOCUMENT const& position, Json::Value& value) {
    asObject(value);
    for (int i = 0; i < 4; ++i) {
        value[kCornerNames[i][0]] = static_cast<double>(position.corners[i].x);
        value[kCornerNames[i][1]] = static_cast<double>(position.corners[i].y);
    }
    value["ugol"] = static_cast<double>(position.ugol);
    value["area"] = static_cast<double>(position.area);
    value["docType"] = position.docType;
}

// Overwrites the four corners, the two other floats and the type; whatever the value lacks becomes
// 0.
void fromJson(Json::Value const& value, POSITIONDOCUMENT& position) {
    for (int i = 0; i < 4; ++i) {
        position.corners[i].x = floatMember(value, kCornerNames[i][0]);
        position.corners[i].y = floatMember(value, kCornerNames[i][1]);
    }
    position.ugol = floatMember(value, "ugol");
    position.area = floatMember(value, "area");
    position.docType = intMember(value, "docType");
}

void convert(std::vector<TBoundsResult> const& bounds, Json::Value& value) {
    Json::Value list(Json::arrayValue);
    for (TBoundsResult const& entry : bounds) {
        Json::Value object(Json::objectValue);
        // The qualification is needed: inside this namespace a plain `convert` finds the overloads
        // declared here, which hide those of common::jsoncpp.
        common::jsoncpp::convert(entry, object);
        list.append(std::move(object));
    }
    // An empty vector still writes the member, as an empty array.
    asObject(value)["BoundsResults"] = std::move(list);
}

void convert(std::vector<TBoundsResult> const& bounds, std::string& text) {
    Json::Value value;
    convert(bounds, value);
    convert(value, text, true, 0);
}

void convert(Json::Value const& value, tagRECT& rect, bool& found) {
    // Only the presence of "bottom" counts, not its kind: {"left":5} leaves the rectangle alone,
    // while {"bottom":9} sets the other three sides to 0.
    found = value.isObject() && value.isMember("bottom");
    if (found) {
        convert(value, rect);
    }
}

void convert(Json::Value const& value, tagRECT& rect) {
    rect.left = intMember(value, "left");
    rect.bottom = intMember(value, "bottom");
    rect.right = intMember(value, "right");
    rect.top = intMember(value, "top");
}

// The texts go in as they are; the JSON writer does the escaping of quotes and non-ASCII
// characters.
std::string createIataJsonFromBarcode(std::string const& barcodeType, std::string const& barcodeData) {
    Json::Value reading(Json::objectValue);
    reading["barcodedata"] = barcodeData;
    reading["barcodetype"] = barcodeType;
    Json::Value data(Json::objectValue);
    data["BARCODEREADERDATA"] = std::move(reading);
    return convert(iataMessage("BARCODE", std::move(data)));
}

std::string createIataJsonFromMRZ(std::string const& mrz) {
    std::string numbered;
    int number = 0;
    for (std::string const& line : common::StringUtils::Split(mrz, '^')) {
        // "AB^CD" becomes "#1AB#2CD". The number is not padded, so a tenth line would start with
        // "#10".
        numbered += "#" + std::to_string(++number) + line;
    }
    Json::Value reading(Json::objectValue);
    reading["mrz"] = numbered;
    Json::Value data(Json::objectValue);
    data["OCRREADERDATA"] = std::move(reading);
    return convert(iataMessage("OCR", std::move(data)));
}

std::string createIataJsonFromRFID(uint32_t fileType, uint32_t length, const uint8_t* data) {
    // The longest head is three '#' and two 10-digit numbers, 23 characters and the final zero, so
    // 32 bytes hold every input.
    char head[32] = {};
    // Type 1 with length 5 gives "#01#00000005#". The length counts the raw bytes, not the longer
    // base64 text after it.
    std::snprintf(head, sizeof(head), "#%02u#%08u#", fileType, length);
    std::string text = head;
    if (data != nullptr && length != 0) {
        text += common::base64::Encoder(data, length, common::Base64Rfc4648::Standard).toString();
    }
    Json::Value reading(Json::objectValue);
    reading["dg"] = text;
    Json::Value dataMember(Json::objectValue);
    dataMember["RFIDREADERDATA"] = std::move(reading);
    return convert(iataMessage("RFID", std::move(dataMember)));
}

}  // namespace common::container::jsoncpp
