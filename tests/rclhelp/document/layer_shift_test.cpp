// Layer shifts from the binding result and field rectangles moved by them: which layers and
// probabilities give a shift, the two rectangle forms with their clamping to the page image.
#include "rclhelp/document/layer_shift.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_checks.h"
#include "support/result_records.h"

namespace {

using common::container::RawImagePtr;
using common::container::RclHolder;
using paravon_test::resultRecord;

// Both overloads flatten a rectangle into a vector, so one EXPECT_EQ compares the four numbers and
// prints them on failure. Here the last two are the right and bottom edges.
std::vector<int> valuesOf(tagRECT const& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// The last two numbers are width and height here, not edges, so expected values cannot be carried
// over from the tagRECT test: left 15 and right 115 there would be x 15 and width 100 here.
std::vector<int> valuesOf(cv::Rect const& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// A binding result of two layers: layer 0 shifted by (5, 7) with probability 0.5, layer 1 without a
// position; optionally a page image of the given size.
struct Binding {
    // The fixture is a chain of pointers into itself: records to results, results to layers,
    // layers[0] to position. A case breaks one link of it to see how the lookup copes.
    explicit Binding(int pageWidth = 0, int pageHeight = 0) {
        position.probability = 0.5f;
        layers[0].shiftX = 5;
        layers[0].shiftY = 7;
        layers[0].countPosition = 1;
        layers[0].position = &position;
        layers[1].shiftX = 11;
        layers[1].shiftY = 13;
        results.nLayers = 2;
        results.pArrayResults = layers;
        records.push_back(resultRecord(70, &results));
        // A width of 0 stands for a holder without a page image, which is what the "no page image"
        // cases ask for.
        if (pageWidth > 0) {
            image = common::container::createRic(pageWidth, pageHeight, 1);
            TResultContainer page = resultRecord(1, image.get());
            page.buf_length = 8;
            records.push_back(page);
        }
    }
    // A copy would still point at the layers and position of the object it was copied from.
    Binding(Binding const&) = delete;
    // The holder is filled anew on each call, so edits a case makes to records after construction
    // are seen. It only borrows them, so the Binding must outlive its use.
    RclHolder& holder() {
        held.clear();
        held.addNoCopy(records);
        return held;
    }

    TBindingPosition position{};
    TBindingResult layers[2] = {};
    TBindingResultsList results{};
    RawImagePtr image{nullptr, nullptr};
    std::vector<TResultContainer> records;
    // Declared last and therefore destroyed first, before the records and the image it borrows.
    RclHolder held;
};

TEST(LayerShift, WhichLayersGiveAShift) {
    struct Case {
        char const* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(Binding&);
        int layer;
        float minProbability;
        int expectedResult;
        cv::Point expectedShift;
    };
    // A value that is neither the layer's shift nor zero, so the test can tell an output left
    // alone from one reset to (0, 0). Only the negative layer leaves it alone; the other failures
    // reset it.
    cv::Point const untouched(99, 98);
    Case const cases[] = {
        {"layer 0", [](Binding&) {}, 0, 0.5f, 0, {5, 7}},
        {"probability equal to the minimum passes", [](Binding&) {}, 0, 0.5f, 0, {5, 7}},
        {"minimum above the probability", [](Binding&) {}, 0, 0.51f, -1, {0, 0}},
        {"negative layer leaves the shift", [](Binding&) {}, -1, 0.0f, -1, untouched},
        {"layer equal to the layer count", [](Binding&) {}, 2, 0.0f, -1, {0, 0}},
        {"layer without a position", [](Binding&) {}, 1, 0.0f, -1, {0, 0}},
        {"no binding result", [](Binding& b) { b.records.clear(); }, 0, 0.0f, -1, {0, 0}},
        {"binding result without payload",
         [](Binding& b) { b.records[0].buffer = nullptr; },
         0,
         0.0f,
         -1,
         {0, 0}},
        {"no layer array", [](Binding& b) { b.results.pArrayResults = nullptr; }, 0, 0.0f, -1, {0, 0}},
        {"only the first binding result counts",
         [](Binding& b) { b.records.insert(b.records.begin(), resultRecord(70, nullptr)); },
         0,
         0.0f,
         -1,
         {0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Binding binding;
        c.change(binding);
        cv::Point shift = untouched;
        EXPECT_EQ(rclhelp::bind::getLayerShift(binding.holder(), c.layer, shift, c.minProbability),
                  c.expectedResult);
        EXPECT_EQ(shift, c.expectedShift);
    }
}

TEST(LayerShift, MovesAndClampsAWindowsRectangle) {
    struct Case {
        char const* name;
        int pageWidth;
        int pageHeight;
        bool sameDirection;
        float minProbability;
        int expectedResult;
        std::vector<int> expected;
    };
    // The horizontal shift is added in both directions; only the vertical one changes sign: top 20
    // - 7 = 13 or 20 + 7 = 27. Right and bottom clamp to the last pixel, not to the size: on a 100
    // by 200 page 110 + 5 = 115 becomes 99, and 220 - 7 = 213 becomes 199.
    Case const cases[] = {
        {"against the shift", 100, 200, false, 0.5f, 0, {15, 13, 99, 199}},
        {"with the shift", 100, 200, true, 0.5f, 0, {15, 27, 99, 199}},
        {"inside a large page", 1000, 1000, false, 0.5f, 0, {15, 13, 115, 213}},
        // Without a page image there is nothing to clamp to; clamping to -1 would invert it.
        {"no page image", 0, 0, false, 0.5f, 0, {15, 13, 115, 213}},
        {"no shift leaves it", 100, 200, false, 0.9f, -1, {10, 20, 110, 220}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Binding binding(c.pageWidth, c.pageHeight);
        tagRECT rect{10, 20, 110, 220};
        EXPECT_EQ(rclhelp::bind::applyShift(binding.holder(), rect, 0, c.minProbability, c.sameDirection),
                  c.expectedResult);
        EXPECT_EQ(valuesOf(rect), c.expected);
    }
    // Negative coordinates after the shift clamp to 0.
    Binding binding(100, 200);
    // Left -10 + 5 = -5 and top 2 - 7 = -5 both become 0, while right 50 + 5 = 55 and bottom 60 -
    // 7 = 53 lie inside the page and stay.
    tagRECT rect{-10, 2, 50, 60};
    EXPECT_EQ(rclhelp::bind::applyShift(binding.holder(), rect, 0, 0.0f, false), 0);
    EXPECT_EQ(valuesOf(rect), (std::vector<int>{0, 0, 55, 53}));
}

TEST(LayerShift, MovesAndCropsAnOpenCvRectangle) {
    struct Case {
        char const* name;
        int pageWidth;
        int pageHeight;
        cv::Rect rect;
        float minProbability;
        int expectedResult;
        std::vector<int> expected;
    };
    // This form crops to the page instead of clamping edges. At 990 the shifted x is 995, leaving
    // 1000 - 995 = 5 columns, and y is 983, leaving 17 rows. At y 2 the top becomes -5, so 5 rows
    // are lost and 45 remain. With no overlap, or no page image at all, the result is an empty
    // rectangle, though the call still returns 0.
    Case const cases[] = {
        {"inside the page", 1000, 1000, {10, 20, 50, 50}, 0.5f, 0, {15, 13, 50, 50}},
        {"over the right and bottom edges", 1000, 1000, {990, 990, 50, 50}, 0.5f, 0, {995, 983, 5, 17}},
        {"over the top edge", 1000, 1000, {10, 2, 50, 50}, 0.5f, 0, {15, 0, 50, 45}},
        {"outside the page", 100, 100, {200, 200, 50, 50}, 0.5f, 0, {0, 0, 0, 0}},
        {"no page image", 0, 0, {10, 20, 50, 50}, 0.5f, 0, {0, 0, 0, 0}},
        {"no shift leaves it", 1000, 1000, {10, 20, 50, 50}, 0.51f, -1, {10, 20, 50, 50}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Binding binding(c.pageWidth, c.pageHeight);
        cv::Rect rect = c.rect;
        EXPECT_EQ(rclhelp::bind::applyShift(binding.holder(), rect, 0, c.minProbability), c.expectedResult);
        EXPECT_EQ(valuesOf(rect), c.expected);
    }
}

}  // namespace
