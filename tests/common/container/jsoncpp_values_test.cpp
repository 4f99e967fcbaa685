// The jsoncpp value converters: number vectors (also over elements jsoncpp cannot convert), points,
// rectangles, bounds results, document positions, frame rectangles and the IATA messages, whose
// texts are compared byte for byte and read back by Python's json module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/jsoncpp_convert.h"
#include "common/container/jsoncpp_values.h"
#include "support/tools.h"

namespace {

// Converts vendor structures and number vectors to jsoncpp values and back, and builds the IATA
// reader messages. Most tests write into a value that already has members, or read into a
// structure that is already filled, so that they show what is kept and what is reset to 0.
// Structures that make the round trip are compared with memcmp, and message texts literally, with
// Python as a second reader for one of them.
Json::Value tree(const std::string& text) {
    Json::Value value;
    EXPECT_EQ(common::container::jsoncpp::convert(text, value), 0) << text;
    return value;
}

std::string textOf(Json::Value const& value) {
    return common::container::jsoncpp::convert(value);
}

TEST(JsonNumberVectors, ConvertEveryElementWithoutEndingTheCaller) {
    // jsoncpp's own asInt() raises an error for texts, arrays, objects and numbers out of range.
    // The converter has to give 0 for these and still produce one output per element, so positions
    // stay aligned.
    const Json::Value array = tree(R"([1, -2, 2.75, "7", [1], {"a": 1}, true, null, 1e300, 3000000000])");
    std::vector<int> ints = {99};
    common::jsoncpp::convert<int>(array, ints);
    EXPECT_EQ(ints, (std::vector<int>{1, -2, 2, 0, 0, 0, 1, 0, 0, 0}))
        << "texts, arrays, objects and numbers beyond int read 0";
    std::vector<long> longs;
    common::jsoncpp::convert<long>(array, longs);
    // 3000000000 is beyond int but fits long, so the last element is where the two results differ;
    // 1e300 fits neither and reads 0.
    EXPECT_EQ(longs, (std::vector<long>{1, -2, 2, 0, 0, 0, 1, 0, 0, 3000000000L}));
    std::vector<float> floats;
    common::jsoncpp::convert<float>(array, floats);
    ASSERT_EQ(floats.size(), 10U);
    EXPECT_EQ(floats[2], 2.75F);
    EXPECT_EQ(floats[3], 0.0F);

    const Json::Value object = tree(R"({"b": 2, "a": 1})");
    common::jsoncpp::convert<int>(object, ints);
    EXPECT_EQ(ints, (std::vector<int>{1, 2})) << "object members in name order";
    // A single number is not taken as a list of one; the vector, which held {1, 2}, is emptied.
    common::jsoncpp::convert<int>(Json::Value(5), ints);
    EXPECT_TRUE(ints.empty());
    common::jsoncpp::convert<int>(Json::Value(), ints);
    EXPECT_TRUE(ints.empty());
}

TEST(JsonNumberVectors, NestedAndWritten) {
    std::vector<std::vector<long>> longs = {{9}};
    EXPECT_FALSE(common::jsoncpp::convert(tree(R"({"a": 1})"), longs));
    EXPECT_EQ(longs, (std::vector<std::vector<long>>{{9}})) << "left unchanged";
    // The 5 is no array, yet it yields an empty row instead of being dropped, so row numbers match
    // the input.
    EXPECT_TRUE(common::jsoncpp::convert(tree("[[1, 2], [], 5]"), longs));
    EXPECT_EQ(longs, (std::vector<std::vector<long>>{{1, 2}, {}, {}}));

    std::vector<std::vector<float>> floats = {{9.0F}};
    common::jsoncpp::convert(tree("[]"), floats);
    EXPECT_TRUE(floats.empty());
    // Filled again so that the emptiness below comes from this call. The float form empties its
    // output for an object, whereas the long form above keeps it.
    floats = {{9.0F}};
    common::jsoncpp::convert(tree(R"({"a": [1]})"), floats);
    EXPECT_TRUE(floats.empty());
    common::jsoncpp::convert(tree("[[0.5], [1, 2]]"), floats);
    EXPECT_EQ(floats, (std::vector<std::vector<float>>{{0.5F}, {1.0F, 2.0F}}));

    Json::Value value = tree(R"({"old": 1})");
    common::jsoncpp::convert(std::vector<int>{3, -4}, value);
    EXPECT_EQ(textOf(value), "[3,-4]");
}

TEST(JsonPoints, WrittenIntoTheValueAndReadWithDefaults) {
    Json::Value value = tree(R"({"keep": true})");
    common::jsoncpp::convert(tagPOINT{-1, 2}, value);
    EXPECT_EQ(textOf(value), R"({"keep":true,"x":-1,"y":2})");
    // Starts at 7, so the absent "x" has to be written as 0 and not merely skipped.
    tagPOINT point{7, 7};
    common::jsoncpp::convert(tree(R"({"y": 5})"), point);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 5);
    // The text "1" is not parsed as a number; it reads 0 like the array does.
    common::jsoncpp::convert(tree(R"({"x": "1", "y": [2]})"), point);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
    Json::Value array = tree("[1]");
    common::jsoncpp::convert(tagPOINT{1, 1}, array);
    EXPECT_EQ(textOf(array), R"({"x":1,"y":1})") << "a value that cannot take members becomes an object";
}

TEST(JsonRects, ReadersOfVendorRectangles) {
    using common::container::jsoncpp::convert;
    tagRECT rect{7, 7, 7, 7};
    // Starts true, so the first call has to clear it actively.
    bool found = true;
    convert(tree(R"({"left": 1, "top": 2, "right": 3})"), rect, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(rect.left, 7) << "without \"bottom\" nothing is read";
    // "bottom" decides whether a rectangle is present. Once it is there, the missing "top" and
    // "right" read 0 instead of keeping 7.
    convert(tree(R"({"bottom": 4, "left": 1})"), rect, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 4);
    convert(tree("[1]"), rect, found);
    EXPECT_FALSE(found);

    // The form without the flag does not ask for "bottom": "right" is read and the absent members
    // become 0.
    tagRECT plain{7, 7, 7, 7};
    convert(tree(R"({"right": 3})"), plain);
    EXPECT_EQ(plain.left, 0);
    EXPECT_EQ(plain.right, 3);
    EXPECT_EQ(plain.bottom, 0);

    // "frameRight" is left out and reads 0; the plain "left" of 99 must not be taken for
    // "frameLeft".
    Json::Value parameters = tree(R"({"frameLeft": 10, "frameTop": 20, "frameBottom": 40, "left": 99})");
    const tagRECT frame = common::jsoncpp::imageparam::getFrameRect(parameters);
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.top, 20);
    EXPECT_EQ(frame.right, 0);
    EXPECT_EQ(frame.bottom, 40);
}

// The corners count from 1 to 8, so a swapped corner or coordinate shows in the text. The
// structure is zeroed first, which leaves any field not set here at 0.
TBoundsResult sampleBounds() {
    TBoundsResult bounds{};
    bounds.docFormat = 3;
    bounds.Width = 1000;
    bounds.Height = 700;
    bounds.Center = {500, 350};
    bounds.Angle = 1.5F;
    bounds.LeftTop = {1, 2};
    bounds.LeftBottom = {3, 4};
    bounds.RightTop = {5, 6};
    bounds.RightBottom = {7, 8};
    bounds.Inverse = 1;
    bounds.PerspectiveTr = 1;
    bounds.ResultStatus = 2;
    bounds.ObjArea = 100;
    bounds.ObjIntAngleDev = 4;
    bounds.Dpi = 11811;
    // Appears in the JSON as "DpiIn"; its value differs from Dpi so that the two cannot be mixed
    // up unnoticed.
    bounds.PpmOriginal = 23622;
    return bounds;
}

TEST(JsonBounds, SixteenMembersAndLowBits) {
    Json::Value value;
    common::jsoncpp::convert(sampleBounds(), value);
    EXPECT_EQ(textOf(value),
              R"({"Angle":1.5,"Center":{"x":500,"y":350},"Dpi":11811,"DpiIn":23622,"Height":700,"Inverse":1,)"
              R"("LeftBottom":{"x":3,"y":4},"LeftTop":{"x":1,"y":2},"ObjArea":100,"ObjIntAngleDev":4,)"
              R"("PerspectiveTr":1,"ResultStatus":2,"RightBottom":{"x":7,"y":8},"RightTop":{"x":5,"y":6},)"
              R"("Width":1000,"docFormat":3})");
    EXPECT_EQ(value.size(), 16U);

    TBoundsResult back{};
    common::jsoncpp::convert(value, back);
    const TBoundsResult expected = sampleBounds();
    // Compares the whole structure, so a field set in sampleBounds() has to be carried by both the
    // writer and the reader.
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0);

    // Only the low eight bits remain: 300 - 256 = 44.
    value["ResultStatus"] = 300;
    value["ObjArea"] = "x";
    value.removeMember("LeftTop");
    // back still holds the values of the first reading, so the text in "ObjArea" and the missing
    // "LeftTop" must reset 100 and 1 to 0.
    common::jsoncpp::convert(value, back);
    EXPECT_EQ(back.ResultStatus, 44);
    EXPECT_EQ(back.ObjArea, 0);
    EXPECT_EQ(back.LeftTop.x, 0);

    // The second, all-zero result checks that zero fields are written too, giving it 16 members as
    // well.
    std::vector<TBoundsResult> list = {sampleBounds(), TBoundsResult{}};
    Json::Value holder = tree(R"({"other": 1})");
    common::container::jsoncpp::convert(list, holder);
    EXPECT_EQ(holder["other"].asInt(), 1);
    ASSERT_TRUE(holder["BoundsResults"].isArray());
    ASSERT_EQ(holder["BoundsResults"].size(), 2U);
    EXPECT_EQ(holder["BoundsResults"][0].size(), 16U);
    EXPECT_EQ(holder["BoundsResults"][1].size(), 16U);
    std::string text;
    common::container::jsoncpp::convert(list, text);
    // rfind() with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(text.rfind(R"({"BoundsResults":[{"Angle":1.5,)", 0), 0U) << text;
    EXPECT_EQ(text.find(' '), std::string::npos);
}

TEST(JsonDocumentPosition, RoundTripWithoutTheReserve) {
    POSITIONDOCUMENT position{};
    position.corners[0] = {0.5F, 1.5F};
    position.corners[3] = {-2.0F, 4.25F};
    position.ugol = 90.0F;
    position.area = 0.75F;
    position.docType = 12;
    position.rezerv2 = 3.0F;
    Json::Value value = tree(R"({"keep": 1})");
    common::container::jsoncpp::toJson(position, value);
    // Eight corner coordinates, "ugol", "area" and "docType" make eleven members; "keep" is the
    // twelfth.
    EXPECT_EQ(value.size(), 12U);
    EXPECT_FALSE(value.isMember("rezerv2"));
    EXPECT_EQ(value["corners0x"].asDouble(), 0.5);
    EXPECT_EQ(value["corners3y"].asDouble(), 4.25);
    EXPECT_TRUE(value["ugol"].isDouble());
    EXPECT_TRUE(value["docType"].isInt());

    POSITIONDOCUMENT back{};
    common::container::jsoncpp::fromJson(value, back);
    // The reserve is not written, so back has 0 there; the original is brought in line before the
    // bytes are compared.
    position.rezerv2 = 0.0F;
    EXPECT_EQ(std::memcmp(&back, &position, sizeof(back)), 0);
    // A null value resets the fields that the previous reading had filled.
    common::container::jsoncpp::fromJson(Json::Value(), back);
    EXPECT_EQ(back.docType, 0);
    EXPECT_EQ(back.corners[0].x, 0.0F);
}

// A chip data-file record of the shape the library hands over: the template reads only these three
// fields.
struct DataFile {
    // Printed first in the "dg" text, with at least two digits: 2 becomes "02".
    uint32_t Type;
    // The number of bytes at Data, printed with at least eight digits: 3 becomes "00000003".
    uint32_t DataLength;
    // Not owned; the test points it at a local array.
    uint8_t* Data;
};

TEST(JsonIata, MessageTexts) {
    using namespace common::container::jsoncpp;
    EXPECT_EQ(createIataJsonFromBarcode("PDF417", "ABC"),
              R"({"INPUT":{"data":{"BARCODEREADERDATA":{"barcodedata":"ABC","barcodetype":"PDF417"}},)"
              R"("reader":"BARCODE","status":"ONLINE"}})");
    // '^' separates the lines, and each line is led by '#' and its number, counted from 1.
    EXPECT_EQ(
        createIataJsonFromMRZ("P<ABC^L898"),
        R"({"INPUT":{"data":{"OCRREADERDATA":{"mrz":"#1P<ABC#2L898"}},"reader":"OCR","status":"ONLINE"}})");
    // Three separators make four lines, the second and the last of them empty.
    EXPECT_EQ(createIataJsonFromMRZ("A^^B^"),
              R"({"INPUT":{"data":{"OCRREADERDATA":{"mrz":"#1A#2#3B#4"}},"reader":"OCR","status":"ONLINE"}})")
        << "empty lines are numbered too";
    // These three bytes are "AQID" in Base64, the form in which the data ends the "dg" text.
    uint8_t bytes[] = {1, 2, 3};
    const DataFile file{2, 3, bytes};
    EXPECT_EQ(
        createIataJsonFromRFID(file),
        R"({"INPUT":{"data":{"RFIDREADERDATA":{"dg":"#02#00000003#AQID"}},"reader":"RFID","status":"ONLINE"}})");
    // 123 and 123456789 have more digits than the padding asks for and are printed in full, not
    // cut.
    EXPECT_EQ(
        createIataJsonFromRFID(123, 123456789, nullptr),
        R"({"INPUT":{"data":{"RFIDREADERDATA":{"dg":"#123#123456789#"}},"reader":"RFID","status":"ONLINE"}})")
        << "the widths are minimums; a null pointer is no data";
    // The two bytes are the UTF-8 form of U+00E9, which the writer puts out as an ASCII escape.
    EXPECT_EQ(createIataJsonFromBarcode("QR", "\xC3\xA9"),
              R"({"INPUT":{"data":{"BARCODEREADERDATA":{"barcodedata":"\u00e9","barcodetype":"QR"}},)"
              R"("reader":"BARCODE","status":"ONLINE"}})");
}

TEST(JsonIata, PythonReadsTheMessages) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    paravon_test::TempDir folder;
    const std::string path = folder.file("mrz.json");
    // The quote and the backslash need escaping in JSON; a separate parser shows that the text is
    // valid and gives back the same characters.
    paravon_test::writeFile(path, common::container::jsoncpp::createIataJsonFromMRZ("P<UTO\"X^L\\898"));
    // The shell sees the script in single quotes, so the Python code can use double quotes; the
    // path follows as sys.argv[1].
    const auto python = paravon_test::runTool(
        "/usr/bin/python3 -c 'import json,sys; m=json.load(open(sys.argv[1]))[\"INPUT\"]; "
        "print(m[\"reader\"], m[\"status\"], m[\"data\"][\"OCRREADERDATA\"][\"mrz\"])' " +
        path);
    ASSERT_TRUE(python.ok);
    // print() puts a space between its three arguments and a newline at the end, so both belong to
    // the expected text.
    EXPECT_EQ(python.output, "OCR ONLINE #1P<UTO\"X#2L\\898\n");
}

}  // namespace
