// Light names and groups, the page-image search by light family, and the result-type groups.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/lights.h"

namespace {

using namespace quorvex::light;

// Pins the names of lights, the ordered light families, the image search that uses them, and the
// lists of result-type codes. The order inside a family matters, because the search tries the
// members in that order when the wanted light is absent; the expected images in the search table
// therefore follow from the lists in the group tests. Lights are mostly given as raw numbers, so a
// changed enumerator value shows up and values without an enumerator can be tried.
TEST(LightToString, NamesEveryLightAndNothingElse) {
    struct Case {
        uint32_t light;
        char const* name;
    };
    Case const cases[] = {
        {0, "OFF"},
        {2, "White_Top"},
        {4, "White_Side"},
        {6, "White_Full"},
        {8, "IR_Top"},
        {16, "IR_Side"},
        {24, "IR_Full"},
        {32, "Transmitted"},
        {64, "Transmitted_IR"},
        {128, "UV"},
        {256, "IR_Luminescence"},
        {0xC00, "AXIAL_White_Full"},
        {0x10000, "AntiStokes"},
        {0x80000, "UVC"},
        {0x100000, "UVB"},
        {0x200000, "White_Obl"},
        {0x400000, "White_Special"},
        {0x800000, "White_Front"},
        {0x1000000, "IR_Front"},
        {0x2000000, "White_Gray"},
        {0x4000000, "OVD"},
        {0x4000006, "White_Holo"},
        {0x10000000, "IR_870_Obl"},
        // Combinations and flagged values are compared whole.
        {10, "<unknown>"},
        {0x10000006, "<unknown>"},
        {0x400, "<unknown>"},
        {1, "<unknown>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.light);
        EXPECT_EQ(LightToString(static_cast<eZAVO_Lights>(c.light)), c.name);
    }
}

// Turns the enumerators into plain numbers, so that groups can be compared with number lists and
// printed as such.
std::vector<uint32_t> values(std::vector<eZAVO_Lights> const& lights) {
    return {lights.begin(), lights.end()};
}

TEST(LightGroups, HoldTheirMembersInOrderOfPreference) {
    // The order is part of the check: full light 6 comes first, and side light 4 goes before top
    // light 2.
    std::vector<uint32_t> const white{6, 0x800000, 4, 2, 32, 0x400000};
    std::vector<uint32_t> const ir{24, 0x1000000, 16, 8, 64, 0x10000000};
    EXPECT_EQ(values(whiteGroup()), white);
    EXPECT_EQ(values(irGroup()), ir);

    // The extended infrared group ends with the gray image, which makes it the last choice.
    std::vector<uint32_t> irEx = ir;
    irEx.push_back(0x2000000);
    EXPECT_EQ(values(irExGroup()), irEx);

    std::vector<uint32_t> whiteAndIr = white;
    whiteAndIr.insert(whiteAndIr.end(), ir.begin(), ir.end());
    EXPECT_EQ(values(whiteAndIrGroup()), whiteAndIr);
}

TEST(LightGroups, UniteKeepsDuplicatesAndContainsComparesMembers) {
    // {2, 4} joined with {4, 8} keeps the shared 4 twice, so the result has four entries and not
    // three.
    std::vector<eZAVO_Lights> const united =
        unite({ZAVO_Light_White_Top, ZAVO_Light_White_Side}, {ZAVO_Light_White_Side, ZAVO_Light_IR_Top});
    EXPECT_EQ(values(united), (std::vector<uint32_t>{2, 4, 4, 8}));
    EXPECT_GE(united.capacity(), 4u);
    EXPECT_TRUE(contains(united, ZAVO_Light_IR_Top));
    EXPECT_FALSE(contains(united, ZAVO_Light_White_Full));
}

TEST(LightGroups, LightGroupIsTheFamilyOrTheLightAlone) {
    struct Case {
        uint32_t light;
        std::vector<uint32_t> group;
    };
    std::vector<uint32_t> const white = values(whiteGroup());
    std::vector<uint32_t> const ir = values(irGroup());
    // A member of a family gives the whole family. Gray, 0x2000000, stands alone although
    // irExGroup() lists it. 6 | 8 = 14 mixes bits of both families but is itself a member of
    // neither, so it comes back alone too.
    Case const cases[] = {
        {4, white},   {0x400000, white}, {0x1000000, ir}, {0x10000000, ir}, {0x2000000, {0x2000000}},
        {128, {128}}, {6 | 8, {14}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.light);
        EXPECT_EQ(values(lightGroup(static_cast<eZAVO_Lights>(c.light))), c.group);
    }
}

TEST(LightGroups, IsWhiteComparesTheWholeLightWord) {
    TResultContainer record{};
    record.light = 0x800000;
    EXPECT_TRUE(IsWhite(&record));
    // White_Full with one more high bit set. IsWhite() does not clear that bit, unlike the exact
    // match in the image search below.
    record.light = 0x10000006;
    EXPECT_FALSE(IsWhite(&record));
    record.light = 0x2000000;
    EXPECT_FALSE(IsWhite(&record));
}

// A list of page images (and one record of another type) whose images are told apart by address.
class PageImages {
public:
    // images_ gets its full size here, with one extra for the record of another type, and must not
    // grow later: the records store the addresses of its elements. A copy of the object would
    // still point into the original, so pass it by reference.
    explicit PageImages(std::vector<uint32_t> const& lights) : images_(lights.size() + 1) {
        for (size_t i = 0; i < lights.size(); ++i) {
            TResultContainer record{};
            record.result_type = 1;
            record.light = lights[i];
            record.buffer = &images_[i];
            records_.push_back(record);
        }
        // Another result type under the wanted light is never taken.
        TResultContainer other{};
        other.result_type = 16;
        other.light = 2;
        other.buffer = &images_.back();
        // Put in front, so that a search looking at the light alone would meet this record before
        // any page image.
        records_.insert(records_.begin(), other);
        // Set last, because adding to records_ afterwards could move its storage and leave this
        // pointer stale.
        list_ = {static_cast<uint32_t>(records_.size()), records_.data()};
    }

    TResultContainerList const& list() const { return list_; }
    // The image of the page record lit by `light`, or null.
    TRawImageContainer* imageOf(uint32_t light) {
        for (TResultContainer const& record : records_) {
            // Compares the light word as stored: the image lit by 0x10000002 is not found by
            // asking for 2.
            if (record.result_type == 1 && record.light == light) {
                return static_cast<TRawImageContainer*>(record.buffer);
            }
        }
        return nullptr;
    }

private:
    std::vector<TRawImageContainer> images_;
    std::vector<TResultContainer> records_;
    TResultContainerList list_{};
};

TEST(FindImageUsingLightGroup, FallsBackWithinTheFamilyAsTheFlagsAllow) {
    // The table fills these by position, so their order has to match the braces there: gray for
    // infrared, gray for white, infrared for white, white for infrared.
    struct Flags {
        bool grayForIr = false;
        bool grayForWhite = false;
        bool irForWhite = false;
        bool whiteForIr = false;
    };
    struct Case {
        char const* name;
        std::vector<uint32_t> lit;
        uint32_t wanted;
        Flags flags;
        int64_t expected;  // the light of the image found, or -1 for none
    };
    // For {4, 6} and wanted 2 there is no exact image, and 6 wins because it leads the white
    // group, not because of its place in the list. For {16, 32} the transmitted light 32 belongs
    // to the white group and so goes before infrared. 0x10000002 counts as 2 and 0x12000000 as
    // 0x2000000 once bit 0x10000000 is cleared. 0x10000000 is nothing but that bit, so the exact
    // match cannot find it and the family has to.
    Case const cases[] = {
        {"exact light first", {6, 2}, 2, {}, 2},
        {"exact light with its flag bits cleared", {0x10000002, 6}, 2, {}, 0x10000002},
        {"white falls back in group order", {4, 6}, 2, {}, 6},
        {"gray first for white when asked", {4, 6, 0x2000000}, 2, {false, true, false, false}, 0x2000000},
        {"gray not taken for white unless asked", {0x2000000}, 2, {}, -1},
        {"infrared for white when asked", {16}, 2, {false, false, true, false}, 16},
        {"infrared not taken for white unless asked", {16}, 2, {}, -1},
        {"white group before infrared for white", {16, 32}, 2, {false, false, true, false}, 32},
        {"infrared falls back in group order", {8, 0x1000000}, 16, {}, 0x1000000},
        {"only white images for infrared", {4, 6}, 8, {}, -1},
        {"white for infrared when asked, in group order", {4, 6}, 8, {false, false, false, true}, 6},
        {"gray for infrared before white", {6, 0x2000000}, 8, {true, false, false, true}, 0x2000000},
        {"gray for infrared with its flag bits cleared",
         {0x12000000},
         8,
         {true, false, false, false},
         0x12000000},
        {"no other light for UV", {6, 24, 0x2000000}, 128, {true, true, true, true}, -1},
        {"UV found exactly", {6, 128}, 128, {}, 128},
        {"IR_870_Obl is found by its family only", {0x10000000}, 0x10000000, {}, 0x10000000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PageImages images(c.lit);
        TRawImageContainer* const found =
            findImageUsingLightGroup(images.list(), static_cast<eZAVO_Lights>(c.wanted), c.flags.grayForIr,
                                     c.flags.grayForWhite, c.flags.irForWhite, c.flags.whiteForIr);
        TRawImageContainer* const expected =
            c.expected < 0 ? nullptr : images.imageOf(static_cast<uint32_t>(c.expected));
        // Compares addresses, so the very image of the expected record has to be returned.
        EXPECT_EQ(found, expected);
    }
}

TEST(FindImageUsingLightGroup, EmptyListFindsNothing) {
    TResultContainerList const empty{};
    // All four fallbacks are switched on, so the null result comes from the empty list and not
    // from a flag.
    EXPECT_EQ(findImageUsingLightGroup(empty, ZAVO_Light_White_Full, true, true, true, true), nullptr);
}

TEST(ResultTypeGroups, ListTheirCodesInOrder) {
    using namespace common::container;
    EXPECT_EQ(documentInfoContainerTypes(), (std::vector<int>{15, 36, 37, 33, 16, 98, 51, 95, 75, 82, 111}));
    EXPECT_EQ(rfidContainerTypes(), (std::vector<int>{101, 102, 103, 104, 105, 48, 109}));
    EXPECT_EQ(mrzContainerTypes(), (std::vector<int>{3, 7, 87, 66, 61}));
    EXPECT_EQ(processCommonContainerTypes(), (std::vector<int>{35, 32, 38, 34}));
    for (int const type : rfidContainerTypes()) {
        EXPECT_TRUE(isRfidContainer(type)) << type;
    }
    // 106 lies between the listed 105 and 109, so a plain range check would wrongly accept it.
    EXPECT_FALSE(isRfidContainer(106));
    EXPECT_FALSE(isRfidContainer(1));
}

}  // namespace
