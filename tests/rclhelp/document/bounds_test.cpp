// Document positions and their geometry. Holders that own their positions show wrong releases
// under the address sanitizer; areas and point tests are compared with shapely on random convex
// quadrilaterals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "rclhelp/document/bounds.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::container::RawImagePtr;
using common::container::RclHolder;
using paravon_test::listOf;
using paravon_test::resultRecord;

// A filter without bits, which each position satisfies whatever its status.
constexpr auto kAll = static_cast<eBoundsResultStatus>(0);

// The corners are taken in the order of a walk round the outline, so neighbouring arguments share
// an edge. Fields not set here, Width and Height among them, stay 0.
TBoundsResult quad(tagPOINT leftTop, tagPOINT leftBottom, tagPOINT rightBottom, tagPOINT rightTop) {
    TBoundsResult result{};
    result.LeftTop = leftTop;
    result.LeftBottom = leftBottom;
    result.RightBottom = rightBottom;
    result.RightTop = rightTop;
    return result;
}

// The y axis points down here, with top smaller than bottom. Width and Height are plain
// differences, one less than updateDocumentSizeByCoordinates would write.
TBoundsResult rectangle(int left, int top, int right, int bottom) {
    TBoundsResult result = quad({left, top}, {left, bottom}, {right, bottom}, {right, top});
    result.Width = right - left;
    result.Height = bottom - top;
    return result;
}

// An owned deep copy of the position on the page.
void addPosition(RclHolder& holder, TBoundsResult result, int page = 0) {
    // The record points at the by-value parameter, which ends with this call. The holder must
    // therefore take a copy; adding the record without one would leave a dangling pointer.
    TResultContainer record = resultRecord(85, &result, page);
    record.buf_length = sizeof(TBoundsResult);
    holder.addCopy(record);
}

// A one-byte record of another type. It shows whether a removal takes one position or everything
// on its page.
void addBytes(RclHolder& holder, int page, unsigned char value) {
    TResultContainer record = resultRecord(64, &value, page);
    record.buf_length = 1;
    holder.addCopy(record);
}

TEST(Bounds, SelectAndFlag) {
    TBoundsResult withMrz = rectangle(0, 0, 10, 10);
    // The extra bit shows that the filter tests for the MRZ bit and does not compare the whole
    // status.
    withMrz.ResultStatus = BRS_MRZ | 1;
    TBoundsResult without = rectangle(0, 0, 20, 20);
    // The null payload must be skipped. `without` is also listed under type 61, so a search that
    // ignored the type would return it twice.
    std::vector<TResultContainer> records{resultRecord(85, &withMrz), resultRecord(85, nullptr),
                                          resultRecord(61, &without), resultRecord(85, &without)};
    RclHolder holder(listOf(records), true);
    // Addresses are compared: the result points at the payloads themselves, so a change made
    // through it reaches the original positions.
    EXPECT_EQ(rclhelp::bounds::getBoundsResult(holder, kAll),
              (std::vector<TBoundsResult*>{&withMrz, &without}));
    EXPECT_EQ(rclhelp::bounds::getBoundsResult(holder, BRS_MRZ), (std::vector<TBoundsResult*>{&withMrz}));

    // The bit is added to the status and does not replace it: BRS_MRZ | 1 becomes 7, and 0 becomes
    // 4.
    rclhelp::bounds::updateBoundsResult(holder, static_cast<eBoundsResultStatus>(4));
    EXPECT_EQ(withMrz.ResultStatus, 7);
    EXPECT_EQ(without.ResultStatus, 4);
}

// Of four records just the page 1 position without the MRZ bit goes. The byte record on the same
// page stays, in contrast to the page-wise removal tested next.
TEST(Bounds, RemoveResultsWithoutMrz) {
    RclHolder holder;
    TBoundsResult withMrz = rectangle(0, 0, 10, 10);
    withMrz.ResultStatus = BRS_MRZ;
    addPosition(holder, withMrz, 0);
    addPosition(holder, rectangle(0, 0, 20, 20), 1);
    addBytes(holder, 1, 7);
    // Borrowed and without a payload, among owned copies: the removal has to release what the
    // holder owns and leave this record alone.
    holder.addNoCopy(resultRecord(85, nullptr, 1));

    rclhelp::bounds::removeBoundsResultWithoutMrz(holder);
    std::vector<TResultContainer*> const left = holder.getRcList();
    ASSERT_EQ(left.size(), 3u);
    // getBoundsResult leaves out positions without payload, so it reports one here while the list
    // of type 85 below still holds two.
    std::vector<TBoundsResult*> const positions = rclhelp::bounds::getBoundsResult(holder, kAll);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions.front()->Width, 10);
    // The position without payload stays.
    EXPECT_EQ(holder.getRcList(85).size(), 2u);
}

// Page 0 has a position with MRZ, pages 1 and 2 have one without, and each page also carries a
// byte record that must share the fate of its page.
TEST(Bounds, RemovePageOfTheFirstResultWithoutMrz) {
    RclHolder holder;
    TBoundsResult withMrz = rectangle(0, 0, 10, 10);
    withMrz.ResultStatus = BRS_MRZ;
    addPosition(holder, withMrz, 0);
    addBytes(holder, 0, 1);
    addPosition(holder, rectangle(0, 0, 20, 20), 1);
    addBytes(holder, 1, 2);
    addPosition(holder, rectangle(0, 0, 30, 30), 2);
    addBytes(holder, 2, 3);

    rclhelp::bounds::removePageWithBoundsResultWithoutMrz(holder);
    std::vector<int> pages;
    for (TResultContainer const* record : holder.getRcList()) {
        pages.push_back(record->page_idx);
    }
    // One page per call.
    EXPECT_EQ(pages, (std::vector<int>{0, 0, 2, 2}));
    // The second call takes page 2. The third finds no position without MRZ and changes nothing,
    // so repeating the call until the record count stays the same clears such pages.
    rclhelp::bounds::removePageWithBoundsResultWithoutMrz(holder);
    EXPECT_EQ(holder.getRcList().size(), 2u);
    rclhelp::bounds::removePageWithBoundsResultWithoutMrz(holder);
    EXPECT_EQ(holder.getRcList().size(), 2u);
}

// The position lacks the MRZ bit and would be the first match, yet its page index of -1 must not
// start a removal. The record on page 0 stays too.
TEST(Bounds, PageMinusOneIsNeverRemoved) {
    RclHolder holder;
    addPosition(holder, rectangle(0, 0, 20, 20), -1);
    addBytes(holder, -1, 2);
    addBytes(holder, 0, 3);
    rclhelp::bounds::removePageWithBoundsResultWithoutMrz(holder);
    EXPECT_EQ(holder.getRcList().size(), 3u);
}

// The result is the upright box round the four corners: x runs from 10 to 90 and y from 5 to 60,
// hence 80 by 55. These are plain differences; cv::boundingRect on the same integer points would
// give 81 by 56.
TEST(Bounds, RectangleOfAPage) {
    TBoundsResult tilted = quad({10, 50}, {20, 5}, {90, 15}, {80, 60});
    std::vector<TResultContainer> records{resultRecord(85, &tilted, 1), resultRecord(85, nullptr, 2)};
    RclHolder holder(listOf(records), true);
    cv::Rect const rect = rclhelp::bounds::getBoundsResultForPage(holder, 1);
    EXPECT_EQ(rect, cv::Rect(10, 5, 80, 55));
    // Page 2 has a position without payload and page 0 has none at all; both give an empty
    // rectangle.
    EXPECT_EQ(rclhelp::bounds::getBoundsResultForPage(holder, 2), cv::Rect());
    EXPECT_EQ(rclhelp::bounds::getBoundsResultForPage(holder, 0), cv::Rect());
    RclHolder empty;
    EXPECT_EQ(rclhelp::bounds::getBoundsResultForPage(empty, 0), cv::Rect());
}

// The points keep the order left top, left bottom, right bottom, right top, so they can be used as
// a closed outline without sorting.
TEST(Bounds, CornerPolygon) {
    TBoundsResult result = quad({1, 2}, {3, 4}, {5, 6}, {7, 8});
    std::vector<cv::Point2f> const expected{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    EXPECT_EQ(rclhelp::bounds::getBoundsDetectedPoints(result), expected);
    std::vector<TResultContainer> records{resultRecord(85, &result)};
    EXPECT_EQ(rclhelp::bounds::getBoundsDetectedPoints(RclHolder(listOf(records), true)), expected);
    // The holder overload takes the first type-85 record and does not look further: a null payload
    // there gives no points although a usable position follows.
    std::vector<TResultContainer> nullFirst{resultRecord(85, nullptr), resultRecord(85, &result)};
    EXPECT_TRUE(rclhelp::bounds::getBoundsDetectedPoints(RclHolder(listOf(nullFirst), true)).empty());
    EXPECT_TRUE(rclhelp::bounds::getBoundsDetectedPoints(RclHolder()).empty());
}

TEST(Bounds, SizeFromCorners) {
    TBoundsResult result = quad({0, 0}, {0, 100}, {200, 100}, {200, 0});
    cv::Size_<float> const size = common::bounds::calculateDocumentSizeByCoordinates(result);
    EXPECT_EQ(size, cv::Size_<float>(200.0f, 100.0f));
    // Writing the size back adds one to each side, so edges of length 200 and 100 become 201 and
    // 101 pixels.
    common::bounds::updateDocumentSizeByCoordinates(result);
    EXPECT_EQ(result.Width, 201);
    EXPECT_EQ(result.Height, 101);

    // Edges of 100.4 pixels on average give 101.
    TBoundsResult uneven = quad({0, 0}, {0, 10}, {100, 10}, {101, 0});
    // Each side is the mean of two opposite edges. The horizontal ones measure 101 and 100, which
    // gives 100.5; the upright ones measure 10 and the root of 101, about 10.05, which gives about
    // 10.02.
    float width = 0.0f;
    float height = 0.0f;
    common::bounds::calculateDocumentSizeByCoordinates(uneven, width, height);
    EXPECT_FLOAT_EQ(width, 100.5f);
    EXPECT_NEAR(height, (10.0 + std::sqrt(101.0)) / 2.0, 1e-5);
    common::bounds::updateDocumentSizeByCoordinates(uneven);
    // Consistent with rounding to the nearest whole number, halves upwards, and then adding one:
    // 100.5 goes to 101 and then 102, while 10.02 goes to 10 and then 11.
    EXPECT_EQ(uneven.Width, 102);
    EXPECT_EQ(uneven.Height, 11);

    using Points = std::vector<cv::Point>;
    // Three corners or none do not form a document, and the result is a zero size instead of a
    // guess.
    EXPECT_EQ(common::bounds::calculateDocumentSizeByCoordinates(Points{{0, 0}, {1, 1}, {2, 0}}),
              cv::Size(0, 0));
    EXPECT_EQ(common::bounds::calculateDocumentSizeByCoordinates(Points{}), cv::Size(0, 0));
    // A tall rectangle still gives its longer side first.
    EXPECT_EQ(
        common::bounds::calculateDocumentSizeByCoordinates(Points{{0, 0}, {0, 300}, {100, 300}, {100, 0}}),
        cv::Size(300, 100));
    // The long edges of 31 and 30 average 30.5 and come out as 30. This overload returns whole
    // numbers without the extra pixel that updateDocumentSizeByCoordinates adds.
    EXPECT_EQ(common::bounds::calculateDocumentSizeByCoordinates(Points{{0, 0}, {0, 10}, {31, 10}, {30, 0}}),
              cv::Size(30, 10));
}

// Mirroring replaces each y by the height minus y, so 90 becomes 910 and the centre's 40 becomes
// 960. The x values, the width and the angle are left as they were. Corner names stay with their
// points, so LeftTop ends up with the larger y.
TEST(Bounds, MirrorAndHalfTurn) {
    TBoundsResult result = quad({10, 0}, {10, 90}, {200, 95}, {210, 5});
    result.Center = {105, 40};
    result.Width = 190;
    result.Angle = 1.5f;
    common::bounds::invertByH(result, 1000);
    EXPECT_EQ(result.LeftTop.x, 10);
    EXPECT_EQ(result.LeftTop.y, 1000);
    EXPECT_EQ(result.LeftBottom.y, 910);
    EXPECT_EQ(result.RightBottom.y, 905);
    EXPECT_EQ(result.RightTop.y, 995);
    EXPECT_EQ(result.Center.y, 960);
    EXPECT_EQ(result.Width, 190);
    EXPECT_EQ(result.Angle, 1.5f);

    // The half turn exchanges opposite corners and computes no coordinates: LeftTop swaps with
    // RightBottom, and LeftBottom with RightTop. Different numbers in each corner make a wrong
    // pairing visible.
    TBoundsResult turned = quad({1, 1}, {2, 2}, {3, 3}, {4, 4});
    std::vector<TResultContainer> records{resultRecord(85, &turned)};
    RclHolder holder(listOf(records), true);
    rclhelp::bounds::rotate180(holder);
    EXPECT_EQ(turned.LeftTop.x, 3);
    EXPECT_EQ(turned.RightBottom.x, 1);
    EXPECT_EQ(turned.LeftBottom.x, 4);
    EXPECT_EQ(turned.RightTop.x, 2);
    // The overload for a single position undoes the turn made through the holder, since exchanging
    // the corners twice restores them.
    rclhelp::bounds::rotate180(turned);
    EXPECT_EQ(turned.LeftTop.x, 1);
    EXPECT_EQ(turned.RightTop.x, 4);
}

TEST(Bounds, PointOnAnEdgeIsInside) {
    TBoundsResult result = rectangle(0, 0, 100, 50);
    std::vector<TResultContainer> records{resultRecord(85, &result)};
    RclHolder holder(listOf(records), true);
    struct Case {
        cv::Point point;
        bool inside;
    };
    // The edge and the corner count as inside, and a single pixel beyond them does not, so the
    // border is exact with no tolerance.
    Case const cases[] = {
        {{100, 25}, true}, {{0, 0}, true}, {{50, 25}, true}, {{101, 25}, false}, {{50, -1}, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        cv::Point point = c.point;
        EXPECT_EQ(rclhelp::bounds::isPointInsideDoc(holder, point), c.inside);
    }
    cv::Point anywhere(1, 1);
    // Without a position there is nothing to be inside of, so the answer is false for a point that
    // the document above would contain.
    EXPECT_FALSE(rclhelp::bounds::isPointInsideDoc(RclHolder(), anywhere));
}

TEST(Bounds, CommonSide) {
    // Two 100-pixel-wide documents side by side, their facing corners 3 pixels apart.
    TBoundsResult left = rectangle(0, 0, 100, 60);
    TBoundsResult right = rectangle(103, 0, 203, 60);
    std::vector<TResultContainer> records{resultRecord(85, &left), resultRecord(85, &right)};
    RclHolder holder(listOf(records), true);
    // Two pairs of facing corners are 3 pixels apart. Measured against the width of 100 that is a
    // share of 0.03, which lies between the two tolerances.
    EXPECT_TRUE(rclhelp::bounds::checkCommonSide(holder, 0.05f));
    EXPECT_FALSE(rclhelp::bounds::checkCommonSide(holder, 0.01f));

    // One shared corner is no side.
    TBoundsResult diagonal = rectangle(102, 62, 202, 122);
    std::vector<TResultContainer> corner{resultRecord(85, &left), resultRecord(85, &diagonal)};
    EXPECT_FALSE(rclhelp::bounds::checkCommonSide(RclHolder(listOf(corner), true), 0.05f));

    // The same document twice is close at four corners: no common side.
    TBoundsResult copy = left;
    std::vector<TResultContainer> same{resultRecord(85, &left), resultRecord(85, &copy)};
    EXPECT_FALSE(rclhelp::bounds::checkCommonSide(RclHolder(listOf(same), true), 0.05f));

    // A third document far away does not hide the pair.
    TBoundsResult far = rectangle(1000, 1000, 1100, 1060);
    std::vector<TResultContainer> three{resultRecord(85, &far), resultRecord(85, &left),
                                        resultRecord(85, &right)};
    EXPECT_TRUE(rclhelp::bounds::checkCommonSide(RclHolder(listOf(three), true), 0.05f));

    std::vector<TResultContainer> single{resultRecord(85, &left)};
    EXPECT_FALSE(rclhelp::bounds::checkCommonSide(RclHolder(listOf(single), true), 0.05f));
}

// The areas are added up and divided by that of the image: two documents of 6000 square pixels on
// 400 by 300 give 0.1.
TEST(Bounds, AreaShareAndExtendedInformation) {
    TBoundsResult left = rectangle(0, 0, 100, 60);
    TBoundsResult right = rectangle(103, 0, 203, 60);
    std::vector<TResultContainer> records{resultRecord(85, &left), resultRecord(85, &right)};
    RclHolder holder(listOf(records), true);
    EXPECT_FLOAT_EQ(rclhelp::bounds::getBoundsDetectedArea(tagSIZE{400, 300}, holder), 12000.0f / 120000.0f);
    // An empty image covers nothing instead of dividing by zero.
    EXPECT_EQ(rclhelp::bounds::getBoundsDetectedArea(tagSIZE{0, 300}, holder), 0.0f);
    // The product of two negative sides is positive, so checking the product alone would let this
    // size through; the sides themselves have to be tested.
    EXPECT_EQ(rclhelp::bounds::getBoundsDetectedArea(tagSIZE{-4, -3}, holder), 0.0f);
    // 70000 x 70000 overflows 32 bits.
    EXPECT_FLOAT_EQ(rclhelp::bounds::getBoundsDetectedArea(tagSIZE{70000, 70000}, holder), 12000.0f / 4.9e9f);

    // The object arrives with a key of its own, and the final size of 3 shows that exactly two
    // keys were added and nothing was removed.
    Json::Value json(Json::objectValue);
    json["kept"] = 1;
    rclhelp::bounds::generateExtendedInfo(json, holder, tagSIZE{400, 300}, 0.05f);
    EXPECT_EQ(json["kept"].asInt(), 1);
    ASSERT_TRUE(json["documentCommonArea"].isDouble());
    // The share is computed as a float and then widened, so the expected value takes the same way.
    // A quotient computed in double would differ from about the ninth decimal.
    EXPECT_DOUBLE_EQ(json["documentCommonArea"].asDouble(), static_cast<double>(12000.0f / 120000.0f));
    ASSERT_TRUE(json["documentCommonSideStatus"].isBool());
    EXPECT_TRUE(json["documentCommonSideStatus"].asBool());
    EXPECT_EQ(json.size(), 3u);
}

// The search starts from 100, which is also the answer for a holder without positions. The figure
// comes from ObjArea and not from the corners, which are the same in both records.
TEST(Bounds, SmallestAreaFigure) {
    EXPECT_EQ(rclhelp::bounds::getDocumentAreaMin(RclHolder()), 100);
    TBoundsResult first = rectangle(0, 0, 1, 1);
    first.ObjArea = 90;
    TBoundsResult second = rectangle(0, 0, 1, 1);
    second.ObjArea = 80;
    std::vector<TResultContainer> records{resultRecord(85, &first), resultRecord(85, &second)};
    EXPECT_EQ(rclhelp::bounds::getDocumentAreaMin(RclHolder(listOf(records), true)), 80);
}

TEST(Bounds, WholeImagePositions) {
    // The images belong to these pointers and the records merely borrow them, so they have to
    // outlive both holders' use.
    RawImagePtr page0 = common::container::createRic(640, 480, 1);
    RawImagePtr page1 = common::container::createRic(320, 200, 3);
    // Value-initialised, so its header pointer is null and there are no sides to read.
    RawImagePtr headerless = common::container::makeUnique(new TRawImageContainer{});
    TBoundsResult existing = rectangle(0, 0, 10, 10);
    // Page 0 starts with an empty image record that must be passed over in favour of the real one.
    // Page 1 already has a position, page 2 has an image without a header, and page 3 has no image
    // record. One new position, for page 0, is therefore expected.
    std::vector<TResultContainer> records{
        resultRecord(1, nullptr, 0),    resultRecord(1, page0.get(), 0),      resultRecord(1, page1.get(), 1),
        resultRecord(85, &existing, 1), resultRecord(1, headerless.get(), 2), resultRecord(64, nullptr, 3),
    };
    RclHolder source(listOf(records), true);
    RclHolder target;
    rclhelp::bounds::addFullImageAsBoundsResult(source, target);

    std::vector<TResultContainer*> const added = target.getRcList();
    ASSERT_EQ(added.size(), 1u);
    TResultContainer const& record = *added.front();
    EXPECT_EQ(record.result_type, 85);
    // Written as a number and not as sizeof, so a change in the size of the stored structure is
    // noticed here.
    EXPECT_EQ(record.buf_length, 76u);
    EXPECT_EQ(record.page_idx, 0);
    EXPECT_EQ(record.list_idx, 0);
    EXPECT_EQ(record.light, 0u);
    char* const xml = record.XML_buffer;
    EXPECT_EQ(xml, nullptr);
    auto const* result = static_cast<TBoundsResult const*>(record.buffer);
    EXPECT_EQ(result->docFormat, 0);
    EXPECT_EQ(result->Width, 640);
    EXPECT_EQ(result->Height, 480);
    // The centre is half of each side, 640 / 2 and 480 / 2.
    EXPECT_EQ(result->Center.x, 320);
    EXPECT_EQ(result->Center.y, 240);
    EXPECT_EQ(result->LeftTop.x, 0);
    // The y axis points up in this position: the top corners carry the image height and the bottom
    // corners 0, the reverse of what rectangle() builds.
    EXPECT_EQ(result->LeftTop.y, 480);
    EXPECT_EQ(result->LeftBottom.y, 0);
    EXPECT_EQ(result->RightTop.x, 640);
    EXPECT_EQ(result->RightTop.y, 480);
    EXPECT_EQ(result->RightBottom.x, 640);
    EXPECT_EQ(result->RightBottom.y, 0);
    EXPECT_EQ(result->PerspectiveTr, 1);
    // Without the MRZ bit, such a position counts as one without MRZ for the removal functions
    // above.
    EXPECT_EQ(result->ResultStatus, 0);
    // The same figure that getDocumentAreaMin returns when there is no position, so an added whole
    // image does not lower the minimum.
    EXPECT_EQ(result->ObjArea, 100);
    EXPECT_EQ(result->Dpi, 0);
    EXPECT_EQ(result->PpmOriginal, 0);
    // The holder owns a copy; the source keeps its records.
    EXPECT_EQ(source.getRcList().size(), records.size());
}

// Width and height have their own factors, 0.5 and 2, while the resolution takes their mean of
// 1.25: 11811 becomes 14763.75 and is cut to 14763. The corners are not scaled, so afterwards they
// no longer match Width and Height.
TEST(Bounds, ScalePosition) {
    TBoundsResult result = rectangle(0, 0, 1000, 630);
    result.Dpi = 11811;
    EXPECT_EQ(rclhelp::bounds::updateDocumentPosition(result, dfID3, 0.5f, 2.0f), 0);
    EXPECT_EQ(result.docFormat, dfID3);
    EXPECT_EQ(result.Width, 500);
    EXPECT_EQ(result.Height, 1260);
    EXPECT_EQ(result.Dpi, static_cast<int>(11811 * 1.25f));
    EXPECT_EQ(result.RightBottom.x, 1000);
}

// Corners of a random convex quadrilateral: four points on an ellipse at sorted random angles.
std::vector<tagPOINT> randomConvexQuad(std::mt19937& random) {
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::uniform_int_distribution<int> centre(100, 900);
    std::uniform_int_distribution<int> radius(20, 300);
    // Elements of a braced list are evaluated from left to right, so the order in which random
    // numbers are drawn is fixed.
    std::vector<double> angles{angle(random), angle(random), angle(random), angle(random)};
    // Going round the ellipse in one direction keeps the outline from crossing itself. Unsorted
    // angles could give a bow tie, whose area and interior are not those of a quadrilateral.
    std::sort(angles.begin(), angles.end());
    int const cx = centre(random);
    int const cy = centre(random);
    int const rx = radius(random);
    int const ry = radius(random);
    std::vector<tagPOINT> corners;
    for (double const a : angles) {
        corners.push_back({cx + static_cast<int>(std::lround(rx * std::cos(a))),
                           cy + static_cast<int>(std::lround(ry * std::sin(a)))});
    }
    return corners;
}

// The scenes are generated here, written as text and given to a Python script. Its answers are
// then read back line by line and compared with the results for the same scenes, so both sides
// must keep the same order.
TEST(Bounds, GeometryAgreesWithShapely) {
    if (!paravon_test::haveTool("/usr/bin/python3") ||
        !paravon_test::havePythonModule("shapely.geometry")) {
        // GTEST_SKIP leaves the test function, so nothing below runs without the tools.
        GTEST_SKIP() << "python3-shapely is not installed";
    }
    paravon_test::TempDir dir;
    // A fixed seed repeats the same scenes in each run with the same standard library, so a
    // failing scene number can be looked at again. The number sequence depends on the order of the
    // draws below.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> coordinate(0, 1000);
    std::uniform_int_distribution<int> count(1, 3);

    // Owns the positions that the records point at later, so the scenes must stay unchanged while
    // the holders are in use.
    struct Scene {
        std::vector<TBoundsResult> results;
        std::vector<cv::Point> probes;
        tagSIZE image;
    };
    std::vector<Scene> scenes;
    std::ostringstream input;
    for (int s = 0; s < 150; ++s) {
        Scene scene;
        scene.image = tagSIZE{1000 + s, 1100};
        int const documents = count(random);
        for (int d = 0; d < documents; ++d) {
            std::vector<tagPOINT> const c = randomConvexQuad(random);
            // Width and Height stay 0 here, so a correct area can only come from the corners.
            scene.results.push_back(quad(c[0], c[1], c[2], c[3]));
            // Corners and edge midpoints lie on the boundary.
            for (int i = 0; i < 4; ++i) {
                scene.probes.emplace_back(c[i].x, c[i].y);
                tagPOINT const a = c[i];
                tagPOINT const b = c[(i + 1) % 4];
                // A midpoint is added just when both coordinates are whole numbers. With x values
                // of 3 and 6 the division would give 4 instead of 4.5, and the probe could miss
                // the edge.
                if ((a.x + b.x) % 2 == 0 && (a.y + b.y) % 2 == 0) {
                    scene.probes.emplace_back((a.x + b.x) / 2, (a.y + b.y) / 2);
                }
            }
        }
        for (int p = 0; p < 40; ++p) {
            scene.probes.emplace_back(coordinate(random), coordinate(random));
        }
        // One line per scene: image sides and number of documents, eight numbers per document, the
        // number of probes, and two numbers per probe. The script walks through the line by
        // position, so both have to change together.
        input << scene.image.cx << ' ' << scene.image.cy << ' ' << scene.results.size();
        for (TBoundsResult const& r : scene.results) {
            for (tagPOINT const& corner : {r.LeftTop, r.LeftBottom, r.RightBottom, r.RightTop}) {
                input << ' ' << corner.x << ' ' << corner.y;
            }
        }
        input << ' ' << scene.probes.size();
        for (cv::Point const& probe : scene.probes) {
            input << ' ' << probe.x << ' ' << probe.y;
        }
        input << '\n';
        scenes.push_back(std::move(scene));
    }
    std::string const inputPath = dir.file("scenes.txt");
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before Python opens it.
    std::ofstream(inputPath) << input.str();
    std::string const scriptPath = dir.file("oracle.py");
    // The text begins right after the bracket because indentation counts in Python. covers()
    // includes the boundary, where contains() would not, and so matches the rule that edge points
    // are inside. repr() prints the share with enough digits to read back the same double.
    std::ofstream(scriptPath) << R"(import sys
from shapely.geometry import Point, Polygon
for line in open(sys.argv[1]):
    v = [int(x) for x in line.split()]
    w, h, n = v[0], v[1], v[2]
    pos = 3
    polygons = []
    for _ in range(n):
        polygons.append(Polygon([(v[pos + 2 * i], v[pos + 2 * i + 1]) for i in range(4)]))
        pos += 8
    m = v[pos]
    pos += 1
    inside = []
    for i in range(m):
        p = Point(v[pos + 2 * i], v[pos + 2 * i + 1])
        inside.append('1' if any(poly.covers(p) for poly in polygons) else '0')
    print(repr(sum(poly.area for poly in polygons) / (w * h)), ''.join(inside))
)";
    paravon_test::CommandResult const oracle =
        paravon_test::runTool("/usr/bin/python3 '" + scriptPath + "' '" + inputPath + "'");
    ASSERT_TRUE(oracle.ok);
    std::istringstream lines(oracle.output);
    int boundaryProbes = 0;
    for (size_t s = 0; s < scenes.size(); ++s) {
        SCOPED_TRACE(s);
        double expectedArea = 0.0;
        std::string expectedInside;
        // Reading by white space works because a scene has at least one document and 40 random
        // probes, so the second field cannot be empty.
        ASSERT_TRUE(lines >> expectedArea >> expectedInside);
        std::vector<TResultContainer> records;
        // A reference, because a record keeps the address; with a copy it would point at a loop
        // variable that is gone.
        for (TBoundsResult& result : scenes[s].results) {
            records.push_back(resultRecord(85, &result));
        }
        RclHolder holder(listOf(records), true);
        // Overlapping documents are counted twice on both sides, since both add up the single
        // areas. The tolerance is relative because the library returns a float.
        EXPECT_NEAR(rclhelp::bounds::getBoundsDetectedArea(scenes[s].image, holder), expectedArea,
                    expectedArea * 1e-6);
        // Must hold before the loop below uses the probe number as an index into the text.
        ASSERT_EQ(expectedInside.size(), scenes[s].probes.size());
        for (size_t p = 0; p < scenes[s].probes.size(); ++p) {
            cv::Point probe = scenes[s].probes[p];
            SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
            EXPECT_EQ(rclhelp::bounds::isPointInsideDoc(holder, probe), expectedInside[p] == '1');
            // Counts each probe that the script reports as covered, whether a corner, a midpoint
            // or a random point. The limit after the loop guards against a run in which nearly
            // everything is outside and agreement would mean little.
            boundaryProbes += expectedInside[p] == '1' ? 1 : 0;
        }
    }
    // The random probes are not all outside.
    EXPECT_GT(boundaryProbes, 1000);
}

// A page record that carries image-file bytes has no sides to read: no whole-image position comes
// of it, and a raw image behind it on the same page is taken instead.
TEST(Bounds, WholeImagePositionsPassOverImageFiles) {
    // Read as a raw image structure, these bytes would give meaningless pointers, so the record
    // has to be recognised before its payload is used.
    std::vector<unsigned char> file(64, 0xAB);
    TResultContainer fileRecord = resultRecord(1, file.data(), 0);
    // The length of 64 goes with the file bytes, while the raw image record further down is left
    // as resultRecord made it.
    fileRecord.buf_length = static_cast<uint32_t>(file.size());
    RawImagePtr page1 = common::container::createRic(320, 200, 3);
    TResultContainer fileOnPage1 = resultRecord(1, file.data(), 1);
    fileOnPage1.buf_length = static_cast<uint32_t>(file.size());
    // Page 0 has nothing but the file, so no position may come of it. On page 1 the file comes
    // first, so the search must go on to the raw image behind it.
    std::vector<TResultContainer> records{fileRecord, fileOnPage1, resultRecord(1, page1.get(), 1)};
    RclHolder source(listOf(records), true);
    RclHolder target;
    rclhelp::bounds::addFullImageAsBoundsResult(source, target);
    std::vector<TResultContainer*> const added = target.getRcList();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front()->page_idx, 1);
    auto const* result = static_cast<TBoundsResult const*>(added.front()->buffer);
    // The sides are those of the raw image, which confirms that the second record of the page was
    // the one used.
    EXPECT_EQ(result->Width, 320);
    EXPECT_EQ(result->Height, 200);
}

}  // namespace
