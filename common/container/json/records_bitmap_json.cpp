// The bitmap header block as JSON, in the field order of the Windows header.
#include "common/container/json/records_bitmap_json.h"

#include "common/container/json/json_arrays.h"
// The array templates find the entry reader where they are defined, so they come after it.
#include "common/container/json/json_arrays_impl.h"

namespace common::container::json {

namespace {

// Writes and reads a bitmap's header and colour table as one JSON object, with the header nested
// under "bmiHeader" and the palette as an array of colour objects under "bmiColors". The readers
// fill the caller's record in place and clear nothing, so members that are missing or of the wrong
// kind keep their earlier values. This constant is the palette length given to the array reader
// along with a bare pointer, so bmiColors must have room for that many entries.
constexpr uint32_t kPaletteEntries = 256;

}  // namespace

rapidjson::Value ToJson(const tagBITMAPINFOHEADER& header, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("biSize", header.biSize, allocator);
    object.AddMember("biWidth", header.biWidth, allocator);
    object.AddMember("biHeight", header.biHeight, allocator);
    // The 16-bit fields are widened to unsigned, the kind of number that uint16FromJson tests for.
    object.AddMember("biPlanes", static_cast<unsigned>(header.biPlanes), allocator);
    object.AddMember("biBitCount", static_cast<unsigned>(header.biBitCount), allocator);
    object.AddMember("biCompression", header.biCompression, allocator);
    object.AddMember("biSizeImage", header.biSizeImage, allocator);
    object.AddMember("biXPelsPerMeter", header.biXPelsPerMeter, allocator);
    object.AddMember("biYPelsPerMeter", header.biYPelsPerMeter, allocator);
    object.AddMember("biClrUsed", header.biClrUsed, allocator);
    object.AddMember("biClrImportant", header.biClrImportant, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, tagBITMAPINFOHEADER& header) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, header.biSize, "biSize");
    int32FromJson(value, header.biWidth, "biWidth");
    // Read as signed because a top-down bitmap has a negative height: -480 would fail an unsigned
    // test and be dropped.
    int32FromJson(value, header.biHeight, "biHeight");
    // Only the low 16 bits are kept, so 65537 is stored as 1.
    uint16FromJson(value, header.biPlanes, "biPlanes");
    uint16FromJson(value, header.biBitCount, "biBitCount");
    uintFromJson(value, header.biCompression, "biCompression");
    uintFromJson(value, header.biSizeImage, "biSizeImage");
    int32FromJson(value, header.biXPelsPerMeter, "biXPelsPerMeter");
    int32FromJson(value, header.biYPelsPerMeter, "biYPelsPerMeter");
    uintFromJson(value, header.biClrUsed, "biClrUsed");
    uintFromJson(value, header.biClrImportant, "biClrImportant");
    return true;
}

rapidjson::Value ToJson(const tagRGBQUAD& entry, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // Colour channels go out as numbers from 0 to 255, not as characters.
    object.AddMember("rgbBlue", static_cast<unsigned>(entry.rgbBlue), allocator);
    object.AddMember("rgbGreen", static_cast<unsigned>(entry.rgbGreen), allocator);
    object.AddMember("rgbRed", static_cast<unsigned>(entry.rgbRed), allocator);
    object.AddMember("rgbReserved", static_cast<unsigned>(entry.rgbReserved), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, tagRGBQUAD& entry) {
    if (!isFilledObject(value)) {
        return false;
    }
    // A number above 255 is cut to its low 8 bits, so 300 becomes 44; a negative number fails the
    // test and leaves the channel unchanged.
    uint8FromJson(value, entry.rgbBlue, "rgbBlue");
    uint8FromJson(value, entry.rgbGreen, "rgbGreen");
    uint8FromJson(value, entry.rgbRed, "rgbRed");
    uint8FromJson(value, entry.rgbReserved, "rgbReserved");
    return true;
}

rapidjson::Value ToJson(const tagBITMAPINFO& info, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("bmiHeader", ToJson(info.bmiHeader, allocator), allocator);
    rapidjson::Value colors(rapidjson::kArrayType);
    // Room is reserved up front because the entries allocate from the same pool between pushes: a
    // growing array would have to move, and the pool does not reuse the space left behind.
    colors.Reserve(kPaletteEntries, allocator);
    // Writes the whole fixed table, whatever biClrUsed says.
    for (const tagRGBQUAD& entry : info.bmiColors) {
        colors.PushBack(ToJson(entry, allocator), allocator);
    }
    object.AddMember("bmiColors", colors, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, tagBITMAPINFO& info) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Neither nested result is checked: a filled object without "bmiHeader" or "bmiColors" still
    // gives true, so true does not mean that both parts were read.
    FromJson(GetMember(value, "bmiHeader"), info.bmiHeader);
    ArrayFromJson<tagRGBQUAD>(value, info.bmiColors, kPaletteEntries, "bmiColors");
    return true;
}

// Instantiates the palette reader in this object file, so that a source seeing only the template's
// declaration can link to it.
template bool ArrayFromJson<tagRGBQUAD>(rapidjson::Value&, tagRGBQUAD*, uint32_t, const char*);

}  // namespace common::container::json
