// Glare coverage: which check's areas become the spots, the rectangle conversions, the covered
// fraction and threshold, and the covered pixel count against shapely's union areas of random
// clipped rectangles (with three and four spots over one another).
#include "common/document/glares_holder.h"

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/rcl_holder.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::GlaresHolder;

constexpr int kQuality = ZAVO_ResultType_InputImageQuality;

// A quality check whose areas the object keeps.
struct Spots {
    explicit Spots(uint32_t type, std::vector<tagRECT> all) : rects(std::move(all)) {
        areas = {static_cast<int32_t>(rects.size()), rects.empty() ? nullptr : rects.data(), nullptr};
        check.type = type;
        check.areas = &areas;
    }
    Spots(Spots const&) = delete;
    Spots& operator=(Spots const&) = delete;

    std::vector<tagRECT> rects;
    TAreaArray areas{};
    TImageQualityCheck check{};
};

TImageQualityCheckList listOf(std::vector<TImageQualityCheck*>& checks) {
    return {static_cast<uint32_t>(checks.size()), 0, checks.data()};
}

// A 10x10 probe at (x, y): covered fully, or not at all, by the spots of the tests below.
uint32_t coveredAt(GlaresHolder const& glares, int x, int y) {
    return glares.calcGlaringArea(cv::Rect(x, y, 10, 10));
}

TEST(GlareSpots, FirstGlareCheckWithAreasIsTaken) {
    Spots focus(1, {{0, 0, 10, 10}});
    Spots emptyGlare(0, {});
    Spots glare(0, {{100, 0, 110, 10}, {200, 0, 210, 10}});
    Spots laterGlare(0, {{300, 0, 310, 10}});
    TImageQualityCheck noAreas{};  // a glare check without an area array
    std::vector<TImageQualityCheck*> checks{&focus.check, &noAreas,     &emptyGlare.check,
                                            nullptr,      &glare.check, &laterGlare.check};
    TImageQualityCheckList list = listOf(checks);

    GlaresHolder glares;
    EXPECT_TRUE(glares.init(&list));
    struct Case {
        int x;
        uint32_t covered;
    };
    const Case cases[] = {{0, 0}, {100, 100}, {200, 100}, {300, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(coveredAt(glares, c.x, 0), c.covered);
    }
    EXPECT_EQ(glares.calcGlaringArea(cv::Rect(0, 0, 400, 10)), 200u);

    // An area array whose rectangle array is missing counts as having none.
    TAreaArray noArray{2, nullptr, nullptr};
    emptyGlare.check.areas = &noArray;
    EXPECT_TRUE(glares.init(&list));
    EXPECT_EQ(glares.calcGlaringArea(cv::Rect(0, 0, 400, 10)), 200u);
}

TEST(GlareSpots, WithoutAGlareCheckNothingIsCovered) {
    Spots focus(1, {{0, 0, 10, 10}});
    Spots moire(6, {{0, 0, 10, 10}});
    std::vector<TImageQualityCheck*> checks{&focus.check, &moire.check};
    TImageQualityCheckList list = listOf(checks);

    GlaresHolder glares(std::vector<cv::Rect>{{0, 0, 10, 10}});
    EXPECT_EQ(coveredAt(glares, 0, 0), 100u);
    EXPECT_FALSE(glares.init(&list));  // and the former spots are gone
    const cv::Rect area(0, 0, 10, 10);
    EXPECT_EQ(glares.calcGlaringArea(area), 0u);
    EXPECT_EQ(glares.calcGlaringPart(area), 0.0);
    EXPECT_FALSE(glares.isAreaContainsGlares(area, 0.0));
    EXPECT_FALSE(glares.isAreaContainsGlares(area, 0.5));

    EXPECT_FALSE(glares.init(static_cast<TImageQualityCheckList*>(nullptr)));
    TImageQualityCheckList noArray{2, 0, nullptr};
    EXPECT_FALSE(glares.init(&noArray));
    TImageQualityCheckList none{0, 0, checks.data()};
    EXPECT_FALSE(glares.init(&none));
    EXPECT_EQ(GlaresHolder().calcGlaringArea(area), 0u);
    EXPECT_EQ(GlaresHolder(&list).calcGlaringArea(area), 0u);
}

TEST(GlareSpots, FromTheFirstQualityRecordOfAListOrHolder) {
    Spots first(0, {{0, 0, 10, 10}});
    Spots second(0, {{100, 0, 110, 10}});
    std::vector<TImageQualityCheck*> firstChecks{&first.check};
    std::vector<TImageQualityCheck*> secondChecks{&second.check};
    TImageQualityCheckList firstList = listOf(firstChecks);
    TImageQualityCheckList secondList = listOf(secondChecks);
    std::vector<TResultContainer> records{paravon_test::resultRecord(9, nullptr),
                                          paravon_test::resultRecord(kQuality, &firstList),
                                          paravon_test::resultRecord(kQuality, &secondList)};
    TResultContainerList list = paravon_test::listOf(records);

    GlaresHolder fromList(&list);
    EXPECT_EQ(coveredAt(fromList, 0, 0), 100u);
    EXPECT_EQ(coveredAt(fromList, 100, 0), 0u);

    common::container::RclHolder holder(list, true);
    GlaresHolder fromHolder(holder);
    EXPECT_EQ(coveredAt(fromHolder, 0, 0), 100u);
    EXPECT_EQ(coveredAt(fromHolder, 100, 0), 0u);
    EXPECT_TRUE(fromHolder.init(holder));

    // The first quality record without a payload: false, even though a later one has spots.
    records[1].buffer = nullptr;
    GlaresHolder glares;
    EXPECT_FALSE(glares.init(&list));
    EXPECT_EQ(coveredAt(glares, 100, 0), 0u);
    EXPECT_FALSE(glares.init(static_cast<TResultContainerList*>(nullptr)));
    common::container::RclHolder empty;
    EXPECT_FALSE(glares.init(empty));
}

TEST(GlareCoverage, HalfAnArea) {
    GlaresHolder glares(std::vector<cv::Rect>{{0, 0, 10, 20}});
    const cv::Rect area(0, 0, 20, 20);
    EXPECT_EQ(glares.calcGlaringArea(area), 200u);
    EXPECT_EQ(glares.calcGlaringPart(area), 0.5);
    EXPECT_FALSE(glares.isAreaContainsGlares(area, 0.5));
    EXPECT_TRUE(glares.isAreaContainsGlares(area, 0.49));
    const tagRECT same{0, 0, 20, 20};
    EXPECT_EQ(glares.calcGlaringPart(same), 0.5);
    EXPECT_FALSE(glares.isAreaContainsGlares(same, 0.5));
    EXPECT_TRUE(glares.isAreaContainsGlares(same, 0.49));
}

TEST(GlareCoverage, AreasWithoutPixels) {
    GlaresHolder glares(std::vector<cv::Rect>{{0, 0, 100, 100}});
    struct Case {
        const char* name;
        cv::Rect area;
    };
    // A negative side makes the product of the sides negative, which any glare count would
    // exceed: an area without pixels still holds no glare, whatever the ratio.
    const Case cases[] = {{"width 0", {10, 10, 0, 20}},     {"height 0", {10, 10, 20, 0}},
                          {"both 0", {5, 5, 0, 0}},         {"negative width", {50, 10, -20, 20}},
                          {"negative height", {10, 50, 20, -20}}, {"both negative", {50, 50, -20, -20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glares.calcGlaringArea(c.area), 0u);
        EXPECT_EQ(glares.calcGlaringPart(c.area), 0.0);
        for (double ratio : {0.0, 0.5, 0.99}) {
            EXPECT_FALSE(glares.isAreaContainsGlares(c.area, ratio)) << ratio;
        }
    }
    EXPECT_EQ(glares.calcGlaringPart(tagRECT{10, 10, 10, 50}), 0.0);
}

TEST(GlareCoverage, RectangleConversions) {
    // A spot over x 10..20; reversed edges start the rectangle at the larger one.
    GlaresHolder glares(std::vector<cv::Rect>{{10, 10, 10, 10}});
    struct Case {
        const char* name;
        tagRECT area;
        double part;
    };
    const Case cases[] = {
        {"plain", {10, 10, 20, 20}, 1.0},
        {"right before left", {10, 10, 0, 20}, 1.0},  // x 10..20, not 0..10
        {"bottom above top", {10, 10, 20, 0}, 1.0},
        {"both reversed", {10, 10, 0, 0}, 1.0},
        {"reversed beside the spot", {0, 10, -10, 20}, 0.0},
        {"half", {15, 10, 25, 20}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glares.calcGlaringPart(c.area), c.part);
    }

    // Scaled float edges, each product truncated toward zero: 2.7*4 = 10.8 -> 10, 4.9*4 = 19.6 -> 19.
    EXPECT_TRUE(glares.isAreaContainsGlares(tagRECTF{2.7f, 2.7f, 4.9f, 4.9f}, 4, 0.99));
    // x 10..19 of an area 0..19 wide: 81 of 361 pixels.
    EXPECT_TRUE(glares.isAreaContainsGlares(tagRECTF{0.0f, 0.0f, 4.9f, 4.9f}, 4, 0.22));
    EXPECT_FALSE(glares.isAreaContainsGlares(tagRECTF{0.0f, 0.0f, 4.9f, 4.9f}, 4, 0.225));
    // Negative edges truncate toward zero (-2.5 -> -2), and reversed ones start at the larger edge.
    GlaresHolder origin(std::vector<cv::Rect>{{-2, -2, 2, 2}});
    EXPECT_TRUE(origin.isAreaContainsGlares(tagRECTF{-1.25f, -1.25f, 0.0f, 0.0f}, 2, 0.99));
    EXPECT_FALSE(origin.isAreaContainsGlares(tagRECTF{0.0f, 0.0f, -1.25f, -1.25f}, 2, 0.0));
}

TEST(GlareCoverage, OverlappingSpotsCountOnce) {
    const cv::Rect spot(10, 10, 20, 20);
    const cv::Rect area(0, 0, 100, 100);
    struct Case {
        const char* name;
        std::vector<cv::Rect> spots;
        uint32_t covered;
    };
    const Case cases[] = {
        {"one", {spot}, 400},
        {"two equal", {spot, spot}, 400},
        // Every pixel under the three is glare once, so it counts once (not zero times).
        {"three equal", {spot, spot, spot}, 400},
        {"four equal", {spot, spot, spot, spot}, 400},
        {"five equal", {spot, spot, spot, spot, spot}, 400},
        // Four spots over one corner (10..20 is under all four).
        {"four over a corner", {{0, 0, 20, 20}, {10, 0, 20, 20}, {0, 10, 20, 20}, {10, 10, 20, 20}}, 900},
        {"inside another", {{0, 0, 50, 50}, {10, 10, 5, 5}, {20, 20, 5, 5}}, 2500},
        {"touching edges", {{0, 0, 10, 10}, {10, 0, 10, 10}}, 200},
        {"partly outside the area", {{-10, -10, 20, 20}, {90, 90, 20, 20}}, 200},
        {"empty spots", {{5, 5, 0, 10}, {5, 5, -3, 10}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlaresHolder glares(c.spots);
        EXPECT_EQ(glares.calcGlaringArea(area), c.covered);
        EXPECT_LE(glares.calcGlaringPart(area), 1.0);
        EXPECT_GE(glares.calcGlaringPart(area), 0.0);
    }
    // However many spots lie over one another, an area they cover is covered once and fully.
    GlaresHolder many(std::vector<cv::Rect>(6, spot));
    EXPECT_EQ(many.calcGlaringPart(spot), 1.0);
    EXPECT_FALSE(many.isAreaContainsGlares(spot, 1.0));
    EXPECT_TRUE(many.isAreaContainsGlares(spot, 0.99));
    EXPECT_FALSE(many.isAreaContainsGlares(cv::Rect(50, 50, 10, 10), 0.0));
}

TEST(GlareCoverage, LargeCoordinatesDoNotOverflow) {
    const int big = 2'000'000'000;
    GlaresHolder glares(std::vector<cv::Rect>{{big, big, 100'000, 100'000}, {-big, -big, 10, 10}});
    // The pixel count lies past the 32-bit signed range.
    const cv::Rect area(big, big, 60'000, 70'000);
    EXPECT_EQ(glares.calcGlaringArea(area), 4'200'000'000u);
    EXPECT_EQ(glares.calcGlaringPart(area), 1.0);
    EXPECT_FALSE(glares.isAreaContainsGlares(area, 1.0));
    EXPECT_TRUE(glares.isAreaContainsGlares(area, 0.5));
    // The right edge lies past the 32-bit range.
    const cv::Rect wide(big, big, 500'000'000, 1);
    EXPECT_EQ(glares.calcGlaringArea(wide), 100'000u);
    EXPECT_DOUBLE_EQ(glares.calcGlaringPart(wide), 100'000.0 / 500'000'000.0);
}

// Random spot sets over random areas, many with three or four spots over a common point,
// compared with the areas of shapely's unary_union of the clipped spots.
TEST(GlareCoverage, MatchesShapelyUnionAreas) {
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> coordinate(-20, 120);
    std::uniform_int_distribution<int> size(0, 60);
    std::uniform_int_distribution<int> count(1, 9);
    std::uniform_int_distribution<int> jitter(0, 6);

    struct Sample {
        cv::Rect area;
        std::vector<cv::Rect> spots;
    };
    std::vector<Sample> samples;
    for (int n = 0; n < 400; ++n) {
        Sample s;
        s.area = cv::Rect(coordinate(random), coordinate(random), size(random) + 1, size(random) + 1);
        const int spots = count(random);
        for (int i = 0; i < spots; ++i) {
            s.spots.emplace_back(coordinate(random), coordinate(random), size(random), size(random));
        }
        if (n % 2 == 0) {
            // Three or four spots sharing a common point near the area's centre.
            const int cx = s.area.x + s.area.width / 2;
            const int cy = s.area.y + s.area.height / 2;
            const int stacked = 3 + n % 4 / 2;
            for (int i = 0; i < stacked; ++i) {
                const int x = cx - 1 - jitter(random);
                const int y = cy - 1 - jitter(random);
                s.spots.emplace_back(x, y, cx - x + 1 + jitter(random), cy - y + 1 + jitter(random));
            }
        }
        samples.push_back(std::move(s));
    }

    paravon_test::TempDir dir;
    std::ostringstream input;
    for (const Sample& s : samples) {
        input << s.area.x << ' ' << s.area.y << ' ' << s.area.width << ' ' << s.area.height;
        for (const cv::Rect& r : s.spots) {
            input << ' ' << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height;
        }
        input << '\n';
    }
    paravon_test::writeFile(dir.file("rects.txt"), paravon_test::toBytes(input.str()));
    paravon_test::writeFile(dir.file("union.py"), paravon_test::toBytes(R"(
import sys
from shapely.geometry import box
from shapely.ops import unary_union
for line in open(sys.argv[1]):
    v = [int(t) for t in line.split()]
    ax, ay, aw, ah = v[:4]
    area = box(ax, ay, ax + aw, ay + ah)
    pieces = []
    for i in range(4, len(v), 4):
        x, y, w, h = v[i:i + 4]
        if w > 0 and h > 0:
            pieces.append(box(x, y, x + w, y + h).intersection(area))
    print(int(round(unary_union(pieces).area)) if pieces else 0)
)"));
    const auto result =
        paravon_test::runTool("/usr/bin/python3 " + dir.file("union.py") + " " + dir.file("rects.txt"));
    ASSERT_TRUE(result.ok) << result.output;

    std::istringstream expected(result.output);
    int stackedChecked = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        uint64_t unionArea = 0;
        ASSERT_TRUE(expected >> unionArea);
        GlaresHolder glares(samples[i].spots);
        const cv::Rect& area = samples[i].area;
        EXPECT_EQ(glares.calcGlaringArea(area), unionArea);
        EXPECT_DOUBLE_EQ(glares.calcGlaringPart(area),
                         static_cast<double>(unionArea) / (double(area.width) * area.height));
        stackedChecked += i % 2 == 0 && unionArea > 0 ? 1 : 0;
    }
    // The stacked spots meet inside each area, so all those samples had something to cover.
    EXPECT_EQ(stackedChecked, 200);
}

}  // namespace
