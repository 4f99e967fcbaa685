// Image and byte records as JSON: the raw-image list with its count rules, graphic fields with
// their image and name, chip images and binary blocks with base64 bytes ("Data" over "Buffer"
// without a leak under LeakSanitizer), the list writers, and write-read-write round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/container/json/images/records_graphics_json.h"
#include "common/container/raw_image.h"
#include "common/container/records_device.h"
#include "common/container/records_device_copy.h"
#include "common/container/records_graphics.h"
#include "common/container/records_graphics_copy.h"
#include "common/strings/base64.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;

// A 4 x 2 8-bit image in the explicit form; `tag` is its first pixel.
std::string explicitImage(int tag) {
    // Eight bytes for 4 x 2 pixels of one byte each. A row of 4 bytes already ends on a 4-byte
    // boundary, so it needs no padding, and biSizeImage is the same 8.
    std::string pixels(8, '\0');
    pixels[0] = static_cast<char>(tag);
    return R"({"bmi":{"bmiHeader":{"biWidth":4,"biHeight":2,"biBitCount":8,"biSizeImage":8}},"bits":")" +
           common::base64::Encoder(pixels, common::Base64Rfc4648::Standard).toString() + "\"}";
}

// The images are numbered from 1, so imageArray(2) has first pixels 1 and 2. No image starts with
// 0, which keeps a read image distinct from zeroed memory.
std::string imageArray(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + explicitImage(i + 1);
    }
    return text + "]";
}

TEST(RawImageListJson, CountAndArray) {
    struct Case {
        const char* name;
        std::string json;
        int32_t count;
        bool allocated;
        int read;  // leading records holding an image
    };
    // A moderate count above the array is kept and the extra records stay empty: 5 claimed with 2
    // images gives five records, two of them filled. A claim of 2000000000 is cut to the 2 images
    // present. A missing count gives 0 with an array allocated, whereas a negative one gives 0 and
    // no array.
    const Case cases[] = {
        {"count below the array", R"({"Count":3,"Images":)" + imageArray(5) + "}", 3, true, 3},
        {"count above the array", R"({"Count":5,"Images":)" + imageArray(2) + "}", 5, true, 2},
        {"no count", R"({"Images":)" + imageArray(2) + "}", 0, true, 0},
        {"no images", R"({"Count":2})", 2, false, 0},
        {"images not an array", R"({"Count":2,"Images":{}})", 2, false, 0},
        {"negative count", R"({"Count":-2,"Images":)" + imageArray(2) + "}", 0, false, 0},
        // A count from outside does not size an allocation on its own.
        {"count far beyond the array", R"({"Count":2000000000,"Images":)" + imageArray(2) + "}", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TRawImageContainerList list{};
        EXPECT_TRUE(FromJson(document, list));
        EXPECT_EQ(list.Count, c.count);
        const TRawImageContainer* const images = list.Images;
        EXPECT_EQ(images != nullptr, c.allocated);
        // The loop follows the list's count, not the number of images in the text, so it also
        // visits the records past the last image and expects null pointers there.
        for (int i = 0; images != nullptr && i < list.Count; ++i) {
            if (i < c.read) {
                ASSERT_NE(images[i].bits, nullptr) << i;
                // The first pixel is the number imageArray gave the image, so this checks that the
                // images kept their order.
                EXPECT_EQ(images[i].bits[0], i + 1);
            } else {
                EXPECT_EQ(images[i].bmi, nullptr) << i;
                EXPECT_EQ(images[i].bits, nullptr) << i;
            }
        }
        // The list is a local, so Clear fits: it frees the images without trying to free the list
        // record.
        common::container::Clear(&list);
    }
    rapidjson::Document empty = parse("{}");
    TRawImageContainerList list{};
    EXPECT_FALSE(FromJson(empty, list));
}

TEST(RawImageListJson, Writer) {
    EXPECT_EQ(written(TRawImageContainerList{3, nullptr}), R"({"Count":3,"Images":[]})");
    common::container::RawImagePtr image = common::container::createRic(4, 2, 1);
    // This copies the pointers, not the blocks. The image behind them still belongs to the
    // RawImagePtr, so one, and the array built from it below, are not released here.
    TRawImageContainer one = *image;
    const std::string text = written(TRawImageContainerList{1, &one});
    rapidjson::Document document = parse(text);
    ASSERT_TRUE(document["Images"].IsArray());
    ASSERT_EQ(document["Images"].Size(), 1U);
    // The writer emits an encoded file with its format, not the explicit header and pixels that
    // the reader also accepts in the test above.
    EXPECT_STREQ(document["Images"][0]["format"].GetString(), ".jpg");
    EXPECT_EQ(written(TRawImageContainerList{0, &one}), R"({"Count":0,"Images":[]})");

    // Write, read, write: the same list of two images, each decoded again from its file (the JPEG
    // bytes themselves may differ after a second lossy encoding).
    TRawImageContainer two[2] = {one, one};
    rapidjson::Document first = parse(written(TRawImageContainerList{2, two}));
    TRawImageContainerList back{};
    ASSERT_TRUE(FromJson(first, back));
    ASSERT_EQ(back.Count, 2);
    const TRawImageContainer* const images = back.Images;
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images[1].bmi->bmiHeader.biWidth, 4);
    rapidjson::Document second = parse(written(back));
    // The encoded text is blanked in both documents so that the comparison below covers the
    // remaining members. It changes the parsed documents and not the image records.
    for (rapidjson::Document* listDocument : {&first, &second}) {
        for (rapidjson::Value& entry : (*listDocument)["Images"].GetArray()) {
            entry["image"].SetString("");
        }
    }
    EXPECT_EQ(compact(second), compact(first));
    common::container::Clear(&back);
}

TEST(GraphicFieldJson, PortraitNameAndRoundTrip) {
    TDocGraphicField field{};
    field.FieldType = 201;
    field.FieldRect = {10, 20, 650, 500};
    std::strcpy(field.FieldName, "Portrait");
    common::container::RawImagePtr portrait = common::container::createRic(640, 480, 3);
    // The size is stride times height, so any padding at the row ends is filled as well. The
    // remainder keeps the values between 0 and 199.
    for (size_t i = 0; i < static_cast<size_t>(common::container::getImageStride(640, 3)) * 480; ++i) {
        portrait->bits[i] = static_cast<unsigned char>(i % 200);
    }
    // The field borrows the blocks of portrait. memcpy moves the container as raw bytes, so it
    // makes no demand on how the member is aligned in its record.
    std::memcpy(&field.image, portrait.get(), sizeof(TRawImageContainer));

    const std::string text = written(field);
    rapidjson::Document document = parse(text);
    EXPECT_EQ(document["FieldType"].GetInt(), 201);
    EXPECT_STREQ(document["FieldName"].GetString(), "Portrait");
    EXPECT_STREQ(document["image"]["format"].GetString(), ".jpg");
    EXPECT_EQ(compact(document["FieldRect"]), R"({"bottom":500,"left":10,"right":650,"top":20})");

    TDocGraphicField back{};
    ASSERT_TRUE(FromJson(document, back));
    TRawImageContainer image;
    // The image is copied into an aligned local before its pointers are read. The blocks still
    // belong to back and are released through it.
    std::memcpy(&image, &back.image, sizeof(image));
    ASSERT_NE(image.bmi, nullptr) << "decoded again from the written file";
    EXPECT_EQ(image.bmi->bmiHeader.biWidth, 640);
    EXPECT_EQ(image.bmi->bmiHeader.biHeight, 480);
    EXPECT_EQ(back.FieldType, 201);
    EXPECT_STREQ(back.FieldName, "Portrait");
    // Written again, every member but the re-encoded JPEG is the same text (JPEG is lossy, so the
    // second encoding need not repeat the first byte for byte).
    rapidjson::Document reread = parse(written(back));
    // Both images are replaced with the same empty object, which leaves type, rectangle and name
    // to be compared.
    reread["image"].SetObject();
    document["image"].SetObject();
    EXPECT_EQ(compact(reread), compact(document));
    common::container::Delete(back);
    // Drops the borrowed pointers, so portrait remains the one owner of its blocks.
    std::memset(&field.image, 0, sizeof(field.image));
}

TEST(GraphicFieldJson, NamesAndGate) {
    struct Case {
        const char* name;
        std::string json;
        std::string fieldName;
    };
    // A missing name or one that is not text empties the field, but a name that is too long leaves
    // the previous one. 255 bytes plus the terminator take 256, and one more byte no longer fits.
    const Case cases[] = {
        {"no name gives the empty name", R"({"FieldType":1})", ""},
        {"name not a text", R"({"FieldName":5})", ""},
        {"255 bytes fit", R"({"FieldName":")" + std::string(255, 'n') + "\"}", std::string(255, 'n')},
        {"256 bytes leave the name", R"({"FieldName":")" + std::string(256, 'n') + "\"}", "Kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TDocGraphicField field{};
        // A name set beforehand shows the difference between a field the reader emptied and one it
        // left as it was.
        std::strcpy(field.FieldName, "Kept");
        EXPECT_TRUE(FromJson(document, field));
        EXPECT_EQ(std::string(field.FieldName), c.fieldName);
        TRawImageContainer image;
        std::memcpy(&image, &field.image, sizeof(image));
        EXPECT_EQ(image.bmi, nullptr);
    }
    rapidjson::Document empty = parse("{}");
    TDocGraphicField field{};
    field.FieldType = 3;
    EXPECT_FALSE(FromJson(empty, field));
    // An empty object is turned away before anything is written, so the type set above is still 3.
    EXPECT_EQ(field.FieldType, 3);

    TDocGraphicField noImage{};
    EXPECT_EQ(
        written(noImage),
        R"({"FieldType":0,"FieldRect":{"bottom":0,"left":0,"right":0,"top":0},"FieldName":"","image":{}})");
}

TEST(ChipGraphicsJson, BufferAndRoundTrip) {
    unsigned char bytes[] = {1, 2, 3};
    TOriginalRFIDGraphics graphics{201, 2, 2, 0x5F2E, 1, -1, 3, bytes};
    const std::string text = written(graphics);
    // The text carries no Buf_Length. The bytes 1, 2, 3 become AQID, and the reader takes the
    // length of 3 from the decoded bytes. The tag is written in decimal, 0x5F2E being 95 * 256 +
    // 46 = 24366, and the view of -1 keeps its sign.
    EXPECT_EQ(text, R"({"FieldType":201,"GraphicsType":2,"RFID_OriginDG":2,"RFID_OriginDGTag":24366,)"
                    R"("RFID_OriginTagEntry":1,"RFID_OriginEntryView":-1,"Buffer":"AQID"})");
    rapidjson::Document document = parse(text);
    TOriginalRFIDGraphics back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(back.Buf_Length, 3U);
    EXPECT_EQ(written(back), text);
    // Just the record that was read owns its buffer. The one in graphics points to an array on the
    // stack and must not reach Delete.
    common::container::Delete(back);

    const std::string none = written(TOriginalRFIDGraphics{1, 0, 0, 0, 0, 0, 0, nullptr});
    EXPECT_NE(none.find(R"("Buffer":null)"), std::string::npos) << none;
    rapidjson::Document noBuffer = parse(none);
    TOriginalRFIDGraphics empty{};
    // A leftover length checks that a null buffer resets it. Otherwise the record would claim 7
    // bytes behind a null pointer.
    empty.Buf_Length = 7;
    ASSERT_TRUE(FromJson(noBuffer, empty));
    EXPECT_EQ(empty.Buf_Length, 0U);
    const unsigned char* const kept = empty.Buffer;
    EXPECT_EQ(kept, nullptr);

    TOriginalRFIDGraphics two[2] = {graphics, TOriginalRFIDGraphics{}};
    const std::string list = written(TOriginalRFIDGraphicsInfo{2, two});
    // rfind with position 0 can match just at the start, so this tests the beginning of the text:
    // the count, and the first entry directly after it.
    EXPECT_EQ(list.rfind(R"({"nFields":2,"pArrayFields":[{"FieldType":201,)", 0), 0U) << list;
    EXPECT_EQ(written(TOriginalRFIDGraphicsInfo{2, nullptr}), R"({"nFields":2,"pArrayFields":[]})");
}

TEST(BinaryDataJson, BufferAndData) {
    struct Case {
        const char* name;
        const char* json;
        int32_t length;
        std::string bytes;
    };
    // The length comes from the decoded bytes, not from the text: Zm9v gives 3 although Buf_Length
    // says 10, and without bytes it is 0. If both members are present Data wins, so the block
    // decoded from Buffer must not be lost. A data header up to its comma is skipped.
    const Case cases[] = {
        {"length without bytes", R"({"Buf_Length":10})", 0, ""},
        {"buffer", R"({"Buf_Length":10,"Buffer":"Zm9v"})", 3, "foo"},
        {"only data", R"({"Data":"YmFy"})", 3, "bar"},
        {"data over buffer", R"({"Buffer":"Zm9v","Data":"YmFyYg=="})", 4, "barb"},
        {"data with a header", R"({"Data":"data:application/octet-stream;base64,YmFy"})", 3, "bar"},
        {"buffer not text", R"({"Buffer":5,"Buf_Length":2})", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TBinaryData block{};
        EXPECT_TRUE(FromJson(document, block));
        EXPECT_EQ(block.Buf_Length, c.length);
        const unsigned char* const bytes = block.Buffer;
        // An empty expectation stands for a null pointer, not for an allocated buffer of length 0.
        if (c.bytes.empty()) {
            EXPECT_EQ(bytes, nullptr);
        } else {
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), c.bytes.size()), c.bytes);
        }
        // Released by the container model; LeakSanitizer reports any block the reader dropped.
        common::container::Delete(block);
    }
}

TEST(BinaryDataJson, WritersAndRoundTrip) {
    unsigned char bytes[] = {0xde, 0xad, 0xbe, 0xef};
    TBinaryData block{};
    block.FieldType = 104;
    std::strcpy(block.FieldName, "DG1");
    block.Buf_Length = 4;
    block.Buffer = bytes;
    const std::string text = written(block);
    // Unlike the chip images, this record writes its length next to the bytes. Four bytes take
    // eight base64 characters, the last two being padding.
    EXPECT_EQ(text, R"({"FieldType":104,"FieldName":"DG1","Buf_Length":4,"Buffer":"3q2+7w=="})");
    rapidjson::Document document = parse(text);
    TBinaryData back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(written(back), text);
    // The bytes of block are on the stack, so back is the one to release.
    common::container::Delete(back);

    // A null array is written as an empty one while the count of 2 is kept, the same rule as for
    // the chip image list.
    EXPECT_EQ(written(TDocBinaryInfo{2, nullptr}), R"({"nFields":2,"pArrayFields":[]})");
    // The first entry shares the stack bytes with block. The second is zeroed, so its buffer is
    // written as null and not as an empty string.
    TBinaryData two[2] = {block, TBinaryData{}};
    EXPECT_EQ(written(TDocBinaryInfo{2, two}),
              std::string(R"({"nFields":2,"pArrayFields":[)") + text +
                  R"(,{"FieldType":0,"FieldName":"","Buf_Length":0,"Buffer":null}]})");
}

}  // namespace
