// Barcodes as JSON: written texts, the module count against the module array, float members that
// take only fractions, module bytes whose decoded count wins, the mask, and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/records_barcode_json.h"
#include "common/container/records_barcode.h"
#include "common/container/records_barcode_copy.h"

namespace {

using namespace common::container::json;

// A parse error is reported through a non-fatal expectation that prints the text, so the test goes
// on with whatever document came back. Callers therefore pass literals that are meant to be valid
// JSON.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// The plain Writer adds no spaces and keeps the members in the order they were added, so the
// expected texts below check key order as well as values. The returned string copies the
// characters before the buffer goes out of scope.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The value built by ToJson takes its memory from the local document's allocator, so it is turned
// into text here, while that document still exists.
template <class Record>
std::string written(const Record& record) {
    rapidjson::Document document;
    return compact(ToJson(record, document.GetAllocator()));
}

// This is the text of a zeroed record and also serves as reader input. The mask has no key in it,
// the module array is present but empty, and the float members carry a decimal point because the
// reader ignores integers for them.
const char* const kEmptyBarcode =
    R"({"bcCodeResult":0,"bcType_DETECT":0,"bcROI_DETECT":{"bottom":0,"left":0,"right":0,"top":0},)"
    R"("bcAngle_DETECT":0.0,"bcType_DECODE":0,"bcCountModule":0,"bcDataModule":[],)"
    R"("bcPDF417INFO":{"bcColumn":0,"bcRow":0,"bcErrorLevel":0,"minX":0.0,"minY":0.0,"Angle":0.0},)"
    R"("bcTextFieldType":0,"bcTextDecoderTypes":0})";

TEST(BarcodeJson, EmptyBarcodeAndMask) {
    TDocBarCodeField field{};
    char empty[] = "";
    // The mask points at a local array, so this record must not be handed to Delete; only the
    // record filled by FromJson is released.
    field.bcFieldMask = empty;
    EXPECT_EQ(written(field), kEmptyBarcode) << "an empty mask is left out";
    rapidjson::Document document = parse(kEmptyBarcode);
    TDocBarCodeField back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(back.bcCountModule, 0);
    const TIP_DECODE_MODULE* const modules = back.bcDataModule;
    // An empty array still leaves a non-null pointer beside a count of 0. Code that tests the
    // pointer alone can't conclude that there is a module to read, and the allocation has to be
    // released even though nothing is counted.
    EXPECT_NE(modules, nullptr) << "an empty module allocation";
    const char* const mask = back.bcFieldMask;
    EXPECT_EQ(mask, nullptr);
    // The null mask read back and the empty mask written above give the same text, so a round trip
    // doesn't keep the two apart.
    EXPECT_EQ(written(back), kEmptyBarcode);
    common::container::Delete(back);
}

// The count in the text and the length of the array can disagree. The reader has to end with a
// count that the allocated modules cover, since later code walks the array by that count.
TEST(BarcodeJson, ModuleCountAgainstTheArray) {
    struct Case {
        const char* name;
        const char* json;
        // Expected bcCountModule after reading, which may differ from the number in the text.
        int32_t count;
        bool allocated;
        int read;  // leading modules holding mType 7
    };
    // With a count of 2 and one element, the count stays 2 and the second module is zeroed. With
    // 2000000000 and one element, the count drops to 1 instead of forcing a huge allocation. A
    // missing count still allocates for the array but counts nothing, while a negative count gives
    // 0 and no allocation.
    const Case cases[] = {
        {"count below the array",
         R"({"bcCountModule":2,"bcDataModule":[{"mType":7},{"mType":7},{"mType":7}]})", 2, true, 2},
        {"count above the array", R"({"bcCountModule":2,"bcDataModule":[{"mType":7}]})", 2, true, 1},
        {"no count", R"({"bcDataModule":[{"mType":7}]})", 0, true, 0},
        // Without a module array no module may be counted.
        {"no array", R"({"bcCountModule":2})", 0, false, 0},
        {"negative count", R"({"bcCountModule":-2,"bcDataModule":[{"mType":7}]})", 0, false, 0},
        {"count far beyond the array", R"({"bcCountModule":2000000000,"bcDataModule":[{"mType":7}]})", 1,
         true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TDocBarCodeField field{};
        ASSERT_TRUE(FromJson(document, field));
        EXPECT_EQ(field.bcCountModule, c.count);
        const TIP_DECODE_MODULE* const modules = field.bcDataModule;
        EXPECT_EQ(modules != nullptr, c.allocated);
        // The loop runs to the count the reader stored, so each counted module must be readable.
        // For the count above the array, index 0 holds 7 and index 1 holds 0.
        for (int i = 0; modules != nullptr && i < field.bcCountModule; ++i) {
            EXPECT_EQ(modules[i].mType, i < c.read ? 7 : 0) << i;
        }
        // The writer stays within what was read.
        EXPECT_FALSE(written(field).empty());
        // Needed in the row without a count too, where the array is allocated although the count
        // is 0.
        common::container::Delete(field);
    }
    rapidjson::Document empty = parse("{}");
    TDocBarCodeField untouched{};
    // The preset 5 shows that an empty object is refused before the record is cleared.
    untouched.bcCodeResult = 5;
    EXPECT_FALSE(FromJson(empty, untouched));
    EXPECT_EQ(untouched.bcCodeResult, 5);
}

TEST(BarcodeJson, FloatsAndFields) {
    rapidjson::Document integer = parse(R"({"bcAngle_DETECT":90,"bcCodeResult":3})");
    TDocBarCodeField field{};
    // The preset tells three outcomes apart: 7 would mean the member was not cleared, 90 that the
    // integer was taken, and 0 that it was cleared and then skipped.
    field.bcAngle_DETECT = 7.0F;
    ASSERT_TRUE(FromJson(integer, field));
    EXPECT_EQ(field.bcAngle_DETECT, 0.0F) << "cleared first, and 90 is no floating-point number";
    EXPECT_EQ(field.bcCodeResult, 3);
    rapidjson::Document fraction = parse(R"({"bcAngle_DETECT":90.0,"bcFieldMask":"@@##",)"
                                         R"("bcPDF417INFO":{"bcColumn":4,"minX":1,"Angle":0.5}})");
    // The same record is read a second time without a release in between. The first text had
    // neither mask nor modules, so no allocation is lost when the reader clears the record.
    ASSERT_TRUE(FromJson(fraction, field));
    EXPECT_EQ(field.bcAngle_DETECT, 90.0F);
    EXPECT_EQ(field.bcPDF417INFO.bcColumn, 4);
    // The fraction rule holds inside the nested object as well: minX given as 1 stays 0, while
    // Angle given as 0.5 is taken.
    EXPECT_EQ(field.bcPDF417INFO.minX, 0.0F);
    EXPECT_EQ(field.bcPDF417INFO.Angle, 0.5F);
    const char* const mask = field.bcFieldMask;
    ASSERT_NE(mask, nullptr);
    EXPECT_STREQ(mask, "@@##");
    common::container::Delete(field);
}

TEST(BarcodeJson, Modules) {
    unsigned char bytes[] = {'h', 'e', 'l', 'l', 'o'};
    TIP_DECODE_MODULE module{3, 5, bytes, -1, 2};
    const std::string text = written(module);
    // Five bytes encode as Base64 in two groups, three bytes and then two, which gives eight
    // characters with one padding sign at the end.
    EXPECT_EQ(text, R"({"mType":3,"mLength":5,"mData":"aGVsbG8=","mReserved1":-1,"mReserved2":2})");
    // A null data pointer is written as JSON null and its key stays, unlike the mask of the
    // barcode record, which is left out.
    EXPECT_EQ(written(TIP_DECODE_MODULE{3, 0, nullptr, 0, 0}),
              R"({"mType":3,"mLength":0,"mData":null,"mReserved1":0,"mReserved2":0})");

    struct Case {
        const char* name;
        const char* json;
        int32_t length;
        std::string bytes;
    };
    // The length in the text is ignored: 100 with five encoded bytes gives 5, because keeping 100
    // would let a caller read past the allocation. When nothing can be decoded, the length is 0
    // and the pointer null, yet the reader still returns true.
    const Case cases[] = {
        {"decoded count wins", R"({"mLength":100,"mData":"aGVsbG8="})", 5, "hello"},
        {"null data", R"({"mLength":100,"mData":null})", 0, ""},
        {"missing data", R"({"mType":1,"mLength":4})", 0, ""},
        {"undecodable", R"({"mLength":4,"mData":"%%%%"})", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TIP_DECODE_MODULE read{};
        ASSERT_TRUE(FromJson(document, read));
        EXPECT_EQ(read.mLength, c.length);
        const unsigned char* const data = read.mData;
        if (c.bytes.empty()) {
            EXPECT_EQ(data, nullptr);
        } else {
            ASSERT_NE(data, nullptr);
            // The string is built from a pointer and a length because the bytes are raw data, with
            // no terminator to rely on.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), c.bytes.size()), c.bytes);
        }
        // The module stands alone here, so its bytes are freed directly; delete[] on the null
        // pointer of the other rows does nothing.
        delete[] read.mData;
    }
}

TEST(BarcodeJson, FloatRectangle) {
    // The initialiser runs left, top, right, bottom, while the keys are written alphabetically. So
    // 1.5 appears under left and 4.0 comes first, under bottom.
    EXPECT_EQ(written(tagRECTF{1.5F, 2.0F, 3.0F, 4.0F}),
              R"({"bottom":4.0,"left":1.5,"right":3.0,"top":2.0})");
    // The exponent makes 3e0 a floating-point number, so right is taken. The plain 1 for left is
    // an integer, and top is missing.
    rapidjson::Document document = parse(R"({"bottom":4.0,"left":1,"right":3e0})");
    // The 9s mark members the reader didn't touch. This reader keeps old values, whereas the
    // barcode reader clears its record first.
    tagRECTF rect{9.0F, 9.0F, 9.0F, 9.0F};
    EXPECT_TRUE(FromJson(document, rect));
    EXPECT_EQ(rect.left, 9.0F) << "not cleared; an integer is not taken";
    EXPECT_EQ(rect.top, 9.0F);
    EXPECT_EQ(rect.right, 3.0F);
    EXPECT_EQ(rect.bottom, 4.0F);
    rapidjson::Document empty = parse("{}");
    EXPECT_FALSE(FromJson(empty, rect));
}

TEST(BarcodeJson, RoundTrip) {
    unsigned char first[] = {1, 2, 3, 4, 5};
    unsigned char second[] = {0xff};
    // The byte 0xff checks that values above 127 survive the encoding, and the differing lengths
    // check that each module keeps its own.
    TIP_DECODE_MODULE modules[2] = {{1, 5, first, 0, 0}, {2, 1, second, 7, 8}};
    TDocBarCodeField field{};
    field.bcCodeResult = 1;
    field.bcType_DETECT = 5;
    field.bcROI_DETECT = {10, 20, 300, 120};
    // The fractions in this record are exact in binary, so the text comparison doesn't depend on
    // rounding.
    field.bcAngle_DETECT = 1.25F;
    field.bcType_DECODE = 15;
    field.bcCountModule = 2;
    field.bcDataModule = modules;
    field.bcPDF417INFO = {17, 9, 3, 0.5F, 1.5F, -2.0F};
    field.bcTextFieldType = 3;
    field.bcTextDecoderTypes = 1;
    char mask[] = "####";
    field.bcFieldMask = mask;
    const std::string text = written(field);
    rapidjson::Document document = parse(text);
    TDocBarCodeField back{};
    ASSERT_TRUE(FromJson(document, back));
    // Texts are compared instead of structs because the record read back has its own allocations
    // and so different pointer values.
    EXPECT_EQ(written(back), text);
    // Only the record read back owns its memory; the source points at local arrays.
    common::container::Delete(back);
}

}  // namespace
