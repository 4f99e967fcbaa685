// A document's size and resolution from its position: resolutions of positions and page images
// from the physical size (described, or the format's), the size cap, sizes brought into a
// resolution range or a pixel range, and the second resolution from the page image.
#include "rclhelp/document/document_size.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/container/bitmap_info.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_position.h"
#include "common/document/doc_format.h"
#include "support/description_module.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::container::RawImagePtr;
using common::container::RclHolder;
using paravon_test::resultRecord;

// An upright document position of the given pixel size; Width and Height hold markers so that a
// change shows.
TBoundsResult position(int width, int height, int format = dfUnknown, bool perspective = true) {
    // Corners are plain offsets from the origin, so the side lengths are exactly width and height,
    // without an extra pixel. The resolutions expected below follow from this: 1000 pixels, not
    // 1001.
    TBoundsResult result{};
    result.docFormat = format;
    result.LeftTop = {0, 0};
    result.RightTop = {width, 0};
    result.RightBottom = {width, height};
    result.LeftBottom = {0, height};
    result.Width = -7;
    result.Height = -7;
    // With 0 here the functions that recompute sizes leave Width and Height alone, while
    // updateBoundsResultDpi still sets the resolutions.
    result.PerspectiveTr = perspective ? 1 : 0;
    return result;
}

std::vector<int> sizeOf(TBoundsResult const& result) {
    return {result.Width, result.Height};
}

// Records of a result, each payload kept here.
struct Result {
    // At most 16 positions and 16 candidates may be added. Beyond the reserved capacity a vector
    // may reallocate, which would break both the records and the references handed out by add().
    Result() {
        bounds.reserve(16);  // records point at the kept payloads
        candidates.reserve(16);
    }
    // The records of a copy would still point at the payloads of the original.
    Result(Result const&) = delete;

    // The returned reference is to the very payload the record points at. Tests use it to set
    // further fields before the call under test and to read the outcome afterwards.
    TBoundsResult& add(TBoundsResult const& result, int page = 0) {
        bounds.push_back(result);
        records.push_back(resultRecord(85, &bounds.back(), page));
        return bounds.back();
    }
    void candidate(int id, int page = 0) {
        candidates.push_back(TOneCandidate{});
        candidates.back().ID = id;
        records.push_back(resultRecord(9, &candidates.back(), page));
    }
    // Unlike the other payloads, an image is held through a pointer, so growth of the images
    // vector moves the pointer but not the image. The same resolution, in pixels per metre, is
    // written to both axes.
    TRawImageContainer& image(int width, int height, int resolution, int page = 0) {
        images.push_back(common::container::createRic(width, height, 1));
        images.back()->bmi->bmiHeader.biXPelsPerMeter = resolution;
        images.back()->bmi->bmiHeader.biYPelsPerMeter = resolution;
        TResultContainer record = resultRecord(1, images.back().get(), page);
        record.buf_length = 8;
        records.push_back(record);
        return *images.back();
    }
    // The holder is refilled from the current records on each call, and clearing it first keeps
    // earlier ones from appearing twice. Call this after the last record has been added, since
    // later additions to records are not picked up by a holder already filled.
    RclHolder& holder() {
        held.clear();
        held.addNoCopy(records);
        return held;
    }

    std::vector<TBoundsResult> bounds;
    std::vector<TOneCandidate> candidates;
    std::vector<RawImagePtr> images;
    std::vector<TResultContainer> records;
    // Declared last and so destroyed first, before the records and payloads it was filled from.
    RclHolder held;
};

int resolutionOf(TRawImageContainer const& image) {
    return image.bmi->bmiHeader.biXPelsPerMeter;
}

// Document 400 is described as {"w": 85.6, "h": 54} (read as 85 x 54 mm); 401 has no size; 402 only a
// width.
class DocumentSize : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its descriptions.
        ASSERT_TRUE(served_.added());
        served_.module().serve(400, R"({"document": {"docSizeMM": {"w": 85.6, "h": 54}}})");
        served_.module().serve(401, R"({"document": {"dFormat": 0}})");
        served_.module().serve(402, R"({"document": {"docSizeMM": {"w": 85}}})");
    }

    // GoogleTest builds a new fixture for every test, so descriptions served in one test do not
    // carry over to the next.
    paravon_test::ServedDescriptions served_{""};
};

TEST_F(DocumentSize, SizeCap) {
    struct Case {
        char const* name;
        int maxWidth;
        int maxHeight;
        bool perspective;
        // True as soon as there is a positive limit and a position, even if the size stays as it
        // was.
        bool expectedResult;
        std::vector<int> expected;
    };
    // The document is 2000 x 1000. A limit gives the factor limit / side and the smaller factor is
    // applied to both sides: 1500 and 250 give 0.75 and 0.25, hence 500 x 250. Where no reduction
    // is needed nothing is written, so the -7 markers stay.
    Case const cases[] = {
        {"no limits", 0, 0, true, false, {-7, -7}},
        {"width limit", 1000, 0, true, true, {1000, 500}},
        {"height limit", 0, 250, true, true, {500, 250}},
        {"the tighter limit", 1500, 250, true, true, {500, 250}},
        {"inside the limits: not enlarged", 3000, 3000, true, true, {-7, -7}},
        {"exactly the limit", 2000, 1000, true, true, {-7, -7}},
        {"without perspective correction", 1000, 0, false, true, {-7, -7}},
        // A negative limit is no limit: scaling by it would make the sizes negative.
        {"negative width limit", -5, 500, true, true, {1000, 500}},
        {"both negative", -5, -5, true, false, {-7, -7}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Result result;
        TBoundsResult& bounds = result.add(position(2000, 1000, dfUnknown, c.perspective));
        EXPECT_EQ(rclhelp::bounds::updateBoundsResultBySizeMax(result.holder(), c.maxWidth, c.maxHeight),
                  c.expectedResult);
        EXPECT_EQ(sizeOf(bounds), c.expected);
    }
    // A candidate without any position: there is nothing to cap, so the result is false in spite
    // of valid limits.
    Result empty;
    empty.candidate(400);
    EXPECT_FALSE(rclhelp::bounds::updateBoundsResultBySizeMax(empty.holder(), 1000, 1000));
}

TEST_F(DocumentSize, SizeFromAResolutionRange) {
    struct Case {
        char const* name;
        int width;
        int height;
        int format;       // of the position
        int candidateId;  // 0: none
        // Both bounds are in pixels per metre, like the Dpi field they are compared with, and -1
        // leaves that end open.
        int dpiMin;
        int dpiMax;
        bool perspective;
        // True when the size came from a physical size. The fallback to the pixel range gives
        // false even when it changes the size, so the result does not tell whether something was
        // written.
        bool expectedResult;
        std::vector<int> expectedSize;
        int expectedDpi;
    };
    // The resolution is the longer side in pixels over the longer side in metres, cut to an
    // integer: 1000 / 0.0856 gives 11682. It is brought into the range and the sizes are
    // recomputed from it: 85.6 x 15 = 1284 and 54 x 15 = 810. Without a range the same steps give
    // 85.6 x 11.682 = 999.98, cut to 999. With the described 85 mm the width is 85 x 15 = 1275.
    Case const cases[] = {
        // ID-1, 85.6 x 54 mm, 1000 pixels wide: 11682 pixels per metre.
        {"raised to the lowest resolution", 1000, 631, dfID1, 0, 15000, -1, true, true, {1284, 810}, 15000},
        {"lowered to the highest resolution", 1000, 631, dfID1, 0, -1, 10000, true, true, {856, 540}, 10000},
        {"no range: recomputed, losing a pixel", 1000, 631, dfID1, 0, -1, -1, true, true, {999, 630}, 11682},
        {"inside the range", 1000, 631, dfID1, 0, 10000, 15000, true, true, {999, 630}, 11682},
        // The described size (85 x 54) comes before the format.
        {"described size", 1000, 635, dfID1, 400, 15000, -1, true, true, {1275, 810}, 15000},
        {"described width only: the format's size",
         1000,
         631,
         dfID1,
         402,
         15000,
         -1,
         true,
         true,
         {1284, 810},
         15000},
        {"no size described: the format's", 1000, 631, dfID1, 401, 15000, -1, true, true, {1284, 810}, 15000},
        // Unknown physical size: the larger side into [500, 2000].
        {"too large shrinks by 1.5", 3000, 1500, dfUnknown, 0, 15000, -1, true, false, {2000, 1000}, 0},
        {"too small grows", 250, 100, dfUnknown, 0, 15000, -1, true, false, {500, 200}, 0},
        {"inside the pixel range", 1000, 500, dfUnknown, 0, 15000, -1, true, false, {-7, -7}, 0},
        {"a custom format has no size", 3000, 1500, dfCustom, 0, 15000, -1, true, false, {2000, 1000}, 0},
        {"without perspective correction", 1000, 631, dfID1, 0, 15000, -1, false, false, {-7, -7}, 123},
        {"without perspective correction, unknown size",
         3000,
         1500,
         dfUnknown,
         0,
         15000,
         -1,
         false,
         false,
         {-7, -7},
         123},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Result result;
        if (c.candidateId != 0) {
            result.candidate(c.candidateId);
        }
        TBoundsResult& bounds = result.add(position(c.width, c.height, c.format, c.perspective));
        // A marker that separates "not touched" from "set to 0". With an unknown physical size a
        // corrected position ends with 0, even if its size was left alone; without perspective
        // correction 123 stays.
        bounds.Dpi = 123;
        // The last two arguments are the pixel range for the longer side. They matter when no
        // physical size is known: 3000 is divided by 1.5 to reach 2000, and 250 is doubled to
        // reach 500.
        EXPECT_EQ(rclhelp::bounds::updateBoundsResultByDpi(result.holder(), c.dpiMin, c.dpiMax, 500, 2000),
                  c.expectedResult);
        EXPECT_EQ(sizeOf(bounds), c.expectedSize);
        EXPECT_EQ(bounds.Dpi, c.expectedDpi);
    }
    // No records at all, so there is no position to change and the result is false.
    Result empty;
    EXPECT_FALSE(rclhelp::bounds::updateBoundsResultByDpi(empty.holder(), 15000, -1, 500, 2000));
}

TEST_F(DocumentSize, ResolutionRangeChangesEveryCorrectedPosition) {
    Result result;
    // The uncorrected position comes first, so the test also shows that the loop goes on past it
    // rather than ending there.
    TBoundsResult& skipped = result.add(position(1000, 631, dfID1, false));
    TBoundsResult& first = result.add(position(1000, 631, dfID1));
    // 2000 pixels over 85.6 mm are 23364 pixels per metre.
    TBoundsResult& second = result.add(position(2000, 1262, dfID1));
    EXPECT_TRUE(rclhelp::bounds::updateBoundsResultByDpi(result.holder(), 15000, -1, 500, 2000));
    EXPECT_EQ(sizeOf(skipped), (std::vector<int>{-7, -7}));
    EXPECT_EQ(sizeOf(first), (std::vector<int>{1284, 810}));
    EXPECT_EQ(second.Dpi, 23364);  // already above the lowest resolution
}

TEST_F(DocumentSize, ResolutionOfPositions) {
    struct Case {
        char const* name;
        int format;
        int candidateId;
        int dpi;
        int expectedDpi;
        int expectedPpm;
    };
    // Dpi is filled when it is 0, while PpmOriginal is written in either case: with 5000 already
    // set, Dpi stays 5000 and PpmOriginal still becomes 11682. The described 85 mm give 1000 /
    // 0.085 = 11764. Without a physical size neither field is written, so PpmOriginal keeps its
    // -9.
    Case const cases[] = {
        {"ID-1 at 1000 pixels", dfID1, 0, 0, 11682, 11682},
        {"a resolution already set stays", dfID1, 0, 5000, 5000, 11682},
        {"described size", dfUnknown, 400, 0, 11764, 11764},
        {"no physical size: nothing", dfUnknown, 401, 0, 0, -9},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Result result;
        if (c.candidateId != 0) {
            result.candidate(c.candidateId);
        }
        TBoundsResult& bounds = result.add(position(1000, 631, c.format));
        bounds.Dpi = c.dpi;
        bounds.PpmOriginal = -9;
        common::bounds::updateBoundsResultDpi(result.holder());
        EXPECT_EQ(bounds.Dpi, c.expectedDpi);
        EXPECT_EQ(bounds.PpmOriginal, c.expectedPpm);
        // This function sets resolutions and must not touch the size, unlike
        // updateBoundsResultByDpi.
        EXPECT_EQ(sizeOf(bounds), (std::vector<int>{-7, -7}));
    }
    // Every position, perspective-corrected or not.
    Result result;
    TBoundsResult& first = result.add(position(1000, 631, dfID1, false));
    TBoundsResult& second = result.add(position(2000, 1262, dfID1));
    // One call has to reach both positions; twice the pixels over the same card give twice the
    // resolution, before the cut to an integer.
    common::bounds::updateBoundsResultDpi(result.holder());
    EXPECT_EQ(first.PpmOriginal, 11682);
    EXPECT_EQ(second.PpmOriginal, 23364);
}

TEST_F(DocumentSize, ResolutionOfPageImagesByDocumentId) {
    Result result;
    // Candidates and images are matched by page index, so each page here has one of both.
    result.candidate(400, 0);
    TRawImageContainer& set = result.image(1000, 635, 0, 0);
    result.candidate(400, 1);
    // A resolution already in the image wins over the one from the described size, which would be
    // 11764.
    TRawImageContainer& kept = result.image(1000, 635, 7000, 1);
    result.candidate(0, 2);
    TRawImageContainer& noId = result.image(1000, 635, 0, 2);
    common::bounds::updateImageDpiByDocId(result.holder());
    EXPECT_EQ(resolutionOf(set), 11764);  // 1000 pixels over 85 mm
    EXPECT_EQ(resolutionOf(kept), 7000);
    EXPECT_EQ(resolutionOf(noId), 0);

    // An id without a described size stops the pages after it too (no format fallback here).
    Result stopped;
    // Page 1 has a described size and would get 11764 on its own. That it stays 0 shows the stop
    // at page 0.
    stopped.candidate(401, 0);
    TRawImageContainer& first = stopped.image(1000, 635, 0, 0);
    stopped.candidate(400, 1);
    TRawImageContainer& second = stopped.image(1000, 635, 0, 1);
    common::bounds::updateImageDpiByDocId(stopped.holder());
    EXPECT_EQ(resolutionOf(first), 0);
    EXPECT_EQ(resolutionOf(second), 0);
}

TEST_F(DocumentSize, SecondResolutionFromThePageImage) {
    Result result;
    // Page 0: 1000 document pixels in a 2000-pixel image at 20000: 10000.
    result.candidate(400, 0);
    // The expected value is document width / image width * image resolution: 1000 / 2000 * 20000 =
    // 10000. The physical size takes no part in it.
    result.image(2000, 1500, 20000, 0);
    TBoundsResult& scaled = result.add(position(1000, 631), 0);
    // Page 1: candidate id 0.
    result.candidate(0, 1);
    // Same image and position as on page 0, so the candidate id 0 alone accounts for the untouched
    // marker.
    result.image(2000, 1500, 20000, 1);
    TBoundsResult& noId = result.add(position(1000, 631), 1);
    // Page 2: an image without resolution.
    result.candidate(5, 2);
    result.image(2000, 1500, 0, 2);
    TBoundsResult& noResolution = result.add(position(1000, 631), 2);
    // Page 3: a record without payload is passed over; the last image with a header counts even
    // with a zero height.
    result.candidate(5, 3);
    result.records.push_back(resultRecord(1, nullptr, 3));
    // The height is set to 0 in the header after creation. Such an image is noted but does not end
    // the scan, and with nothing after it its width and resolution are used.
    result.image(500, 1, 3000, 3).bmi->bmiHeader.biHeight = 0;
    TBoundsResult& lastImage = result.add(position(1000, 631), 3);
    // Page 4: a header-less image after it resets what was noted.
    TRawImageContainer headerless{};
    result.candidate(5, 4);
    result.image(2000, 1, 20000, 4).bmi->bmiHeader.biHeight = 0;
    // The container is zeroed, so its bmi is null. If the image before it still counted, the
    // result would be 1000 / 2000 * 20000 = 10000 instead of the untouched marker.
    result.records.push_back(resultRecord(1, &headerless, 4));
    TBoundsResult& reset = result.add(position(1000, 631), 4);
    // Page 5: the first image with both sides ends the scan.
    result.candidate(5, 5);
    result.records.push_back(resultRecord(1, &headerless, 5));
    // Width and height are both set, so the scan ends here. The 500-pixel image after it would
    // have given 1000 / 500 * 3000 = 6000.
    result.image(4000, 10, 8000, 5);
    result.image(500, 10, 3000, 5);
    TBoundsResult& firstFull = result.add(position(1000, 631), 5);
    // The marker goes in after all positions are added and before the single call that handles all
    // six pages. Any -9 left afterwards means the field was not written.
    for (TBoundsResult* bounds : {&scaled, &noId, &noResolution, &lastImage, &reset, &firstFull}) {
        bounds->PpmOriginal = -9;
    }
    rclhelp::bounds::updateDpiInByDocId(result.holder());
    EXPECT_EQ(scaled.PpmOriginal, 10000);
    EXPECT_EQ(noId.PpmOriginal, -9);
    EXPECT_EQ(noResolution.PpmOriginal, -9);
    EXPECT_EQ(lastImage.PpmOriginal, 6000);  // 1000 / 500 * 3000
    EXPECT_EQ(reset.PpmOriginal, -9);
    EXPECT_EQ(firstFull.PpmOriginal, 2000);  // 1000 / 4000 * 8000
}

// The resolution range against numpy's single-precision arithmetic over the format sizes (ID-1
// 85.6 x 54, ID-2 105 x 74, ID-3 125 x 88 mm): single precision decides results such as 1284, where
// double precision of the same sizes gives 1283.
TEST_F(DocumentSize, ResolutionRangeAgainstSinglePrecisionOracle) {
    // Without the interpreter or numpy there is nothing to compare with, so the test is skipped
    // rather than failed.
    if (!paravon_test::havePythonModule("numpy")) {
        GTEST_SKIP() << "/usr/bin/python3 with numpy is not available";
    }
    struct Row {
        int format;
        int width;
        int height;
        int dpiMin;
    };
    std::vector<Row> rows;
    // 3 formats x 6 widths x 3 lower bounds make 54 rows. The height is 63 % of the width, cut to
    // an integer, so the width is the longer side in each row. The lower bound -1 covers the case
    // without a range.
    for (int const format : {dfID1, dfID2, dfID3}) {
        for (int const width : {317, 640, 1000, 1283, 2048, 3333}) {
            for (int const dpiMin : {-1, 15000, 20000}) {
                rows.push_back({format, width, width * 63 / 100, dpiMin});
            }
        }
    }
    paravon_test::TempDir folder;
    std::ostringstream input;
    for (Row const& row : rows) {
        // One line per row. The script answers line by line in the same order, and the loop below
        // relies on that to pair answers with rows.
        input << row.format << ' ' << row.width << ' ' << row.height << ' ' << row.dpiMin << '\n';
    }
    paravon_test::writeFile(folder.file("rows.txt"), input.str());
    // The keys of sizes are the numeric values of dfID1, dfID2 and dfID3 as written to rows.txt;
    // another numbering would make the script fail or use the wrong card. Intermediate values stay
    // in f(), since a step in double precision could change the cut to an integer. Each output
    // line holds width, height and resolution.
    paravon_test::writeFile(folder.file("oracle.py"), std::string(R"(import sys
import numpy as np
f = np.float32
sizes = {0: (f(85.6), f(54)), 1: (f(105), f(74)), 2: (f(125), f(88))}
for line in open(sys.argv[1]):
    fmt, w, h, dpi_min = map(int, line.split())
    dw, dh = sizes[fmt]
    ppm = int(f(max(w, h)) * f(1000) / max(dw, dh))
    target = dpi_min if dpi_min != -1 and ppm < dpi_min else ppm
    print(int(dw * f(target) / f(1000)), int(dh * f(target) / f(1000)), target)
)"));
    paravon_test::CommandResult const oracle =
        paravon_test::runTool("/usr/bin/python3 " + folder.file("oracle.py") + " " + folder.file("rows.txt"));
    // Checked before parsing, so a failed script is reported as such and not as a row of wrong
    // sizes.
    ASSERT_TRUE(oracle.ok);
    std::istringstream expected(oracle.output);
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.format) + " " + std::to_string(row.width) + " " +
                     std::to_string(row.dpiMin));
        int width = 0;
        int height = 0;
        int dpi = 0;
        // Fatal, because after one failed read the stream stays in its failed state and the rows
        // after it could not be read either.
        ASSERT_TRUE(expected >> width >> height >> dpi);
        Result result;
        TBoundsResult& bounds = result.add(position(row.width, row.height, row.format));
        // All three formats have a physical size, so the call returns true and the pixel range 500
        // to 2000 is not applied: a width of 3333 is not brought down to 2000.
        EXPECT_TRUE(rclhelp::bounds::updateBoundsResultByDpi(result.holder(), row.dpiMin, -1, 500, 2000));
        EXPECT_EQ(sizeOf(bounds), (std::vector<int>{width, height}));
        EXPECT_EQ(bounds.Dpi, dpi);
    }
}

}  // namespace
