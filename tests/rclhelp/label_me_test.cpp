// LabelMe annotation objects: document outlines per page (keys, flipped corners, the stop at an
// image without width), MRZ line shapes (replaced on a second run, lines without symbols left out),
// image keys, and shapes read back with their point counts checked.
#include "rclhelp/labelme/label_me.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/container/bitmap_info.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "common/container/result_container.h"
#include "support/result_records.h"

namespace lm = rclhelp::labelMe;
using paravon_test::listOf;
using paravon_test::resultRecord;

namespace {

// A page image with a header only (no pixels are read).
struct Image {
    // The vertical resolution is set one higher than the horizontal one, so a test that expects
    // the exact number also proves which of the two fields was read: 11811 must come from
    // biXPelsPerMeter, because biYPelsPerMeter holds 11812.
    Image(int width, int height, int resolution = 0) {
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biXPelsPerMeter = resolution;
        info.bmiHeader.biYPelsPerMeter = resolution + 1;
        raw.bmi = &info;
    }
    // raw.bmi points at the info member of the same object, so a copied Image would still refer to
    // the header of its source.
    Image(Image const&) = delete;
    Image& operator=(Image const&) = delete;
    tagBITMAPINFO info{};
    TRawImageContainer raw{};
};

// The arguments go left top, left bottom, right top, right bottom. That is neither a walk round
// the outline nor the order in which the shape's points are expected, so keep it in mind when
// tracing the numbers.
TBoundsResult corners(tagPOINT lt, tagPOINT lb, tagPOINT rt, tagPOINT rb) {
    TBoundsResult b{};
    b.LeftTop = lt;
    b.LeftBottom = lb;
    b.RightTop = rt;
    b.RightBottom = rb;
    return b;
}

// Builds the nested form that a shape's points take, one two-element array per point, with integer
// coordinates so that they compare equal to integer output.
Json::Value points(std::vector<std::pair<int, int>> const& list) {
    Json::Value out(Json::arrayValue);
    for (auto const& [x, y] : list) {
        Json::Value p(Json::arrayValue);
        p.append(x);
        p.append(y);
        out.append(p);
    }
    return out;
}

TEST(LabelMe, DocumentPositionsPerPage) {
    Image page0(200, 100);
    Image page2(300, 150);
    // Page 1 is left out on purpose: the second image belongs to page 2, and its key below has to
    // carry that page number rather than its place in the list.
    std::vector<TResultContainer> images{resultRecord(1, &page0.raw, 0), resultRecord(1, &page2.raw, 2)};
    TBoundsResult first = corners({10, 90}, {10, 10}, {110, 90}, {110, 10});
    TBoundsResult second = corners({0, 0}, {0, 0}, {5, 5}, {5, 5});
    TBoundsResult onPage2 = corners({1, 2}, {3, 4}, {5, 6}, {7, 8});
    // The positions are picked by list index equal to the page.
    std::vector<TResultContainer> positions{resultRecord(85, &first, 0, 0), resultRecord(85, &second, 0, 0),
                                            resultRecord(85, &onPage2, 2, 2),
                                            resultRecord(85, &onPage2, 0, 5)};
    common::container::RclHolder imageHolder(listOf(images), true);
    common::container::RclHolder positionHolder(listOf(positions), true);

    Json::Value annotations(Json::objectValue);
    // A shape that is already there has to survive, since the outlines are appended behind it.
    annotations["front.json"]["shapes"].append(Json::Value("kept"));
    lm::generateDocPosition(imageHolder, positionHolder, "front.json", annotations);

    // Page 0 keeps the plain file name, while a later page gets its number as a folder in front.
    // The record with list index 5 matches neither page, so it adds no key and no shape.
    ASSERT_EQ(annotations.getMemberNames(), (std::vector<std::string>{"front.json", "page2/front.json"}));
    Json::Value const& front = annotations["front.json"];
    EXPECT_EQ(front["ver"], 1);
    EXPECT_EQ(front["imagePath"], "WHITE.JPG");
    EXPECT_EQ(front["imageWidth"], 200);
    EXPECT_EQ(front["imageHeight"], 100);
    EXPECT_TRUE(front.isMember("imageData"));
    EXPECT_TRUE(front["imageData"].isNull());
    // The page image was built with resolution 0, and the key is expected to be absent rather than
    // present with a zero.
    EXPECT_FALSE(front.isMember("resolution"));
    ASSERT_EQ(front["shapes"].size(), 3u);
    EXPECT_EQ(front["shapes"][0], "kept");
    EXPECT_EQ(front["shapes"][1]["shape_type"], "polygon");
    EXPECT_EQ(front["shapes"][1]["label"], "Document");
    // Each y becomes the image height minus y, and the points run left bottom, right bottom, right
    // top, left top. With height 100 the left bottom corner (10, 10) becomes (10, 90), and the
    // left top corner (10, 90) becomes (10, 10) and closes the list.
    EXPECT_EQ(front["shapes"][1]["points"], points({{10, 90}, {110, 90}, {110, 10}, {10, 10}}));
    EXPECT_EQ(front["shapes"][2]["points"], points({{0, 100}, {5, 95}, {5, 95}, {0, 100}}));
    Json::Value const& back = annotations["page2/front.json"];
    EXPECT_EQ(back["imageHeight"], 150);
    ASSERT_EQ(back["shapes"].size(), 1u);
    // The flip uses this page's own height of 150, not that of page 0: left bottom (3, 4) gives
    // (3, 146) and right bottom (7, 8) gives (7, 142).
    EXPECT_EQ(back["shapes"][0]["points"], points({{3, 146}, {7, 142}, {5, 144}, {1, 148}}));
}

TEST(LabelMe, PageWithoutWidthStopsTheExport) {
    Image page0(200, 100);
    // Only the width is zero here. The height of 100 does not make the page usable.
    Image empty(0, 100);
    Image page3(50, 50);
    std::vector<TResultContainer> images{resultRecord(1, &page0.raw, 0), resultRecord(1, &empty.raw, 1),
                                         resultRecord(1, &page3.raw, 3)};
    TBoundsResult b = corners({1, 1}, {1, 1}, {1, 1}, {1, 1});
    std::vector<TResultContainer> positions{resultRecord(85, &b, 0, 0), resultRecord(85, &b, 1, 1),
                                            resultRecord(85, &b, 3, 3)};
    Json::Value annotations(Json::objectValue);
    lm::generateDocPosition(common::container::RclHolder(listOf(images), true),
                            common::container::RclHolder(listOf(positions), true), "a", annotations);
    // Page 3 has both an image and a matching position, yet it gets no entry: the page without
    // width ends the loop instead of being skipped. Page 0 was written before that and stays.
    EXPECT_EQ(annotations.getMemberNames(), std::vector<std::string>{"a"});

    // No page images at all: nothing.
    std::vector<TResultContainer> noImages{resultRecord(85, &b, 0, 0)};
    // Positions alone are not enough, because size and flip both come from the page image; the
    // annotation object stays empty.
    Json::Value none(Json::objectValue);
    lm::generateDocPosition(common::container::RclHolder(listOf(noImages), true),
                            common::container::RclHolder(listOf(positions), true), "a", none);
    EXPECT_TRUE(none.empty());
}

// An MRZ text result with the lines field (type 51) whose lines run over the given symbols.
struct MrzText {
    // Builds the payload in two passes. All symbol lines are stored first, and only then are
    // pointers to their data taken, so no pointer is held while the containers are still growing.
    explicit MrzText(std::vector<std::vector<tagRECT>> const& lines, int fieldType = 51) {
        for (auto const& symbols : lines) {
            std::vector<TSymbolResult> line;
            for (tagRECT const& r : symbols) {
                TSymbolResult s{};
                s.SymbolRect = r;
                line.push_back(s);
            }
            symbolLines.push_back(line);
        }
        for (auto& line : symbolLines) {
            // An empty line is kept as an entry with count 0 and a null symbol pointer, so the
            // code under test has to look at the count before it reads a first or last symbol.
            strings.push_back({static_cast<uint32_t>(line.size()), 0, line.empty() ? nullptr : line.data()});
        }
        field.FieldType = fieldType;
        field.StringsCount = static_cast<int32_t>(strings.size());
        // Taken after the last push_back, because growth of the vector would move the entries and
        // leave this pointer dangling.
        field.StringsResult = strings.data();
        info.nFields = 1;
        info.pArrayFields = &field;
    }
    // The field and info members point into this object's own vectors, so a copy would refer to
    // the storage of its source.
    MrzText(MrzText const&) = delete;
    MrzText& operator=(MrzText const&) = delete;
    std::vector<std::vector<TSymbolResult>> symbolLines;
    std::vector<TStringResultSDK> strings;
    TDocVisualExtendedField field{};
    TDocVisualExtendedInfo info{};
};

TEST(LabelMe, MrzLines) {
    Image image(400, 300, 11811);
    // Three lines: one of three symbols whose last one sits a pixel lower, one without symbols,
    // and one with a single symbol that is first and last at once.
    MrzText text({{{10, 20, 18, 40}, {20, 20, 28, 40}, {30, 21, 38, 41}}, {}, {{12, 50, 20, 70}}});
    // This image comes first in the list but lies on page 0, while the MRZ text is on page 1. The
    // size of 400 by 300 expected below shows that the image is looked up by the page of the text.
    Image other(10, 10);
    MrzText ignored({{{1, 1, 2, 2}}});
    std::vector<TResultContainer> records{resultRecord(1, &other.raw, 0), resultRecord(1, &image.raw, 1),
                                          resultRecord(3, &text.info, 1), resultRecord(3, &ignored.info, 2)};
    common::container::RclHolder holder(listOf(records), true);

    Json::Value annotation(Json::objectValue);
    Json::Value keep(Json::objectValue);
    keep["label"] = "Document";
    annotation["shapes"].append(keep);
    // The second run must give the same result as the first. If the old mrzString shapes were not
    // removed before the new ones are added, the list would hold five shapes instead of three.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        lm::generateMrzLines(holder, annotation);
        EXPECT_EQ(annotation["imageWidth"], 400);
        EXPECT_EQ(annotation["imageHeight"], 300);
        EXPECT_EQ(annotation["resolution"], 11811);
        EXPECT_EQ(annotation["ver"], 1);
        Json::Value const& shapes = annotation["shapes"];
        ASSERT_EQ(shapes.size(), 3u);  // the kept shape and two lines; the empty line gives none
        EXPECT_EQ(shapes[0]["label"], "Document");
        EXPECT_EQ(shapes[1]["label"], "mrzString");
        // The outline takes the left edge from the first symbol and the right edge from the last:
        // (10, 20) and (10, 40) on the left, (38, 41) and (38, 21) on the right. The one-pixel
        // slope is kept, which a common bounding box would lose.
        EXPECT_EQ(shapes[1]["points"], points({{10, 20}, {10, 40}, {38, 41}, {38, 21}}));
        EXPECT_EQ(shapes[2]["points"], points({{12, 50}, {12, 70}, {20, 70}, {20, 50}}));
    }

    // The first page with an MRZ text has no lines field: nothing, later pages are not tried.
    MrzText wrongField({{{1, 1, 2, 2}}}, 51 | (1033 << 16));
    std::vector<TResultContainer> noField{resultRecord(3, &wrongField.info, 0),
                                          resultRecord(3, &text.info, 1)};
    Json::Value untouched(Json::objectValue);
    lm::generateMrzLines(common::container::RclHolder(listOf(noField), true), untouched);
    // The text on page 1 would give two lines, so an empty object shows that the search ends at
    // the first page with a text result.
    EXPECT_TRUE(untouched.empty());
}

TEST(LabelMe, ImageInfo) {
    Image zero(0, 0, 5);
    // A height of 7 with no width is still not a usable image, so neither record of the first list
    // gives any keys.
    Image last(0, 7, 6);
    Image good(640, 480, 7874);
    Json::Value annotation(Json::objectValue);
    std::vector<TResultContainer> none{resultRecord(1, &zero.raw, 0), resultRecord(1, &last.raw, 0)};
    lm::generateImageInfo(common::container::RclHolder(listOf(none), true), annotation);
    EXPECT_TRUE(annotation.empty());
    lm::generateImageInfo(common::container::RclHolder(), annotation);
    EXPECT_TRUE(annotation.empty());

    // Here an image without width is passed over and the next one is used, unlike in the document
    // export, where it ends the work.
    std::vector<TResultContainer> records{resultRecord(1, &zero.raw, 0), resultRecord(1, &good.raw, 1)};
    lm::generateImageInfo(common::container::RclHolder(listOf(records), true), annotation);
    EXPECT_EQ(annotation["imageWidth"], 640);
    EXPECT_EQ(annotation["imageHeight"], 480);
    EXPECT_EQ(annotation["resolution"], 7874);
    EXPECT_EQ(annotation["imagePath"], "WHITE.JPG");
    EXPECT_TRUE(annotation["imageData"].isNull());
    // Only image keys are written; the shapes list is not created as a side effect.
    EXPECT_FALSE(annotation.isMember("shapes"));
}

Json::Value shape(char const* label, Json::Value const& pts) {
    Json::Value s(Json::objectValue);
    s["label"] = label;
    s["points"] = pts;
    return s;
}

TEST(LabelMe, ShapesReadBack) {
    Json::Value four(Json::arrayValue);
    // Fractions are cut towards zero: 1.9 becomes 1 and -2.7 becomes -2. Rounding would give 2 and
    // -3, and rounding down would give -3 for the second.
    for (auto const& [x, y] :
         std::vector<std::pair<double, double>>{{1.9, -2.7}, {10, 0}, {10, 10}, {0, 10}}) {
        Json::Value p(Json::arrayValue);
        p.append(x);
        p.append(y);
        four.append(p);
    }
    Json::Value annotation(Json::objectValue);
    annotation["shapes"].append(shape("Document", four));
    annotation["shapes"].append(shape("mrzString", points({{1, 1}, {2, 2}})));

    std::vector<std::vector<cv::Point>> out;
    // The point count is checked only on shapes whose label matches. The mrzString shape has two
    // points, yet asking for four does not fail the call.
    EXPECT_EQ(lm::getShapes(annotation, out, "Document", 4), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (std::vector<cv::Point>{{1, -2}, {10, 0}, {10, 10}, {0, 10}}));

    // out is added to, and an empty label takes every shape.
    EXPECT_EQ(lm::getShapes(annotation, out, "", 0), 0);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2], (std::vector<cv::Point>{{1, 1}, {2, 2}}));

    // A shape with five points where four are expected empties everything.
    annotation["shapes"].append(shape("Document", points({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})));
    // The two valid entries read just now do not survive either: a failure clears the whole
    // output, including what earlier calls had put there.
    EXPECT_EQ(lm::getShapes(annotation, out, "Document", 4), 1);
    EXPECT_TRUE(out.empty());

    Json::Value noShapes(Json::objectValue);
    // The object is not const, and indexing a non-const Json::Value with an unknown key would
    // insert it, so the function has to test for the key first.
    EXPECT_EQ(lm::getShapes(noShapes, out, "", 0), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(noShapes.isMember("shapes"));  // reading adds nothing

    // Inner lists of other than two numbers are dropped.
    Json::Value odd(Json::objectValue);
    Json::Value pts(Json::arrayValue);
    pts.append(points({{1, 2}})[0]);
    Json::Value three(Json::arrayValue);
    three.append(1);
    three.append(2);
    three.append(3);
    pts.append(three);
    odd["shapes"].append(shape("x", pts));
    // The expected count of 2 is compared with the raw list, which has two inner arrays. The one
    // with three numbers is dropped afterwards, so the call succeeds with a single point.
    EXPECT_EQ(lm::getShapes(odd, out, "x", 2), 0);
    EXPECT_EQ(out[0], (std::vector<cv::Point>{{1, 2}}));
}

TEST(LabelMe, DocumentsPositionAndBoxes) {
    Json::Value annotation(Json::objectValue);
    annotation["shapes"].append(shape("Document", points({{0, 0}, {4, 0}, {4, 3}, {0, 3}})));
    annotation["shapes"].append(shape("mrzString", points({{1, 1}})));
    annotation["shapes"].append(shape("Document", points({{5, 6}, {9, 6}, {9, 8}, {5, 8}})));
    // The output starts with an unrelated polygon. Two entries afterwards, one for each Document
    // shape, show that it is replaced and not added to.
    std::vector<std::vector<cv::Point2f>> out{{{1.f, 1.f}}};
    lm::getDocumentsPosition(annotation, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], (std::vector<cv::Point2f>{{5, 6}, {9, 6}, {9, 8}, {5, 8}}));

    // One Document shape with a single point spoils the whole result, although the two before it
    // are sound.
    annotation["shapes"].append(shape("Document", points({{0, 0}})));
    lm::getDocumentsPosition(annotation, out);
    EXPECT_TRUE(out.empty());

    std::vector<std::pair<std::vector<cv::Point>, float>> polygons{{{{2, 3}, {10, 1}, {6, 9}}, 0.5f},
                                                                   {{{-4, -4}}, 0.25f}};
    // Filled beforehand to show that convert discards the old content: two polygons leave two
    // boxes, not three.
    std::vector<std::pair<cv::Rect2f, float>> boxes{{{1, 1, 1, 1}, 1.f}};
    lm::convert(polygons, boxes);
    ASSERT_EQ(boxes.size(), 2u);
    // cv::boundingRect counts both end pixels.
    EXPECT_EQ(boxes[0].first, cv::Rect2f(2, 1, 9, 9));
    EXPECT_EQ(boxes[0].second, 0.5f);
    EXPECT_EQ(boxes[1].first, cv::Rect2f(-4, -4, 1, 1));
}

}  // namespace
