// The Images result and the joined two-page image: values merged and replaced by their origin,
// page images ordered by light, chip origins and original chip data, an existing result taken
// over, the JPEG text checked by decoding it with PIL, and the join of a two-page document.
#include "common/container/pages/images_result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/pages/page_image_support.h"
#include "common/container/record_test_support.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/strings/base64.h"
#include "imaging/image_saving.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::container::generateId3x2Image;
using common::container::generateImagesContainer;
using common::container::getSourceName;
using common::container::RclHolder;
using pages_test::NoisyImage;
using paravon_test::resultRecord;

// The interpreter must have PIL installed, since every check that goes through decoded() runs this
// binary and expects it to succeed.
constexpr const char* kPython = "/usr/bin/python3";

// The record refers to the caller's payload, so each test keeps its payloads and images alive for
// as long as the holders that use them. The defaults give page 0, light 0 and list index 0, and a
// test overrides just the part of the origin it is about.
TResultContainer held(int type, void* payload, int page = 0, uint32_t light = 0, int listIdx = 0) {
    TResultContainer record = resultRecord(type, payload, page, listIdx);
    record.light = light;
    record.buf_length = 8;
    return record;
}

// Checks on the way that exactly one record of type 37 exists, so a result stored twice fails
// here. The returned reference points into the holder's record and is valid only while that holder
// lives and keeps it.
const TImagesResult& imagesOf(const RclHolder& holder) {
    const std::vector<TResultContainer*> found = holder.getRcList(37);
    EXPECT_EQ(found.size(), 1u);
    return *static_cast<const TImagesResult*>(found.front()->buffer);
}

// Takes the first field with this type and gives nullptr when there is none. The pointer leads
// into the result's own list, so it must not outlive the holder behind the result.
const TImageField* fieldOf(const TImagesResult& result, uint32_t type) {
    for (uint32_t i = 0; i < result.fieldCount; ++i) {
        if (result.fieldList[i].fieldType == type) {
            return &result.fieldList[i];
        }
    }
    return nullptr;
}

// Width, height and mode of a base64 JPEG text, as PIL decodes it.
std::string decoded(const std::string& base64Text) {
    // The text travels through a file and not as an argument, so its length is not bound by what a
    // command line can hold.
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("image.b64"),
                            std::vector<unsigned char>(base64Text.begin(), base64Text.end()));
    // With validate=True, b64decode raises on any character outside the base64 alphabet, so a line
    // break or stray byte in the value makes the tool fail. The output is format, width, height
    // and the decoded byte count, as in "JPEG 12 10 n". Callers compare only the leading part,
    // because n depends on the encoder.
    const auto result = paravon_test::runTool(
        std::string(kPython) + " -c 'import base64,io,sys; from PIL import Image; " +
        "data = base64.b64decode(open(sys.argv[1]).read(), validate=True); im = "
        "Image.open(io.BytesIO(data)); " +
        "print(im.format, im.size[0], im.size[1], len(data))' " + dir.file("image.b64"));
    EXPECT_TRUE(result.ok);
    // Cuts at the first newline. If there is none, find gives npos and substr keeps the whole
    // output.
    return result.output.substr(0, result.output.find('\n'));
}

// The table also covers the edges of the chip range: 101, 104 and 105 are RFID, while their
// neighbours 100 and 106 fall to UNKNOWN, as does 0.
TEST(ImagesResult, SourceNames) {
    struct Case {
        unsigned type;
        const char* name;
    } const cases[] = {
        {1, "VISUAL"},   {2, "VISUAL"},    {6, "VISUAL"},    {16, "VISUAL"},      {17, "VISUAL"},
        {27, "VISUAL"},  {3, "MRZ"},       {7, "MRZ"},       {5, "BARCODE"},      {18, "BARCODE"},
        {19, "BARCODE"}, {25, "MAGNETIC"}, {26, "MAGNETIC"}, {29, "FINGERPRINT"}, {38, "FINGERPRINT"},
        {32, "LIVE"},    {35, "EXTERNAL"}, {101, "RFID"},    {104, "RFID"},       {105, "RFID"},
        {36, "UNKNOWN"}, {0, "UNKNOWN"},   {106, "UNKNOWN"}, {100, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        // The type is streamed into the message, because a failing name alone would not tell which
        // row it came from.
        EXPECT_EQ(getSourceName(c.type), c.name) << c.type;
    }
}

TEST(ImagesResult, ValuesOfOneOriginReplaceEachOtherAndOthersAppend) {
    // The two images differ in size, 16 by 20 and 12 by 10, so the decoded dimensions later tell
    // which of them ended up in a value.
    NoisyImage portrait(16, 20, 24, 1);
    NoisyImage other(12, 10, 8, 2);
    TDocGraphicField firstFields[1]{};
    firstFields[0].FieldType = 201;
    firstFields[0].FieldRect = {5, 6, 21, 26};
    // This is a plain struct copy that shares the header and pixels with the NoisyImage, so
    // portrait has to stay alive while the field is used.
    firstFields[0].image = *portrait.raw();
    TDocGraphicField secondFields[2]{};
    secondFields[0] = firstFields[0];
    secondFields[0].image = *other.raw();
    secondFields[1].FieldType = 201;  // a field without pixels is skipped
    TDocGraphicsInfo first{1, firstFields};
    TDocGraphicsInfo second{2, secondFields};
    TDocGraphicsInfo otherLight{1, firstFields};
    // The order matters. The first two records agree in type 6, page 0 and light 6, so the later
    // one replaces the earlier; the third differs only in light 128 and is appended. Three records
    // with four fields thus end as one field with two values.
    std::vector<TResultContainer> records = {held(6, &first, 0, 6), held(6, &second, 0, 6),
                                             held(6, &otherLight, 0, 128)};
    RclHolder source(paravon_test::listOf(records), true);
    RclHolder target;
    generateImagesContainer(source, target);

    const TImagesResult& result = imagesOf(target);
    ASSERT_EQ(result.fieldCount, 1u);
    const TImageField& field = result.fieldList[0];
    EXPECT_EQ(field.fieldType, 201u);
    ASSERT_NE(paravon::test::value(field.fieldName), nullptr);
    ASSERT_EQ(field.valueCount, 2u);
    // The second image replaced the first; the other light follows.
    EXPECT_EQ(decoded(field.valueList[0].value).substr(0, 10), "JPEG 12 10");
    EXPECT_EQ(field.valueList[0].lightIndex, 6u);
    EXPECT_EQ(decoded(field.valueList[1].value).substr(0, 10), "JPEG 16 20");
    EXPECT_EQ(field.valueList[1].lightIndex, 128u);
    for (uint32_t i = 0; i < 2; ++i) {
        const TImageFieldValue& value = field.valueList[i];
        EXPECT_STREQ(value.source, "VISUAL");
        EXPECT_EQ(value.containerType, 6u);
        // The rectangle {5, 6, 21, 26} comes through unchanged for both values. With no chip
        // record in the source, the data group stays 0 and there is no original value.
        EXPECT_EQ(value.fieldRect.right, 21);
        EXPECT_EQ(value.rfidOrigin.dg, 0);
        EXPECT_EQ(paravon::test::value(value.originalValue), nullptr);
    }
    // Three records of type 6 register their source once, not once per record.
    ASSERT_EQ(result.availableSourceCount, 1u);
    EXPECT_STREQ(result.availableSourceList[0].source, "VISUAL");
    EXPECT_EQ(result.availableSourceList[0].containerType, 6u);

    // The result record itself belongs to page 0 and light 0, whatever the lights of the values
    // inside it.
    const std::vector<TResultContainer*> stored = target.getRcList(37);
    EXPECT_EQ(stored.front()->buf_length, 8u);
    EXPECT_EQ(stored.front()->page_idx, 0);
    EXPECT_EQ(stored.front()->light, 0u);
}

TEST(ImagesResult, PageImagesByLightUnderTheirOwnType) {
    NoisyImage uv(8, 6, 8, 1);
    NoisyImage white(10, 4, 24, 2);
    NoisyImage uncropped(6, 6, 8, 3);
    // The lights arrive as 128, 256, 6 and must leave as 6, 128, 256, so list order cannot pass by
    // accident. The last record has no payload and is skipped, which makes three values out of
    // four records.
    std::vector<TResultContainer> records = {held(1, uv.raw(), 0, 128), held(16, uncropped.raw(), 0, 256),
                                             held(1, white.raw(), 0, 6), held(1, nullptr, 0, 6)};
    RclHolder source(paravon_test::listOf(records), true);
    RclHolder target;
    generateImagesContainer(source, target);
    const TImageField* field = fieldOf(imagesOf(target), 207);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->valueCount, 3u);
    EXPECT_EQ(field->valueList[0].lightIndex, 6u);
    EXPECT_EQ(decoded(field->valueList[0].value).substr(0, 9), "JPEG 10 4");
    EXPECT_EQ(field->valueList[1].lightIndex, 128u);
    EXPECT_EQ(field->valueList[2].lightIndex, 256u);  // unlisted lights last
    EXPECT_EQ(field->valueList[2].containerType, 16u);
    for (uint32_t i = 0; i < 3; ++i) {
        const tagRECT& rect = field->valueList[i].fieldRect;
        // The OR of the four sides is 0 only if each side is 0, so one comparison covers the whole
        // rectangle.
        EXPECT_EQ(rect.left | rect.top | rect.right | rect.bottom, 0);
    }
}

TEST(ImagesResult, ChipImagesCarryTheirOriginAndOriginalData) {
    NoisyImage face(8, 8, 24, 4);
    TDocGraphicField chipField{};
    chipField.FieldType = 201;
    // For a chip image the rectangle carries the origin instead of a position: left 2 is the data
    // group, top 117 the tag, right 0 the tag entry and bottom 1 the entry view. The checks below
    // read the four numbers back from rfidOrigin.
    chipField.FieldRect = {2, 117, 0, 1};
    chipField.image = *face.raw();
    TDocGraphicsInfo chipImages{1, &chipField};
    unsigned char original[] = {0xFF, 0xD8, 0x01, 0x02, 0x03};
    TOriginalRFIDGraphics originalField{};
    originalField.FieldType = 201;
    originalField.RFID_OriginDG = 2;
    originalField.Buf_Length = sizeof original;
    originalField.Buffer = original;
    TOriginalRFIDGraphicsInfo originals{1, &originalField};
    // The original in the 105 record is found for the image in the 103 record when field type 201
    // and data group 2 both agree. The trailing 1 is the list index of the image record, matching
    // the originalPageIndex expected below.
    std::vector<TResultContainer> records = {held(103, &chipImages, 0, 0, 1), held(105, &originals)};
    RclHolder source(paravon_test::listOf(records), true);
    RclHolder target;
    generateImagesContainer(source, target);
    const TImageField* field = fieldOf(imagesOf(target), 201);
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->valueCount, 1u);
    const TImageFieldValue& value = field->valueList[0];
    EXPECT_EQ(value.rfidOrigin.dg, 2);
    EXPECT_EQ(value.rfidOrigin.dgTag, 117);
    EXPECT_EQ(value.rfidOrigin.tagEntry, 0);
    EXPECT_EQ(value.rfidOrigin.entryView, 1);
    EXPECT_STREQ(value.source, "RFID");
    EXPECT_EQ(value.originalPageIndex, 1u);
    // The original bytes are encoded as they are, with no image decoding: FF D8 01 gives "/9gB"
    // and the remaining 02 03 gives "AgM=". Five such bytes would not decode as a picture.
    EXPECT_STREQ(value.originalValue, "/9gBAgM=");

    // A data group that does not match keeps no original.
    originalField.RFID_OriginDG = 3;
    RclHolder again;
    generateImagesContainer(source, again);
    EXPECT_EQ(paravon::test::value(fieldOf(imagesOf(again), 201)->valueList[0].originalValue), nullptr);
}

TEST(ImagesResult, AnExistingResultIsTakenOverAndReplacedInTheTarget) {
    // An earlier result with a page image and a portrait, held by the holder that is both source
    // and target.
    char earlierPage[] = "page";
    char earlierPortrait[] = "portrait";
    char visual[] = "VISUAL";
    TImageFieldValue pageValue{};
    pageValue.value = earlierPage;
    pageValue.containerType = 1;
    pageValue.lightIndex = 6;
    // Container type 1 and light 6 equal those of the new page image, but this value is on page 1
    // and the new one on page 0. The two are therefore kept side by side and neither replaces the
    // other.
    pageValue.pageIndex = 1;
    TImageFieldValue portraitValue{};
    portraitValue.value = earlierPortrait;
    portraitValue.containerType = 6;
    // The fields are given as 207 before 201, while the result is expected with 201 first, so the
    // merge must also order fields by type.
    TImageField earlierFields[2] = {{207, nullptr, 1, &pageValue}, {201, nullptr, 1, &portraitValue}};
    TImageSource earlierSource{visual, 1};
    TImagesResult earlier{2, earlierFields, 1, &earlierSource};

    NoisyImage white(10, 4, 24, 2);
    std::vector<TResultContainer> records = {held(37, &earlier), held(1, white.raw(), 0, 6)};
    RclHolder holder(paravon_test::listOf(records), true);
    // A null Json::Value means no parameters and so no size limit. Because source and target are
    // one holder, the earlier result has to be read before its record is removed.
    generateImagesContainer(Json::Value(), holder, holder);

    EXPECT_EQ(holder.getRcList(37).size(), 1u);
    // The old record stood first in the list. Finding type 37 at the back shows that it was
    // removed and a new record appended, not edited in place.
    EXPECT_EQ(holder.getRcList().back()->result_type, 37);
    const TImagesResult& result = imagesOf(holder);
    ASSERT_EQ(result.fieldCount, 2u);
    EXPECT_EQ(result.fieldList[0].fieldType, 201u);
    EXPECT_EQ(result.fieldList[1].fieldType, 207u);
    ASSERT_EQ(result.fieldList[1].valueCount, 2u);
    EXPECT_STREQ(result.fieldList[1].valueList[0].value, "page");
    EXPECT_NE(paravon::test::value(result.fieldList[1].valueList[0].value), earlierPage);  // a deep copy
    EXPECT_EQ(decoded(result.fieldList[1].valueList[1].value).substr(0, 9), "JPEG 10 4");
    ASSERT_EQ(result.availableSourceCount, 1u);  // the page images' source was registered already
    EXPECT_STREQ(result.fieldList[0].valueList[0].value, "portrait");
}

TEST(ImagesResult, JpegSizeLimitFromTheParameters) {
    // Noise compresses poorly, so this image of 120 * 90 * 3 = 32400 raw bytes gives the limit
    // below something to do.
    NoisyImage noise(120, 90, 24, 9);
    std::vector<TResultContainer> records = {held(1, noise.raw(), 0, 6)};
    RclHolder source(paravon_test::listOf(records), true);

    // Without a limit: quality 85 at full size.
    RclHolder unbounded;
    generateImagesContainer(source, unbounded);
    const std::string full = fieldOf(imagesOf(unbounded), 207)->valueList[0].value;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // Encoding the same image directly at quality 85 and comparing the full text pins both the
    // quality and the untouched size, which a check of the dimensions alone would not.
    ASSERT_EQ(imaging::WriteToBufferAsJpeg(*noise.raw(), &bytes, &length, 85), 0);
    EXPECT_EQ(full, common::base64::Encoder(bytes, length).toString());
    EXPECT_EQ(decoded(full).substr(0, 11), "JPEG 120 90");

    Json::Value params;
    params["processParam"]["jpegImageSizeMax"] = 6000;
    RclHolder bounded;
    generateImagesContainer(params, source, bounded);
    const std::string small = decoded(fieldOf(imagesOf(bounded), 207)->valueList[0].value);
    // The number after the last space is the byte count of the decoded JPEG, so the limit is
    // checked on the image data and not on the longer base64 text: 5999 bytes would already take
    // 8000 characters.
    EXPECT_LT(std::stoi(small.substr(small.rfind(' ') + 1)), 6000) << small;

    // A negative number, a string and a fraction are not usable limits. Each must give exactly the
    // unlimited text, with no error and no attempt at conversion.
    for (const Json::Value& odd : {Json::Value(-5), Json::Value("6000"), Json::Value(1.5)}) {
        params["processParam"]["jpegImageSizeMax"] = odd;
        RclHolder oddTarget;
        generateImagesContainer(params, source, oddTarget);
        EXPECT_EQ(fieldOf(imagesOf(oddTarget), 207)->valueList[0].value, full);
    }
}

TEST(ImagesResult, NothingToTakeGivesAnEmptyResultThatStillReplaces) {
    std::vector<TResultContainer> none;
    RclHolder source(paravon_test::listOf(none), true);
    TImagesResult stale{};
    // Two stale results are planted so that the single record found afterwards proves that both
    // were removed, not just the first.
    std::vector<TResultContainer> staleRecords = {held(37, &stale), held(37, &stale)};
    RclHolder target(paravon_test::listOf(staleRecords), true);
    generateImagesContainer(source, target);
    const std::vector<TResultContainer*> found = target.getRcList(37);
    ASSERT_EQ(found.size(), 1u);
    // The stale result has a field count of 0 as well, so only the pointer comparison shows that
    // the payload is a new one.
    EXPECT_NE(paravon::test::value(found.front()->buffer), static_cast<void*>(&stale));
    EXPECT_EQ(static_cast<TImagesResult*>(found.front()->buffer)->fieldCount, 0u);
}

// A two-page document: a candidate with a description of the format on each page.
struct TwoPages {
    // The candidate points at this member, so an object must stay where it was built: a copy's
    // candidate would still point into the source object. One candidate serves the records of all
    // pages.
    TFDSIDList description{};
    TOneCandidate candidate{};
    std::vector<TResultContainer> records;

    explicit TwoPages(uint32_t format) {
        description.dFormat = format;
        candidate.FDSIDList = &description;
    }
};

TEST(ImagesResult, TwoPagesJoinAtTheWiderPagesSizeAndResolution) {
    // Each page is filled with one grey value, 50 and 200, which scaling leaves unchanged. A
    // single pixel of the joined image then tells which page it came from.
    NoisyImage first(1000, 600, 8, 1, 11811, 50);
    NoisyImage second(1200, 700, 8, 2, 15000, 200);
    NoisyImage infrared(50, 50, 8, 3, 11811, 9);
    TwoPages document(2);
    // The image under light 24 comes before the usable one of page 0 and is filled with 9, so
    // picking the first image of a page would show up in the pixels. Light 0x800000 is accepted
    // for page 0 just as light 6 is for page 1.
    document.records = {held(9, &document.candidate, 0), held(1, infrared.raw(), 0, 24),
                        held(1, first.raw(), 0, 0x800000), held(9, &document.candidate, 1),
                        held(1, second.raw(), 1, 6)};
    RclHolder holder(paravon_test::listOf(document.records), true);
    ASSERT_EQ(generateId3x2Image(holder), 0);
    // The joined image is stored as another type 1 record on page 2, the next index after the
    // source pages 0 and 1. It carries light 6 even though the first page came with 0x800000.
    const std::vector<TResultContainer*> joined = holder.getRcList(1, 2);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined.front()->light, 6u);
    EXPECT_EQ(joined.front()->buf_length, 8u);
    const auto* image = static_cast<const TRawImageContainer*>(joined.front()->buffer);
    const tagBITMAPINFOHEADER& info = image->bmi->bmiHeader;
    // Both halves take the size of the wider page, 1200 by 700, which gives the height 2 * 700 =
    // 1400. The first page is stretched from 1000 by 600, so its own proportions are not kept.
    EXPECT_EQ(info.biWidth, 1200);
    EXPECT_EQ(info.biHeight, 1400);
    EXPECT_EQ(info.biXPelsPerMeter, 15000);
    EXPECT_EQ(info.biYPelsPerMeter, 15000);
    // Stored rows 0 to 699 hold the first page, the rows above it the second.
    const int stride = (1200 + 3) / 4 * 4;
    EXPECT_EQ(image->bits[0], 50);
    EXPECT_EQ(image->bits[699L * stride + 1199], 50);
    EXPECT_EQ(image->bits[700L * stride], 200);
    EXPECT_EQ(image->bits[1399L * stride + 600], 200);
}

TEST(ImagesResult, TwoPagesJoinOnlyWhenEverythingIsThere) {
    NoisyImage grey(40, 30, 8, 1);
    NoisyImage colour(40, 30, 24, 2);
    NoisyImage greyToo(60, 30, 8, 3);
    // Each case breaks one condition of an otherwise joinable document: the format, the candidate
    // on the second page, the light of the second image, or equal bit depths (8 against 24).
    struct Case {
        const char* name;
        uint32_t format;
        bool secondCandidate;
        NoisyImage* secondImage;
        uint32_t secondLight;
    } cases[] = {
        {"another format", 0, true, &greyToo, 6},
        {"one candidate", 2, false, &greyToo, 6},
        {"no white image", 2, true, &greyToo, 128},
        {"different pixel formats", 2, true, &colour, 6},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoPages document(c.format);
        document.records = {held(9, &document.candidate, 0), held(1, grey.raw(), 0, 6),
                            held(1, c.secondImage->raw(), 1, c.secondLight)};
        if (c.secondCandidate) {
            document.records.push_back(held(9, &document.candidate, 1));
        }
        RclHolder holder(paravon_test::listOf(document.records), true);
        // A refused join returns 1 and must also leave the holder as it was, so the record count
        // is taken before the call.
        const size_t before = holder.getRcList().size();
        EXPECT_EQ(generateId3x2Image(holder), 1);
        EXPECT_EQ(holder.getRcList().size(), before);
    }
    // A third page: not two pages.
    TwoPages three(2);
    // Pages 0 and 1 alone would be joinable. A candidate on page 2, even without an image, is
    // enough to make the join refuse.
    three.records = {held(9, &three.candidate, 0), held(1, grey.raw(), 0, 6), held(9, &three.candidate, 1),
                     held(1, greyToo.raw(), 1, 6), held(9, &three.candidate, 2)};
    RclHolder holder(paravon_test::listOf(three.records), true);
    EXPECT_EQ(generateId3x2Image(holder), 1);
}

}  // namespace
