// The nlohmann/json adapters: geometry both ways with the library's number rules, containers with
// byte payloads (borrowed on the way back, never longer than the bytes), raw images as JPEG files
// that PIL and ImageMagick open at the source size, CBOR read by python3-cbor2, and matching.
#include "common/processing/convert/nlohmann_json_utils.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "common/container/raw_image.h"
#include "imaging/thread_resources.h"
#include "support/tools.h"

namespace {

constexpr char const* kPython = "/usr/bin/python3";

using nlohmann::json;
using nlohmann_json_utils::convert;
using nlohmann_json_utils::match;

// Tools end their output with a line break, which would spoil an exact comparison.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// nlohmann keeps object members sorted by key, so the dump is alphabetical whatever order they
// were set in. A null value becomes an object when the first member is written.
TEST(NlohmannJsonUtils, WritesGeometryMembersInKeyOrder) {
    json rect;
    convert(cv::Rect_<int>(1, 2, 3, 4), rect);
    EXPECT_EQ(rect.dump(), R"({"height":4,"width":3,"x":1,"y":2})");

    // Other members of an object stay; the point overwrites its own two.
    json point = json::parse(R"({"x":9,"label":"corner"})");
    convert(cv::Point_<int>(-5, 7), point);
    EXPECT_EQ(point.dump(), R"({"label":"corner","x":-5,"y":7})");

    json fromRecord;
    convert(tagPOINT{11, -12}, fromRecord);
    EXPECT_EQ(fromRecord.dump(), R"({"x":11,"y":-12})");

    // An array has no named members, so writing "x" into it raises the library's type error
    // instead of replacing the array.
    json array = json::array();
    EXPECT_THROW(convert(cv::Point_<int>(1, 1), array), json::type_error);
}

TEST(NlohmannJsonUtils, ReadsGeometryWithTheLibrarysNumberRules) {
    struct Case {
        const char* text;
        cv::Rect_<int> rect;
        cv::Point_<int> point;
    };
    // The rectangle needs all four members and the point both of its own; one missing member
    // zeroes the whole result, not just that field. 4294967297 is 2^32 + 1, so its low 32 bits
    // give 1.
    const Case cases[] = {
        {R"({"x":1,"y":2,"width":3,"height":4})", {1, 2, 3, 4}, {1, 2}},
        // "height" missing: the rectangle stays zero, the point is read.
        {R"({"x":1,"y":2,"width":3})", {0, 0, 0, 0}, {1, 2}},
        // Floats are cut toward zero, booleans read 0 or 1.
        {R"({"x":1.9,"y":true,"width":-2.7,"height":false})", {1, 1, -2, 0}, {1, 1}},
        // Integers keep their low 32 bits.
        {R"({"x":4294967297,"y":-1,"width":0,"height":0})", {1, -1, 0, 0}, {1, -1}},
        {R"({"y":2})", {0, 0, 0, 0}, {0, 0}},
        {R"([1,2])", {0, 0, 0, 0}, {0, 0}},
        {R"(null)", {0, 0, 0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json const value = json::parse(c.text);
        // The targets start at 7, so a zero in the result shows that the conversion wrote it and
        // did not just leave the target alone.
        cv::Rect_<int> rect(7, 7, 7, 7);
        convert(value, rect);
        EXPECT_EQ(rect, c.rect);
        cv::Point_<int> point(7, 7);
        convert(value, point);
        EXPECT_EQ(point, c.point);
        tagPOINT record{7, 7};
        convert(value, record);
        EXPECT_EQ(record.x, c.point.x);
        EXPECT_EQ(record.y, c.point.y);
    }
}

// A member of the wrong type must not leave a mix of old and new numbers: although "y" is a valid
// 2, the point ends as (0, 0) and not as (5, 5) or (0, 2).
TEST(NlohmannJsonUtils, TextMemberRaisesTheTypeErrorAndLeavesZero) {
    json const value = json::parse(R"({"x":"x","y":2,"width":3,"height":4})");
    cv::Point_<int> point(5, 5);
    EXPECT_THROW(convert(value, point), json::type_error);
    EXPECT_EQ(point, cv::Point_<int>(0, 0));
    cv::Rect_<int> rect(5, 5, 5, 5);
    EXPECT_THROW(convert(value, rect), json::type_error);
    EXPECT_EQ(rect, cv::Rect_<int>(0, 0, 0, 0));
    tagPOINT record{5, 5};
    EXPECT_THROW(convert(value, record), json::type_error);
    EXPECT_EQ(record.x, 0);
}

TEST(NlohmannJsonUtils, BytePayloadsRoundTripBorrowingTheValuesBytes) {
    // These result types carry plain bytes in their buffer. They share one path in both
    // directions.
    for (int32_t type : {48, 42, 111}) {
        SCOPED_TRACE(type);
        unsigned char bytes[] = {0x01, 0x02, 0x03};
        TResultContainer source{};
        source.result_type = type;
        source.buffer = bytes;
        source.buf_length = 3;
        source.page_idx = 1;
        source.list_idx = -1;
        source.light = 6;
        json const value = convert(&source);
        ASSERT_TRUE(value.is_object());
        ASSERT_TRUE(value["buffer"].is_binary());
        EXPECT_EQ(value["buffer"].get_binary(), (std::vector<uint8_t>{1, 2, 3}));
        // A subtype would be written as an extra tag in CBOR, so the payload must have none.
        EXPECT_FALSE(value["buffer"].get_binary().has_subtype());
        EXPECT_EQ(value["result_type"], static_cast<uint32_t>(type));
        EXPECT_EQ(value["buf_length"], 3u);
        EXPECT_EQ(value["page_idx"], 1u);
        // A negative index is written as its unsigned 32-bit value.
        EXPECT_EQ(value["list_idx"], 4294967295u);
        EXPECT_EQ(value["light"], 6u);
        // JSON text has no byte type, so the library dumps a binary as an object with "bytes" and
        // "subtype".
        EXPECT_EQ(value.dump(),
                  "{\"buf_length\":3,\"buffer\":{\"bytes\":[1,2,3],\"subtype\":null},\"light\":6,"
                  "\"list_idx\":4294967295,\"page_idx\":1,\"result_type\":" +
                      std::to_string(type) + "}");

        // The way back copies nothing: the record points into `value`, which has to outlive it and
        // keep its binary unchanged.
        TResultContainer const back = convert(value);
        EXPECT_EQ(back.result_type, type);
        EXPECT_EQ(back.buf_length, 3u);
        EXPECT_EQ(static_cast<void*>(back.buffer), value["buffer"].get_binary().data())
            << "the record borrows the value's bytes";
        EXPECT_EQ(back.page_idx, 1);
        EXPECT_EQ(back.list_idx, -1);
        EXPECT_EQ(back.light, 6u);
        EXPECT_EQ(static_cast<char*>(back.XML_buffer), nullptr);
    }
}

TEST(NlohmannJsonUtils, BorrowedLengthNeverExceedsTheBinary) {
    struct Case {
        const char* name;
        json length;  // null: no "buf_length" member
        uint32_t expected;
    };
    // The stated length can shorten the view but not extend it: 2 gives 2, while 1000 is cut to
    // the 3 bytes present. A negative or absent length means all the bytes.
    const Case cases[] = {
        {"shorter", 2, 2},   {"equal", 3, 3},        {"longer than the bytes", 1000, 3},
        {"negative", -1, 3}, {"absent", nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is a named variable because the record made from it points at its bytes.
        json value = {{"result_type", 48}, {"buffer", json::binary({7, 8, 9})}};
        if (!c.length.is_null()) {
            value["buf_length"] = c.length;
        }
        TResultContainer const record = convert(value);
        EXPECT_EQ(record.buf_length, c.expected);
        EXPECT_EQ(static_cast<void*>(record.buffer), value["buffer"].get_binary().data());
    }
}

// For a type that is neither bytes nor an image the payload is not carried over: the binary is
// empty, yet "buf_length" still tells the source's 4 bytes.
TEST(NlohmannJsonUtils, OtherTypesAndEmptyRecords) {
    int payload = 5;
    TResultContainer text{};
    text.result_type = 3;
    text.buffer = &payload;
    text.buf_length = sizeof payload;
    json const value = convert(&text);
    ASSERT_TRUE(value["buffer"].is_binary());
    EXPECT_TRUE(value["buffer"].get_binary().empty());
    EXPECT_EQ(value["buf_length"], 4u);

    // Back: no buffer for such a type, "buf_length" as given.
    TResultContainer const back = convert(value);
    EXPECT_EQ(back.result_type, 3);
    EXPECT_EQ(static_cast<void*>(back.buffer), nullptr);
    // The length can therefore be non-zero while the buffer is null, so code using such a record
    // has to test the pointer and not the length.
    EXPECT_EQ(back.buf_length, 4u);

    // Each copy lacks just one thing, so each condition for the null result is tested alone.
    TResultContainer noBuffer = text;
    noBuffer.buffer = nullptr;
    TResultContainer noLength = text;
    noLength.buf_length = 0;
    // The cast selects the record overload, since a bare nullptr could also become a JSON value.
    EXPECT_TRUE(convert(static_cast<TResultContainer*>(nullptr)).is_null());
    EXPECT_TRUE(convert(&noBuffer).is_null());
    EXPECT_TRUE(convert(&noLength).is_null());
}

TEST(NlohmannJsonUtils, ReadingRequiresTypeAndBinaryBuffer) {
    struct Case {
        const char* name;
        json value;
        bool outOfRange;  // else a type error
    };
    // An absent required member and one of the wrong type raise different nlohmann exceptions. An
    // optional member may be absent, but if it is there, as the text "page_idx" is, it must be a
    // number.
    const Case cases[] = {
        {"no result_type", {{"buffer", json::binary({1})}}, true},
        {"no buffer", {{"result_type", 48}}, true},
        {"buffer as array", {{"result_type", 48}, {"buffer", {1, 2}}}, false},
        {"text result_type", {{"result_type", "48"}, {"buffer", json::binary({1})}}, false},
        {"text page", {{"result_type", 48}, {"buffer", json::binary({1})}, {"page_idx", "0"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.outOfRange) {
            EXPECT_THROW(convert(c.value), json::out_of_range);
        } else {
            EXPECT_THROW(convert(c.value), json::type_error);
        }
    }
    // Missing optional members read 0.
    TResultContainer const record = convert(json{{"result_type", 48}, {"buffer", json::binary({1})}});
    // The JSON value was a temporary and its bytes are gone by now, so only the plain number
    // fields of the record may be read here.
    EXPECT_EQ(record.page_idx, 0);
    EXPECT_EQ(record.list_idx, 0);
    EXPECT_EQ(record.light, 0u);
}

TEST(NlohmannJsonUtils, MatchComparesNumbersByValue) {
    TResultContainer record{};
    record.result_type = 1;
    record.light = 6;
    record.list_idx = 0;
    record.page_idx = 0;
    struct Case {
        const char* text;
        bool expected;
    };
    // The number 6.0 equals the field's 6, but the text "6" does not match and raises no error
    // either.
    const Case cases[] = {
        {R"({"result_type":1,"light":6,"list_idx":0,"page_idx":0})", true},
        {R"({"result_type":1,"light":6.0,"list_idx":0,"page_idx":0})", true},
        {R"({"result_type":1,"light":"6","list_idx":0,"page_idx":0})", false},
        {R"({"result_type":1,"light":-6,"list_idx":0,"page_idx":0})", false},
        {R"({"result_type":2,"light":6,"list_idx":0,"page_idx":0})", false},
        {R"({"result_type":1,"light":6,"list_idx":1,"page_idx":0})", false},
        {R"({"result_type":1,"light":6,"list_idx":0,"page_idx":1})", false},
        // The first difference decides before a later member is looked at.
        {R"({"result_type":2})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(match(json::parse(c.text), record), c.expected);
    }
    // With everything before it equal, the comparison reaches the missing "page_idx" and throws.
    // The {"result_type":2} case above lacks more members but returns false at the first one.
    EXPECT_THROW(match(json::parse(R"({"result_type":1,"light":6,"list_idx":0})"), record),
                 json::out_of_range);

    // The record's -1 is compared as its unsigned 32-bit value, the same form that convert writes,
    // so a written record matches itself.
    TResultContainer negative = record;
    negative.page_idx = -1;
    EXPECT_TRUE(
        match(json::parse(R"({"result_type":1,"light":6,"list_idx":0,"page_idx":4294967295})"), negative));
}

class NlohmannJsonImages : public ::testing::Test {
protected:
    // The record only points at the image, so the caller must keep the image alive while using it.
    // The length is that of the container struct, not of the pixels.
    static TResultContainer rawRecord(TRawImageContainer* image, int32_t type) {
        TResultContainer record{};
        record.result_type = type;
        record.buffer = image;
        record.buf_length = sizeof(TRawImageContainer);
        record.light = 6;
        record.page_idx = 2;
        return record;
    }
    static common::container::RawImagePtr gradient(int width, int height) {
        common::container::RawImagePtr image = common::container::createRic(width, height, 3);
        // The size comes from the image header and not from width times height times 3, so any
        // padding at the row ends is filled too. The values wrap at 256.
        uint32_t const size = image->bmi->bmiHeader.biSizeImage;
        for (uint32_t i = 0; i < size; ++i) {
            image->bits[i] = static_cast<unsigned char>(i * 5);
        }
        return image;
    }

    paravon_test::TempDir dir_;
};

TEST_F(NlohmannJsonImages, RawImageBufferIsAJpegOfTheSourceSize) {
    bool const pil = paravon_test::havePythonModule("PIL");
    bool const identify = paravon_test::haveTool("identify");
    for (int32_t type : {1, 16}) {
        SCOPED_TRACE(type);
        common::container::RawImagePtr image = gradient(37, 23);
        TResultContainer record = rawRecord(image.get(), type);
        json const value = convert(&record);
        std::vector<uint8_t> const& jpeg = value["buffer"].get_binary();
        // This one is an assertion because the next lines index into the data. 0xFF 0xD8 is the
        // marker that starts a JPEG file.
        ASSERT_GT(jpeg.size(), 4u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        // The length still describes the source struct and not the JPEG; the size of the JPEG is
        // that of the binary.
        EXPECT_EQ(value["buf_length"], sizeof(TRawImageContainer));
        EXPECT_EQ(value["page_idx"], 2u);

        std::string const path = dir_.file("image" + std::to_string(type) + ".jpg");
        paravon_test::writeFile(path, jpeg);
        if (pil) {
            // Opening an image in PIL reads only its header; load() decodes the pixels, so a
            // truncated file fails here. The script stands in single quotes for the shell and must
            // not contain any itself.
            auto const seen = paravon_test::runTool(
                std::string(kPython) +
                " -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                "print(im.format, *im.size)' '" +
                path + "'");
            EXPECT_EQ(trimmed(seen.output), "JPEG 37 23");
        }
        if (identify) {
            auto const seen = paravon_test::runTool("identify -format '%m %w %h' '" + path + "'");
            EXPECT_EQ(trimmed(seen.output), "JPEG 37 23");
        }

        // Back: the decoded raw image has the source size and the record keeps its type.
        TResultContainer const back = convert(value);
        EXPECT_EQ(back.result_type, type);
        EXPECT_EQ(back.page_idx, 2);
        EXPECT_EQ(back.light, 6u);
        // Unlike a byte payload, the image is decoded into memory of its own, which the receiver
        // has to give back with ReleaseRawImage.
        auto* decoded = static_cast<TRawImageContainer*>(back.buffer);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->bmi->bmiHeader.biWidth, 37);
        EXPECT_EQ(decoded->bmi->bmiHeader.biHeight, 23);
        imaging::ReleaseRawImage(decoded);
    }
    // The skip comes last, so the signature, the way back and whichever tool is installed have
    // been checked before the test is marked as skipped.
    if (!pil || !identify) {
        GTEST_SKIP() << "PIL or ImageMagick missing: the JPEG was checked by its signature only";
    }
}

TEST_F(NlohmannJsonImages, ImageWithoutPixelsGivesEmptyBuffer) {
    // A zeroed container has neither a header nor pixels. The record itself is not empty, so it
    // becomes an object with an empty binary and not null.
    TRawImageContainer empty{};
    TResultContainer record = rawRecord(&empty, 1);
    json const value = convert(&record);
    EXPECT_TRUE(value["buffer"].get_binary().empty());
    // An empty binary cannot be decoded: the record gets no image.
    TResultContainer const back = convert(value);
    EXPECT_EQ(static_cast<void*>(back.buffer), nullptr);
}

TEST_F(NlohmannJsonImages, CborOfAContainerCarriesThePayloadBytes) {
    if (!paravon_test::havePythonModule("cbor2")) {
        GTEST_SKIP() << "python3-cbor2 is needed";
    }
    unsigned char bytes[] = {0x01, 0x02, 0x03};
    TResultContainer record{};
    record.result_type = 48;
    record.buffer = bytes;
    record.buf_length = 3;
    record.light = 6;
    // In CBOR the binary becomes a byte string, which Python reads as `bytes`. The indexes were
    // not set and stay 0 from the zeroed record.
    std::vector<uint8_t> const cbor = json::to_cbor(convert(&record));
    std::string const path = dir_.file("container.cbor");
    paravon_test::writeFile(path, cbor);
    auto const seen = paravon_test::runTool(
        std::string(kPython) +
        " -c 'import sys, cbor2\nd = cbor2.load(open(sys.argv[1], \"rb\"))\n"
        "print(type(d[\"buffer\"]).__name__, d[\"buffer\"].hex(), d[\"result_type\"], d[\"buf_length\"], "
        "d[\"light\"], d[\"page_idx\"], d[\"list_idx\"], sorted(d))' '" +
        path + "'");
    // Without this, a script that failed to run would show up only as a wrong output text.
    ASSERT_TRUE(seen.ok);
    EXPECT_EQ(
        trimmed(seen.output),
        "bytes 010203 48 3 6 0 0 ['buf_length', 'buffer', 'light', 'list_idx', 'page_idx', 'result_type']");
}

}  // namespace
