// The geometry records as JSON: written texts byte for byte, one reader table per record with the
// gate, missing and mistyped members, and the point and area lists with their counts kept within
// what the reader allocated. Lists are released with the container model's own release functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/records_geometry_json.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_authenticity_copy.h"

namespace {

using namespace common::container::json;

// A parse error is recorded without ending the test, so the document still comes back and the
// failing text appears in the message. The length is passed along, so the parser does not depend
// on a terminating null.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Writer adds no whitespace and keeps members in the order they were added, so comparing its text
// also checks member order. The text is copied into the returned string before the buffer goes
// away.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The document serves just to lend its allocator. It has to outlive the value built from it, which
// holds here because the value is turned into text before the function returns.
template <class Record>
std::string written(const Record& record) {
    rapidjson::Document document;
    return compact(ToJson(record, document.GetAllocator()));
}

TEST(GeometryJsonWriters, Texts) {
    // The initialiser runs left, top, right, bottom while the text runs bottom, left, right, top.
    // The four different numbers therefore reveal an edge written under another edge's name.
    EXPECT_EQ(written(tagRECT{10, 20, 110, 220}), R"({"bottom":220,"left":10,"right":110,"top":20})");
    EXPECT_EQ(written(tagRECT{-1, INT32_MIN, INT32_MAX, 0}),
              R"({"bottom":0,"left":-1,"right":2147483647,"top":-2147483648})");
    EXPECT_EQ(written(tagPOINT{-3, 4}), R"({"x":-3,"y":4})");
    EXPECT_EQ(written(tagSIZE{640, 480}), R"({"width":640,"height":480})");
    // Both numbers are exact in binary, so the text does not hang on rounding. The fraction in 2.0
    // matters: the float reader below leaves a member alone when its number is an integer.
    EXPECT_EQ(written(_POINTFLOAT{0.5F, 2.0F}), R"({"x":0.5,"y":2.0})");

    tagPOINT points[2] = {{1, 2}, {3, 4}};
    EXPECT_EQ(written(TPointArraySDK{2, points}),
              R"({"PointCount":2,"PointsList":[{"x":1,"y":2},{"x":3,"y":4}]})");
    // With no list the count is written as it stands and the array is empty. The same holds for
    // the count of -1 in the next check, where the pointer is valid but no point may be read.
    EXPECT_EQ(written(TPointArraySDK{3, nullptr}), R"({"PointCount":3,"PointsList":[]})");
    EXPECT_EQ(written(TPointArraySDK{-1, points}), R"({"PointCount":-1,"PointsList":[]})");

    tagRECT rects[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // The first entry claims one point of an array of two, so just {1, 2} may show up in the text.
    // The second pairs a count of 0 with a null list.
    TPointArraySDK lists[2] = {{1, points}, {0, nullptr}};
    // Rectangles and point lists are written independently under one count. Whichever pointer is
    // null gives an empty array, while the other still yields its two entries.
    EXPECT_EQ(written(TAreaArray{2, rects, nullptr}),
              R"({"Count":2,"List":[{"bottom":4,"left":1,"right":3,"top":2},)"
              R"({"bottom":8,"left":5,"right":7,"top":6}],"Points":[]})");
    EXPECT_EQ(written(TAreaArray{2, nullptr, lists}),
              R"({"Count":2,"List":[],"Points":[{"PointCount":1,"PointsList":[{"x":1,"y":2}]},)"
              R"({"PointCount":0,"PointsList":[]}]})");
    EXPECT_EQ(written(TAreaArray{0, rects, lists}), R"({"Count":0,"List":[],"Points":[]})");
}

TEST(GeometryJsonReaders, Rectangle) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        tagRECT expected;
    };
    // The result tells whether the value was an object with members, not whether a member was
    // taken. So 3000000000, which is above 2147483647, and 1.0, which is parsed as a double, leave
    // their edges at 7 and the reader still returns true.
    const Case cases[] = {
        {"all members", R"({"bottom":220,"left":10,"right":110,"top":20})", true, {10, 20, 110, 220}},
        {"without top", R"({"bottom":220,"left":10,"right":110})", true, {10, 7, 110, 220}},
        {"beyond int32", R"({"left":3000000000,"top":-2147483649})", true, {7, 7, 7, 7}},
        {"fraction and text", R"({"left":1.0,"top":"2","right":null,"bottom":true})", true, {7, 7, 7, 7}},
        {"negative edge", R"({"left":-2147483648})", true, {INT32_MIN, 7, 7, 7}},
        {"empty object", "{}", false, {7, 7, 7, 7}},
        {"array", "[1,2,3,4]", false, {7, 7, 7, 7}},
        {"number", "5", false, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        // The 7 marks an edge that the reader left alone, which is how a missing or mistyped
        // member is told apart from one read as 0.
        tagRECT rect{7, 7, 7, 7};
        EXPECT_EQ(FromJson(document, rect), c.result);
        EXPECT_EQ(std::memcmp(&rect, &c.expected, sizeof(rect)), 0)
            << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
    }
    rapidjson::Document round = parse(written(tagRECT{10, 20, 110, 220}));
    // Starting from zero makes a skipped member visible, because no edge of the expected rectangle
    // is 0.
    tagRECT back{};
    EXPECT_TRUE(FromJson(round, back));
    const tagRECT expected{10, 20, 110, 220};
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0);
}

TEST(GeometryJsonReaders, PointsAndSizes) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        int32_t first, second;  // x and y, or width and height
    };
    const Case points[] = {
        {"both", R"({"x":-3,"y":4})", true, -3, 4},
        {"y only", R"({"y":4})", true, 7, 4},
        {"width names are not point names", R"({"width":1})", true, 7, 7},
        {"empty", "{}", false, 7, 7},
    };
    for (const Case& c : points) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        tagPOINT point{7, 7};
        EXPECT_EQ(FromJson(document, point), c.result);
        EXPECT_EQ(point.x, c.first);
        EXPECT_EQ(point.y, c.second);
    }
    // The JSON names differ from the member names: width goes to cx and height to cy. An object
    // holding cx and cy passes the gate as non-empty, yet both members keep their 7.
    const Case sizes[] = {
        {"both", R"({"width":640,"height":480})", true, 640, 480},
        {"memory names are not read", R"({"cx":640,"cy":480})", true, 7, 7},
        {"fraction", R"({"width":640.0})", true, 7, 7},
        {"null", "null", false, 7, 7},
    };
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        tagSIZE size{7, 7};
        EXPECT_EQ(FromJson(document, size), c.result);
        EXPECT_EQ(size.cx, c.first);
        EXPECT_EQ(size.cy, c.second);
    }
}

TEST(GeometryJsonReaders, FloatPoint) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        float x, y;
    };
    // The kind of number decides. 1 is parsed as an integer and leaves 7 in place, while 1e1 is
    // parsed as a double and gives 10.
    const Case cases[] = {
        {"fractions", R"({"x":0.5,"y":2.0})", true, 0.5F, 2.0F},
        {"integers are not taken", R"({"x":1,"y":2})", true, 7.0F, 7.0F},
        {"exponent", R"({"x":1e1})", true, 10.0F, 7.0F},
        {"empty", "{}", false, 7.0F, 7.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        _POINTFLOAT point{7.0F, 7.0F};
        EXPECT_EQ(FromJson(document, point), c.result);
        EXPECT_EQ(point.x, c.x);
        EXPECT_EQ(point.y, c.y);
    }
}

TEST(GeometryJsonReaders, PointList) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        int32_t count;
        int points;  // entries allocated, -1 for a null list
    };
    // A list that was read caps the count: a claim of 4 with two points gives 2, while a claim of
    // 1 stays 1 although two points were read. Without any points the list is null and the claimed
    // 3 stays, so code using the record must test the pointer as well as the count.
    const Case cases[] = {
        {"matching", R"({"PointCount":2,"PointsList":[{"x":1,"y":2},{"x":3,"y":4}]})", true, 2, 2},
        // The count is kept within the points actually read: a larger count would send writers,
        // copies and releases past the end of the list.
        {"count above the list", R"({"PointCount":4,"PointsList":[{"x":1,"y":2},{"x":3,"y":4}]})", true, 2,
         2},
        {"count below the list", R"({"PointCount":1,"PointsList":[{"x":1,"y":2},{"x":3,"y":4}]})", true, 1,
         2},
        {"empty list", R"({"PointCount":3,"PointsList":[]})", true, 3, -1},
        {"no list", R"({"PointCount":3})", true, 3, -1},
        {"list without count", R"({"PointsList":[{"x":1,"y":2}]})", true, 0, 1},
        {"empty object", "{}", false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TPointArraySDK list{};
        EXPECT_EQ(FromJson(document, list), c.result);
        EXPECT_EQ(list.PointCount, c.count);
        // Copied out: the pointer sits at a 4-byte offset of the packed record.
        const tagPOINT* const read = list.PointsList;
        if (c.points < 0) {
            EXPECT_EQ(read, nullptr);
        } else {
            // ASSERT ends the test here, before a null list would be dereferenced.
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read[0].x, 1);
            EXPECT_EQ(read[0].y, 2);
        }
        // The record itself is a local, so this releases just the list the reader allocated. It
        // also runs for the cases whose list is null.
        common::container::Delete(list);
    }

    tagPOINT points[3] = {{1, 2}, {3, 4}, {5, 6}};
    const std::string text = written(TPointArraySDK{3, points});
    rapidjson::Document document = parse(text);
    TPointArraySDK back{};
    ASSERT_TRUE(FromJson(document, back));
    // The texts are compared because the two records hold different pointers. The original points
    // live on the stack, so back alone is handed to Delete.
    EXPECT_EQ(written(back), text);
    common::container::Delete(back);
}

TEST(GeometryJsonReaders, AreaList) {
    struct Case {
        const char* name;
        const char* json;
        int32_t count;
        int rects;   // -1 for a null list
        int points;  // -1 for a null list
    };
    // The count ends up as the smallest of the claim and the lengths of the lists that were read:
    // 5 claimed with two rectangles and one point list gives 1. An empty, absent or non-array list
    // becomes null and sets no limit, so "points left out" keeps 2.
    const Case cases[] = {
        {"both lists",
         R"({"Count":2,"List":[{"left":1},{"left":2}],"Points":[{"PointCount":0},{"PointCount":0}]})", 2, 2,
         2},
        {"points left out", R"({"Count":2,"List":[{"left":1},{"left":2}],"Points":[]})", 2, 2, -1},
        {"count above a list", R"({"Count":5,"List":[{"left":1},{"left":2}],"Points":[{"PointCount":0}]})", 1,
         2, 1},
        {"no lists", R"({"Count":2})", 2, -1, -1},
        {"lists not arrays", R"({"Count":1,"List":{},"Points":3})", 1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TAreaArray areas{};
        EXPECT_TRUE(FromJson(document, areas));
        EXPECT_EQ(areas.Count, c.count);
        // Comparing first passes a plain bool to the macro. EXPECT_EQ takes its arguments by
        // reference, which a member of a packed record may not allow.
        EXPECT_EQ(areas.List == nullptr, c.rects < 0);
        EXPECT_EQ(areas.Points == nullptr, c.points < 0);
        if (areas.List != nullptr) {
            EXPECT_EQ(areas.List[0].left, 1);
        }
        // Writing what was read stays within the lists, whatever the text claimed.
        rapidjson::Document out;
        // The text itself is not compared. What counts is that the writer can walk the lists with
        // the count the reader settled on. The document must live until compact is done, since its
        // allocator holds the value.
        const std::string again = compact(ToJson(areas, out.GetAllocator()));
        EXPECT_FALSE(again.empty());
        common::container::Delete(areas);
    }
    rapidjson::Document empty = parse("{}");
    TAreaArray areas{};
    EXPECT_FALSE(FromJson(empty, areas));

    // Written with Count 2 and no point lists: read back, Points stays null.
    tagRECT rects[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const std::string text = written(TAreaArray{2, rects, nullptr});
    rapidjson::Document document = parse(text);
    TAreaArray back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(back.Count, 2);
    // The pointer is copied to a local for the same reason as in the point list test: the macro
    // needs something it can bind a reference to.
    const TPointArraySDK* const pointLists = back.Points;
    EXPECT_EQ(pointLists, nullptr);
    EXPECT_EQ(written(back), text);
    common::container::Delete(back);
}

}  // namespace
