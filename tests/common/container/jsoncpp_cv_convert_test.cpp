// jsoncpp converters of OpenCV rectangles and sizes: written shapes, readers with absent and
// mistyped members, and the vector forms.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/container/cv/jsoncpp_cv_convert.h"
#include "common/container/jsoncpp_convert.h"

namespace {

// Checks how OpenCV rectangles, sizes and vectors of them pass through jsoncpp values in both
// directions. Inputs are parsed from text by tree() and results are compared as compact text
// through textOf(), so expected strings list members in name order. Many targets hold stale data
// before the call, so that an assertion shows whether a converter replaces, clears or keeps what
// was there.
Json::Value tree(const std::string& text) {
    Json::Value value;
    EXPECT_EQ(common::container::jsoncpp::convert(text, value), 0) << text;
    return value;
}

std::string textOf(Json::Value const& value) {
    return common::container::jsoncpp::convert(value);
}

TEST(JsonCvRects, WrittenShapesReplaceTheValue) {
    // The old object already has a foreign member and an "x" of 9; neither may survive, because a
    // rectangle is not merged into it.
    Json::Value value = tree(R"({"old": 1, "x": 9})");
    common::jsoncpp::convert(cv::Rect_<int>(1, 2, 3, 4), value);
    EXPECT_EQ(textOf(value), R"({"height":4,"width":3,"x":1,"y":2})");
    Json::Value array = tree("[1, 2]");
    common::jsoncpp::convert(cv::Rect_<float>(0.5F, 1.0F, 2.25F, 3.0F), array);
    EXPECT_EQ(textOf(array), R"({"height":3.0,"width":2.25,"x":0.5,"y":1.0})");
    EXPECT_TRUE(array["y"].isDouble());
}

TEST(JsonCvRects, Readers) {
    cv::Rect_<int> rect(7, 7, 7, 7);
    common::jsoncpp::convert(tree("{}"), rect);
    EXPECT_EQ(rect, cv::Rect_<int>(0, 0, 0, 0));
    // 1 is taken as it is, 3.9 is cut to 3, and the text "2" and the array [4] both read 0.
    common::jsoncpp::convert(tree(R"({"x": 1, "y": "2", "width": 3.9, "height": [4]})"), rect);
    EXPECT_EQ(rect, cv::Rect_<int>(1, 0, 3, 0)) << "jsoncpp's own conversion, 0 where it refuses";
    cv::Rect_<float> rectF;
    common::jsoncpp::convert(tree(R"({"x": 1, "y": 0.5, "width": 2, "height": 3})"), rectF);
    EXPECT_EQ(rectF, cv::Rect_<float>(1.0F, 0.5F, 2.0F, 3.0F));
    // An array has no named members, so the previous {1, 0, 3, 0} is reset to zeros instead of
    // being kept.
    common::jsoncpp::convert(tree("[1]"), rect);
    EXPECT_EQ(rect, cv::Rect_<int>(0, 0, 0, 0));
}

TEST(JsonCvRects, Vectors) {
    std::vector<cv::Rect_<int>> rects = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    Json::Value value = tree(R"({"a": 1})");
    common::jsoncpp::convert(rects, value);
    EXPECT_EQ(textOf(value), R"([{"height":4,"width":3,"x":1,"y":2},{"height":8,"width":7,"x":5,"y":6}])");
    // Starts with a foreign rectangle, so equality with rects also shows that reading replaces the
    // elements instead of appending.
    std::vector<cv::Rect_<int>> back = {{9, 9, 9, 9}};
    EXPECT_TRUE(common::jsoncpp::convert(value, back));
    EXPECT_EQ(back, rects);
    EXPECT_FALSE(common::jsoncpp::convert(tree(R"({"a": 1})"), back));
    EXPECT_TRUE(back.empty()) << "emptied before the kind is checked";

    std::vector<cv::Rect_<float>> floats = {{0.5F, 0, 1, 1}};
    common::jsoncpp::convert(floats, value);
    std::vector<cv::Rect_<float>> floatsBack;
    EXPECT_TRUE(common::jsoncpp::convert(value, floatsBack));
    EXPECT_EQ(floatsBack, floats);

    // The score becomes one more member, "prob", of the rectangle's own object, not a nested pair.
    std::vector<std::pair<cv::Rect_<int>, float>> scored = {{{1, 2, 3, 4}, 0.5F}};
    common::jsoncpp::convert(scored, value);
    EXPECT_EQ(textOf(value), R"([{"height":4,"prob":0.5,"width":3,"x":1,"y":2}])");
    std::vector<std::pair<cv::Rect_<int>, float>> scoredBack;
    EXPECT_TRUE(common::jsoncpp::convert(tree(R"([{"x": 1}, {"x": 2, "prob": 0.25}])"), scoredBack));
    ASSERT_EQ(scoredBack.size(), 2U);
    EXPECT_EQ(scoredBack[0].second, 0.0F) << "\"prob\" defaults to 0";
    EXPECT_EQ(scoredBack[1].second, 0.25F);
    EXPECT_FALSE(common::jsoncpp::convert(Json::Value(), scoredBack));
    EXPECT_TRUE(scoredBack.empty());
}

TEST(JsonCvSizes, KeepOtherMembers) {
    cv::Size_<int> size(640, 480);
    // Unlike a rectangle, a size is written into the existing object, so "keep" stays beside "h"
    // and "w".
    Json::Value value = tree(R"({"keep": 1})");
    common::jsoncpp::convert(size, value);
    EXPECT_EQ(textOf(value), R"({"h":480,"keep":1,"w":640})");
    cv::Size_<int> back(1, 1);
    common::jsoncpp::convert(value, back);
    EXPECT_EQ(back, size);
    Json::Value empty;
    common::jsoncpp::convert(empty, back);
    EXPECT_EQ(back, cv::Size_<int>(0, 0));
}

}  // namespace
