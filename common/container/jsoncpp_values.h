// jsoncpp converters of the small value types that analysis code passes around: number vectors,
// points, rectangles, bounds results and document positions, and the three IATA reader-input
// messages. Two namespaces on purpose: common::jsoncpp holds the converters of plain values and of
// vendor points and bounds, common::container::jsoncpp those tied to the container model (its text
// layer, rectangles read from result texts, document positions, bounds lists and IATA messages).
// OpenCV rectangles and sizes are in common/container/cv/jsoncpp_cv_convert.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/geometry.h"
#include "common/container/records_position.h"

namespace common::jsoncpp {

// Clears the vector and appends every element of the value in iteration order (array elements by
// index, object members by name), as jsoncpp's asFloat, asInt64 and asInt convert them; an element
// jsoncpp cannot convert to the type (a text, an array, a number out of range) gives 0. A value
// without elements gives an empty vector. Instances: float, long, int.
template <typename T>
void convert(Json::Value const& value, std::vector<T>& out);

// Replaces the value by an array of the numbers.
void convert(std::vector<int> const& numbers, Json::Value& value);
// An array of arrays of numbers. The long form gives false and leaves the vector unchanged for a
// value that is not an array; the float form stops with an empty vector for an empty value or one
// that is not an array.
bool convert(Json::Value const& value, std::vector<std::vector<long>>& out);
void convert(Json::Value const& value, std::vector<std::vector<float>>& out);

// {"x", "y"}: the writer sets the two members and keeps the value's others.
void convert(tagPOINT const& point, Json::Value& value);
void convert(Json::Value const& value, tagPOINT& point);

// Sixteen members: "docFormat", "Width", "Height", "Angle", "Inverse", "PerspectiveTr",
// "ResultStatus", "ObjArea", "ObjIntAngleDev", "Dpi", "DpiIn" (the second resolution) and the
// points "Center", "LeftTop", "LeftBottom", "RightTop", "RightBottom". One-byte fields keep the
// low 8 bits of what they read.
void convert(TBoundsResult const& bounds, Json::Value& value);
void convert(Json::Value const& value, TBoundsResult& bounds);

namespace imageparam {

// The rectangle of the members "frameLeft", "frameTop", "frameRight" and "frameBottom" (0 when
// absent).
tagRECT getFrameRect(Json::Value& value);

}  // namespace imageparam

}  // namespace common::jsoncpp

namespace common::container::jsoncpp {

// "corners0x" ... "corners3y", "ugol", "area" and "docType"; the reserved field is not written.
void toJson(POSITIONDOCUMENT const& position, Json::Value& value);
void fromJson(Json::Value const& value, POSITIONDOCUMENT& position);

// The member "BoundsResults" (an array of bounds objects) of the value; its other members stay.
void convert(std::vector<TBoundsResult> const& bounds, Json::Value& value);
// The same on a fresh value, as compact text.
void convert(std::vector<TBoundsResult> const& bounds, std::string& text);

// {"left", "top", "right", "bottom"}: read only when the value has "bottom" (`found` tells which);
// otherwise the rectangle is unchanged.
void convert(Json::Value const& value, tagRECT& rect, bool& found);
// The four members, each 0 when absent.
void convert(Json::Value const& value, tagRECT& rect);

// {"INPUT": {"data": ..., "reader": ..., "status": "ONLINE"}} as compact text.
std::string createIataJsonFromBarcode(std::string const& barcodeType, std::string const& barcodeData);
// The zone's '^'-separated lines, each as "#", its number from 1, and the line.
std::string createIataJsonFromMRZ(std::string const& mrz);
// "#", the file type (at least 2 digits), "#", the data length (at least 8 digits), "#" and the
// data in base64. A null data pointer is no data.
std::string createIataJsonFromRFID(uint32_t fileType, uint32_t length, const uint8_t* data);
// The same from the library's chip data-file record (its Type, DataLength and Data fields).
template <class DataFile>
std::string createIataJsonFromRFID(DataFile const& file) {
    return createIataJsonFromRFID(static_cast<uint32_t>(file.Type), file.DataLength, file.Data);
}

}  // namespace common::container::jsoncpp
