// Option names and numbers, the option set of a request, the request-name table and the reverse
// lookup of map keys by value.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "common/processing/process_modes.h"
#include "common/processing/request_table.h"
#include "common/type/map_keys.h"

namespace {

using processparams::eProcessMode;
using processparams::ProcessModeConvertor;

// Builds modes from plain numbers, among them 0, 34 and -1, for which the convertor has no name;
// the tests need those to reach past the range 1 to 33.
eProcessMode modeOf(int value) {
    return static_cast<eProcessMode>(value);
}

TEST(ProcessModeConvertor, NamesAndNumbers) {
    struct Case {
        std::string name;
        int mode;
    };
    // Names match exactly: a change of case, a trailing blank or an unknown word gives 0. The last
    // row passes the length 6 explicitly, so the string keeps its embedded NUL; a lookup that
    // stopped at the NUL would see "rfid" and give 6 instead of 0.
    const Case cases[] = {
        {"creditcard", 1},
        {"rfid", 6},
        {"checkAndFilterImages", 23},
        {"checkLiveness", 29},
        {"generateDTCVC", 33},
        {"RFID", 0},
        {"rfid ", 0},
        {"", 0},
        {"ocr", 0},
        {std::string("rfid\0x", 6), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(ProcessModeConvertor::convert(c.name)), c.mode);
    }
    // In the other direction a number outside 1 to 33 gives an empty name.
    EXPECT_EQ(ProcessModeConvertor::convert(modeOf(29)), "checkLiveness");
    EXPECT_EQ(ProcessModeConvertor::convert(modeOf(0)), "");
    EXPECT_EQ(ProcessModeConvertor::convert(modeOf(34)), "");
    EXPECT_EQ(ProcessModeConvertor::convert(modeOf(-1)), "");
}

TEST(ProcessModeConvertor, TheTableIsOneToOne) {
    const std::unordered_map<std::string, eProcessMode> table = ProcessModeConvertor::getMap();
    ASSERT_EQ(table.size(), 33u);
    // Slot 0 stays unused so that a mode indexes its own slot. With 33 entries, each within 1 to
    // 33 and none met twice, every number of the range is taken.
    std::vector<bool> seen(34, false);
    for (const auto& [name, mode] : table) {
        SCOPED_TRACE(name);
        const int value = static_cast<int>(mode);
        // These two stop the test instead of letting it go on, because value is used as an index
        // into seen just below.
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 33);
        EXPECT_FALSE(seen[value]) << "each number once";
        seen[value] = true;
        EXPECT_EQ(ProcessModeConvertor::convert(mode), name);
        EXPECT_EQ(ProcessModeConvertor::convert(name), mode);
    }
}

TEST(ProcessOptions, AbsentDiffersFromFalse) {
    ProcessOptions options;
    EXPECT_FALSE(options.hasOption(modeOf(6)));
    EXPECT_FALSE(options.getOption(modeOf(6)));

    // The overload taking a name and the one taking a mode write the same entry: "rfid" is number
    // 6, so both show up under modeOf(6).
    options.setOption("rfid", false);
    EXPECT_TRUE(options.hasOption(modeOf(6)));
    EXPECT_FALSE(options.getOption(modeOf(6)));

    options.setOption(eProcessMode::rfid, true);
    EXPECT_TRUE(options.getOption(modeOf(6)));

    EXPECT_FALSE(options.hasOption(modeOf(0)));
    options.setOption("noSuchOption", true);
    EXPECT_TRUE(options.hasOption(modeOf(0)));
    EXPECT_TRUE(options.getOption(modeOf(0))) << "a name that is no option sets option 0";
}

TEST(MapKeys, KeysOfOneValueAscending) {
    // The map has no order of its own, so the ascending result must come from mapKeys itself: 9, 7
    // and 1 hold 'a' and come back as 1, 7, 9.
    const std::unordered_map<int, char> map{{9, 'a'}, {3, 'b'}, {7, 'a'}, {1, 'a'}};
    EXPECT_EQ(common::mapKeys(map, 'a'), (std::vector<int>{1, 7, 9}));
    EXPECT_EQ(common::mapKeys(map, 'b'), std::vector<int>{3});
    EXPECT_TRUE(common::mapKeys(map, 'z').empty());
    EXPECT_TRUE(common::mapKeys(std::unordered_map<int, char>{}, 'a').empty());
    const std::unordered_map<std::string, int> names{{"zeta", 1}, {"alpha", 1}, {"Beta", 1}};
    EXPECT_EQ(common::mapKeys(names, 1), (std::vector<std::string>{"Beta", "alpha", "zeta"}))
        << "byte order: upper case first";
}

TEST(ProcessParameters, RequestNamesInByteOrder) {
    const quorvex::ProcessParameters table;
    // imageQA comes before images because 'Q' (0x51) is less than 's' (0x73).
    EXPECT_EQ(table.getFullRequestsList(),
              (std::vector<std::string>{"authenticity", "bankCard", "barcode", "detect", "doctype",
                                        "graphics", "imageQA", "images", "locate", "mrz", "ocr", "rfid"}));
}

TEST(ProcessParameters, ImageModesAndCapabilities) {
    const quorvex::ProcessParameters table;
    struct Case {
        std::string name;
        uint32_t imageModes;
        uint32_t capabilities;
    };
    // bankCard and rfid have no image modes but do have a capability, so 0 image modes alone does
    // not mark an unknown name. An unknown name gives 0 for both.
    const Case cases[] = {
        {"ocr", 0x84, 0x2014},
        {"mrz", 0x40, 0x8},
        {"barcode", 0x100, 0x20},
        {"detect", 0x8000, 0x4},
        {"locate", 0x10, 0x4},
        {"authenticity", 0x200, 0x400},
        {"imageQA", 0x10000, 0},
        {"images", 0x8, 0x2},
        {"doctype", 0x20, 0x2000},
        {"graphics", 0x4, 0x4000},
        {"bankCard", 0, 0x100000},
        {"rfid", 0, 0x80000},
        {"OCR", 0, 0},
        {"", 0, 0},
        {"ocr ", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.getImageModes(c.name), c.imageModes);
        EXPECT_EQ(table.getCapabilities(c.name), c.capabilities);
    }
}

}  // namespace
