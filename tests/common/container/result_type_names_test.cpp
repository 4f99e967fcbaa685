// Result-type names: each code of the catalogue that has a name reads it, every other code
// reads the unknown-code text.
#include "common/container/result_type_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/container/result_types.h"
#include "common/strings/code_names.h"

namespace {

std::string unknown(const char* hex) {
    return std::string("<Unknown ResultType> = 0x") + hex;
}

// Result-type names come from the container catalogue; these are the library's names.
TEST(ResultTypeNames, NamedCodesAndGaps) {
    const struct Case {
        unsigned long code;
        const char* name;
    } cases[] = {
        {0, "ZAVO_ResultType_Empty"},
        {1, "ZAVO_ResultType_RawImage"},
        {37, "ZAVO_ResultType_Images"},
        {100, "ZAVO_ResultType_Custom"},
        {101, "RFID_ResultType_RFID_RawData"},
        {105, "RFID_ResultType_RFID_OriginalGraphics"},
        {109, "RFID_ResultType_RFID_DTC_VC"},
        {111, "ZAVO_ResultType_Internal_ImageInputParam"},
        {113, "ZAVO_ResultType_Internal_InputImageMetaData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::GetResultTypeName(c.code), c.name);
    }

    // The catalogue test checks every name; here each named code must read it, and no other.
    const std::set<unsigned long> gaps = {4, 11, 12, 13, 14, 49, 50, 106, 107, 108, 110, 112};
    std::size_t named = 0;
    for (unsigned long code = 0; code <= 300; ++code) {
        const std::string name = common::GetResultTypeName(code);
        if (code <= 113 && gaps.count(code) == 0) {
            ++named;
            EXPECT_EQ(name, common::container::findResultType(static_cast<long long>(code))->name);
        } else {
            EXPECT_EQ(name, common::generateNameForUnknown("ResultType", code));
        }
    }
    EXPECT_EQ(named, 102u);
    EXPECT_EQ(common::GetResultTypeName(4), unknown("00000004"));
    EXPECT_EQ(common::GetResultTypeName(0x100000000ul), unknown("100000000"));
    EXPECT_EQ(common::GetResultTypeName(~0ul), unknown("ffffffffffffffff"));
}

}  // namespace
