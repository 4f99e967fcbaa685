// Strong overlap and area of result rectangles, float pairs as points, and the data-URL header.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/cv/rect_utils.h"
#include "common/container/data_url.h"

namespace {

// The overlap must be strictly more than the ratio times one of the two areas. Here 5 * 10 = 50 of
// 100 fails at 0.5 and passes at 0.49. Identical rectangles count as strong regardless, even when
// empty or at a ratio of 2.
TEST(RectsOverlapStrongly, ComparesTheOverlapWithEitherArea) {
    struct Case {
        char const* name;
        tagRECT first;
        tagRECT second;
        float ratio;
        bool strong;
    };
    Case const cases[] = {
        {"identical, any ratio", {0, 0, 10, 10}, {0, 0, 10, 10}, 2.0f, true},
        {"identical empty rectangles", {5, 5, 5, 5}, {5, 5, 5, 5}, 0.5f, true},
        {"sharing an edge", {0, 0, 10, 10}, {10, 0, 20, 10}, 0.0f, false},
        {"half overlap is not more than half", {0, 0, 10, 10}, {5, 0, 15, 10}, 0.5f, false},
        {"half overlap is more than 0.49", {0, 0, 10, 10}, {5, 0, 15, 10}, 0.49f, true},
        {"small one inside a large one", {0, 0, 100, 100}, {10, 10, 20, 20}, 0.5f, true},
        {"apart", {0, 0, 10, 10}, {20, 20, 30, 30}, 0.0f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::QCVRect::rectsOverlapStrongly(c.first, c.second, c.ratio), c.strong);
        // Swapping the arguments must not change the answer. The small rectangle is fully covered
        // but fills just 1% of the large one, so both areas have to be tried.
        EXPECT_EQ(common::QCVRect::rectsOverlapStrongly(c.second, c.first, c.ratio), c.strong);
    }
}

TEST(RectArea, TakesTheSidesAsDistances) {
    EXPECT_EQ(common::QCVRect::rectArea({10, 20, 0, 0}), 200);
    EXPECT_EQ(common::QCVRect::rectArea({0, 0, 3, 4}), 12);
    // Each side is 200000 long, so the area of 40000000000 needs a 64-bit product.
    EXPECT_EQ(common::QCVRect::rectArea({-100000, -100000, 100000, 100000}), int64_t{40000000000});
}

// Lists without exactly two numbers are dropped, and the earlier content of the target is
// replaced. Conversion to int cuts toward zero, so 1.9 becomes 1 and -2.7 becomes -2.
TEST(ConvertPoints, KeepsPairsOnly) {
    std::vector<std::vector<float>> const pairs{{1.9f, -2.7f}, {3}, {4, 5, 6}, {}};
    std::vector<cv::Point_<int>> points{{7, 7}};
    common::utils::convert(pairs, points);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(points, (std::vector<cv::Point_<int>>{{1, -2}}));

    std::vector<cv::Point_<float>> exact{{7, 7}};
    common::utils::convert(pairs, exact);
    EXPECT_EQ(exact, (std::vector<cv::Point_<float>>{{1.9f, -2.7f}}));
}

TEST(RemoveHeaderGeneratedByWebApi, StripsUpToTheLastCommaOfTheHeader) {
    struct Case {
        char const* name;
        std::string text;
        std::string stripped;
    };
    // The three texts mark the limit of the search: a comma at position 256 is still found, while
    // one at 257 or 300 leaves the text whole.
    std::string const farComma = std::string(300, 'a') + ",b";
    std::string const commaAt256 = std::string(256, 'a') + ",b";
    std::string const commaAt257 = std::string(257, 'a') + ",b";
    Case const cases[] = {
        {"data URL", "data:image/png;base64,iVBORw0KGgo=", "iVBORw0KGgo="},
        {"last comma wins", "a,b,c", "c"},
        {"no comma", "QUJD", "QUJD"},
        {"comma beyond the header", farComma, farComma},
        {"comma at position 256", commaAt256, "b"},
        {"comma at position 257", commaAt257, commaAt257},
        {"empty", "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        common::utils::removeHeaderGeneratedByWebApi(text);
        EXPECT_EQ(text, c.stripped);
    }
}

}  // namespace
