// The bitmap header block as JSON: written texts, the header and palette-entry readers with low-bit
// and sign rules, and the palette array read into the fixed 256 entries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/records_bitmap_json.h"

namespace {

using namespace common::container::json;

// Failure here doesn't stop the test, so a broken input shows up with its text and then usually as
// further failed expectations.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Compact output with a fixed member order lets the tests compare whole texts for equality.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The values probe the signedness of each member: 3000000000 is above the int32 limit of
// 2147483647 and must be written as unsigned, while -480 and -1 must keep their signs.
const char* const kHeaderText =
    R"({"biSize":40,"biWidth":640,"biHeight":-480,"biPlanes":1,"biBitCount":24,"biCompression":0,)"
    R"("biSizeImage":3000000000,"biXPelsPerMeter":-1,"biYPelsPerMeter":11811,"biClrUsed":0,"biClrImportant":7})";

// The values follow the order of the keys in kHeaderText, so the two have to be changed together.
tagBITMAPINFOHEADER sampleHeader() {
    return tagBITMAPINFOHEADER{40, 640, -480, 1, 24, 0, 3000000000U, -1, 11811, 0, 7};
}

TEST(BitmapJson, HeaderWrittenAndReadBack) {
    rapidjson::Document document;
    EXPECT_EQ(compact(ToJson(sampleHeader(), document.GetAllocator())), kHeaderText);
    rapidjson::Document read = parse(kHeaderText);
    tagBITMAPINFOHEADER back{};
    EXPECT_TRUE(FromJson(read, back));
    const tagBITMAPINFOHEADER expected = sampleHeader();
    // The header's members add up to 40 bytes without padding, so a byte comparison checks each of
    // them, including those no other expectation names.
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0);
    EXPECT_EQ(back.biHeight, -480);
}

TEST(BitmapJson, HeaderReaderTable) {
    struct Case {
        const char* name;
        const char* json;
        // The result is true for a non-empty object even if none of its members could be taken; an
        // empty object or an array gives false.
        bool result;
        uint32_t size;
        uint16_t planes;
        int32_t width;
    };
    // 70000 keeps its low 16 bits, and 70000 - 65536 = 4464. The 32-bit members behave
    // differently: a value out of range, of the wrong sign or with a fraction is skipped and the
    // old value stays. 4294967295 is the largest uint32 and is still read.
    const Case cases[] = {
        {"low 16 bits", R"({"biPlanes":70000})", true, 9, 4464, 9},
        {"negative unsigned is not read", R"({"biSize":-40})", true, 9, 9, 9},
        {"beyond int32", R"({"biWidth":3000000000})", true, 9, 9, 9},
        {"fraction", R"({"biWidth":640.0,"biSize":40.0})", true, 9, 9, 9},
        {"read", R"({"biWidth":-5,"biSize":4294967295})", true, 4294967295U, 9, -5},
        {"empty object", "{}", false, 9, 9, 9},
        {"array", "[40]", false, 9, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        // Each member starts at 9, so a 9 afterwards means the reader left it alone.
        tagBITMAPINFOHEADER header{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        EXPECT_EQ(FromJson(document, header), c.result);
        EXPECT_EQ(header.biSize, c.size);
        EXPECT_EQ(header.biPlanes, c.planes);
        EXPECT_EQ(header.biWidth, c.width);
        // No row names biHeight, so it must keep its 9: the reader doesn't clear members that are
        // missing from the text.
        EXPECT_EQ(header.biHeight, 9);
    }
}

TEST(BitmapJson, PaletteEntries) {
    rapidjson::Document document;
    EXPECT_EQ(compact(ToJson(tagRGBQUAD{1, 2, 255, 0}, document.GetAllocator())),
              R"({"rgbBlue":1,"rgbGreen":2,"rgbRed":255,"rgbReserved":0})");
    // The low-bit rule applies to bytes too: 300 - 256 = 44. The -1 is negative and 7.0 is a
    // floating-point number, so green and red keep their 9, as does the missing reserved byte.
    rapidjson::Document read = parse(R"({"rgbBlue":300,"rgbGreen":-1,"rgbRed":7.0})");
    tagRGBQUAD entry{9, 9, 9, 9};
    EXPECT_TRUE(FromJson(read, entry));
    EXPECT_EQ(entry.rgbBlue, 44);
    EXPECT_EQ(entry.rgbGreen, 9);
    EXPECT_EQ(entry.rgbRed, 9);
    EXPECT_EQ(entry.rgbReserved, 9);
}

// Joins copies of one element into a JSON array, with a comma before each element but the first; a
// count of 0 gives "[]". The element is inserted as it stands, so it must be valid JSON.
std::string entries(int count, const char* entry) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",");
        text += entry;
    }
    return text + "]";
}

TEST(BitmapJson, WholeBlock) {
    // Zeroing matters here because all palette entries are written, and the expected text has
    // zeros in each of them.
    tagBITMAPINFO info{};
    info.bmiHeader = sampleHeader();
    rapidjson::Document document;
    const std::string text = compact(ToJson(info, document.GetAllocator()));
    const std::string zero = R"({"rgbBlue":0,"rgbGreen":0,"rgbRed":0,"rgbReserved":0})";
    EXPECT_EQ(text, std::string(R"({"bmiHeader":)") + kHeaderText + R"(,"bmiColors":)" +
                        entries(256, zero.c_str()) + "}")
        << "all 256 entries, also for a 24-bit image";

    struct Case {
        const char* name;
        std::string json;
        bool result;
        int filled;  // entries that took the element
        bool headerRead;
    };
    const std::string one = R"({"rgbBlue":1,"rgbGreen":1,"rgbRed":1,"rgbReserved":1})";
    // The first row has more elements than the palette can hold, so elements from index 256 on
    // must be dropped and not written past the struct. In the third row, colours of the wrong type
    // don't stop the header from being read.
    const Case cases[] = {
        {"300 elements fill 256", R"({"bmiColors":)" + entries(300, one.c_str()) + "}", true, 256, false},
        {"10 elements fill 10", R"({"bmiHeader":{"biWidth":5},"bmiColors":)" + entries(10, one.c_str()) + "}",
         true, 10, true},
        {"colours not an array", R"({"bmiHeader":{"biWidth":5},"bmiColors":{}})", true, 0, true},
        {"empty object", "{}", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document read = parse(c.json);
        auto block = std::make_unique<tagBITMAPINFO>();
        // Filling each byte with 9 marks the whole block as untouched: an unread rgbRed is 9 and
        // an unread biWidth is 0x09090909.
        std::memset(block.get(), 9, sizeof(tagBITMAPINFO));
        EXPECT_EQ(FromJson(read, *block), c.result);
        // With 10 elements, entries 0 to 9 hold 1 and entries 10 to 255 still hold 9, so a short
        // array leaves the rest of the palette as it was.
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(block->bmiColors[i].rgbRed, i < c.filled ? 1 : 9) << i;
        }
        EXPECT_EQ(block->bmiHeader.biWidth, c.headerRead ? 5 : 0x09090909);
    }
}

TEST(BitmapJson, RoundTripsGiveTheSameText) {
    auto info = std::make_unique<tagBITMAPINFO>();
    info->bmiHeader = sampleHeader();
    for (int i = 0; i < 256; ++i) {
        // The four bytes follow different patterns, so swapped channels would show. Entry 100 is
        // 100, 155, 44 and 0, where 44 is the low byte of 300.
        info->bmiColors[i] = tagRGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                        static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i & 1)};
    }
    rapidjson::Document document;
    const std::string text = compact(ToJson(*info, document.GetAllocator()));
    rapidjson::Document read = parse(text);
    auto back = std::make_unique<tagBITMAPINFO>();
    ASSERT_TRUE(FromJson(read, *back));
    EXPECT_EQ(compact(ToJson(*back, document.GetAllocator())), text);
    // Equal texts could hide a member that is neither written nor read, so the blocks are compared
    // byte by byte as well.
    EXPECT_EQ(std::memcmp(back.get(), info.get(), sizeof(tagBITMAPINFO)), 0);

    // Entry 7 holds 7, 248, 21 and 1, four different values, for the round trip of a single entry.
    const std::string entry = compact(ToJson(info->bmiColors[7], document.GetAllocator()));
    rapidjson::Document entryRead = parse(entry);
    tagRGBQUAD entryBack{};
    ASSERT_TRUE(FromJson(entryRead, entryBack));
    EXPECT_EQ(compact(ToJson(entryBack, document.GetAllocator())), entry);
}

}  // namespace
