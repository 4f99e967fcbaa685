// Barcode kinds named by a request's "doBarcodes" keywords and the reader's internal kind codes.
#include "rclhelp/barcode_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> kindsOf(std::string const& text) {
    std::vector<eBarCodeType> out{BCT_AZTEC};  // must be emptied
    rclhelp::barcode::getBarcodesListFromDoBarcodes(text, out);
    return {out.begin(), out.end()};
}

TEST(BarcodeKinds, RequestKeywords) {
    std::vector<int> const all1d{9, 18, 1, 2, 11, 13, 3, 8, 4, 7, 6, 10, 12};
    std::vector<int> all1dThen128 = all1d;
    all1dThen128.push_back(1);
    struct Case {
        char const* text;
        std::vector<int> kinds;
    } const cases[] = {
        {R"({"processParam":{"doBarcodes":["bct_qrcode","BCT_PDF417","x"]}})", {14, 5}},
        {R"({"processParam":{"doBarcodes":["BCT_ALL_1D","BCT_CODE128"]}})", all1dThen128},
        {R"({"processParam":{"doBarcodes":["Bct_Aztec","BCT_DATAMATRIX","BCT_JABCODE","bct_code11"]}})",
         {15, 16, 19, 18}},
        {R"({"processParam":{"doBarcodes":["BCT_EAN13","BCT_EAN13"]}})", {13, 13}},
        // the pre-check passes, but the key is not under "processParam"
        {R"({"doBarcodes":["BCT_QRCODE"],"processParam":{}})", {}},
        {R"({"processParam":{"other":1},"x":"doBarcodes"})", {}},
        // no "doBarcodes" anywhere: not even parsed, so broken JSON does not matter
        {R"({"processParam":{"barcodes":["BCT_QRCODE"]})", {}},
        {"", {}},
        {R"({"processParam":{"doBarcodes":[]}})", {}},
        {R"({"processParam":{"doBarcodes":"BCT_QRCODE"}})", {}},
        {R"({"processParam":"doBarcodes"})", {}},
        {R"(["doBarcodes"])", {}},
        {R"({"processParam":{"doBarcodes":["BCT_QRCODE")", {}},  // does not parse
        // entries that are no texts: objects and arrays are skipped, numbers name nothing
        {R"({"processParam":{"doBarcodes":[{"a":1},["BCT_QRCODE"],5,null,"BCT_ITF"]}})", {4}},
        {R"({"processParam":{"doBarcodes":["BCT_ALL_2D","BCT_ALL_1D "," BCT_ITF","BCT_UNKNOWN"]}})", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kindsOf(c.text), c.kinds);
    }
}

TEST(BarcodeKinds, InternalCodes) {
    struct Case {
        int internal;
        int kind;
    } const cases[] = {{0, 0},     {1, 1},      {2, 2},      {4, 3},      {8, 4},     {16, 5},     {32, 6},
                       {64, 7},    {128, 8},    {256, 9},    {512, 10},   {1024, 11}, {2048, 12},  {4096, 0},
                       {8192, 14}, {16384, 15}, {32768, 16}, {65536, 18}, {3, 0},     {131072, 0}, {-1, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.internal);
        EXPECT_EQ(rclhelp::barcode::convertBarcodeType(static_cast<BarcodeTypes_Internal>(c.internal)),
                  c.kind);
    }
}

}  // namespace
