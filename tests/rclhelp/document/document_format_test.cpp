// The document format of a result: from format records, the zone type, the chosen candidate,
// positions and page images, and the updates that fit page images and positions to a format.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/bitmap_info.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "rclhelp/document/document_format.h"
#include "support/result_records.h"

namespace {

using common::container::RawImagePtr;
using common::container::RclHolder;
using paravon_test::listOf;
using paravon_test::resultRecord;

// Format records keep the number in the buffer pointer itself, so that pointer must not be
// dereferenced. intptr_t keeps the sign, which matters for -1.
void* word(intptr_t value) {
    return reinterpret_cast<void*>(value);
}

// A page image with pixels whose header carries the resolution; the record is as the library
// makes it (buf_length 8).
TResultContainer pageImage(RawImagePtr& image, int width, int height, int resolution, int channels = 1) {
    // The image goes out through the reference because the record just borrows it. The caller's
    // pointer must live as long as the record and any holder built on it.
    image = common::container::createRic(width, height, channels);
    image->bmi->bmiHeader.biXPelsPerMeter = resolution;
    image->bmi->bmiHeader.biYPelsPerMeter = resolution;
    TResultContainer record = resultRecord(1, image.get());
    record.buf_length = 8;
    return record;
}

// A zone text result holding the MRZ type field (35) with the text.
struct ZoneType {
    explicit ZoneType(char const* text, int32_t fieldType = 35) {
        // A field of another type comes first, so the lookup has to search the array instead of
        // taking its first entry.
        fields[0].FieldType = 17;
        fields[1].FieldType = fieldType;
        // Without a text the type field is still present, but its text pointer stays null and its
        // length 0.
        if (text != nullptr) {
            // The buffer starts zeroed and its last byte is never written, so a text of 15 or more
            // characters is cut but still terminated.
            std::strncpy(buffer, text, sizeof(buffer) - 1);
            fields[1].Buf_Text = buffer;
            fields[1].Buf_Length = static_cast<int32_t>(std::strlen(buffer));
        }
        info.nFields = 2;
        info.pArrayFields = fields;
    }
    // info points at fields, and a field may point at buffer, all inside this object. A copy would
    // keep pointers into the one it was made from.
    ZoneType(ZoneType const&) = delete;
    // Refers to info without owning it, so the object must outlive the record.
    TResultContainer record() { return resultRecord(3, &info); }

    char buffer[16] = {};
    TDocVisualExtendedField fields[2] = {};
    TDocVisualExtendedInfo info{};
};

// A recognition candidate with its document description. The description carries the format and is
// reached through a pointer, as in the records the lookup reads.
struct Candidate {
    explicit Candidate(uint32_t format) {
        description.dFormat = format;
        candidate.FDSIDList = &description;
    }
    // A copy would still point at the description of the object it was made from.
    Candidate(Candidate const&) = delete;
    TFDSIDList description{};
    TOneCandidate candidate{};
};

// getDocFormat() prefers the rotated format (94) over the stored one (95) and answers 3 when
// neither helps. documentFormat() reads the stored one alone and answers -1 when there is none.
TEST(DocumentFormat, FromFormatRecords) {
    struct Case {
        char const* name;
        std::vector<TResultContainer> records;
        int expectedFormat;
        int expectedStored;
    };
    // A rotated format of 3 counts as no answer: with 94 = 3 and 95 = 0 the result is 0, while 94
    // = 2 with 95 = 0 gives 2. Of several records of one type the first decides.
    Case cases[] = {
        {"rotated 3, stored 0", {resultRecord(94, word(3)), resultRecord(95, word(0))}, 0, 0},
        {"only rotated 3", {resultRecord(94, word(3))}, 3, -1},
        {"rotated wins", {resultRecord(95, word(0)), resultRecord(94, word(2))}, 2, 0},
        {"stored 3", {resultRecord(95, word(3))}, 3, 3},
        {"first of each", {resultRecord(95, word(1)), resultRecord(95, word(4))}, 1, 1},
        {"no format records", {resultRecord(1)}, 3, -1},
        {"empty", {}, 3, -1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TResultContainerList const list = listOf(c.records);
        EXPECT_EQ(rclhelp::getDocFormat(&list), c.expectedFormat);
        EXPECT_EQ(rclhelp::documentFormat(list), c.expectedStored);
    }
    // The cast picks between the overloads for a list and for a single record; a bare nullptr
    // would be ambiguous.
    EXPECT_EQ(rclhelp::getDocFormat(static_cast<TResultContainerList const*>(nullptr)), dfUnknown);

    TResultContainer rotated = resultRecord(94, word(5));
    // Holds the same 5 as the rotated record, but type 85 is no format record, so its buffer must
    // not be read as a number.
    TResultContainer other = resultRecord(85, word(5));
    EXPECT_EQ(rclhelp::getDocFormat(&rotated), dfID3Spread);
    EXPECT_EQ(rclhelp::getDocFormat(&other), dfUnknown);
    EXPECT_EQ(rclhelp::getDocFormat(static_cast<TResultContainer const*>(nullptr)), dfUnknown);
}

TEST(DocumentFormat, FromTheZoneType) {
    struct Case {
        char const* name;
        char const* text;
        int32_t fieldType;
        int expected;
    };
    // The text must match exactly, in case and length. The whole 32-bit field type is compared as
    // well: 35 | (1033 << 16) still has 35 in its lower half but is not accepted.
    Case const cases[] = {
        {"ID-1", "ID-1", 35, 0},          {"ID-2", "ID-2", 35, 1},
        {"ID-3", "ID-3", 35, 2},          {"lower case", "id-3", 35, -1},
        {"longer text", "ID-33", 35, -1}, {"other text", "TD3", 35, -1},
        {"no text", nullptr, 35, -1},     {"a language in the upper half", "ID-1", 35 | (1033 << 16), -1},
        {"other field", "ID-1", 36, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneType zone(c.text, c.fieldType);
        std::vector<TResultContainer> records{resultRecord(1), zone.record()};
        EXPECT_EQ(rclhelp::documentFormatFromMRZOld(listOf(records)), c.expected);
    }
    // A zone record without a payload gives the same -1 as a list that has no zone record at all.
    std::vector<TResultContainer> noPayload{resultRecord(3, nullptr)};
    EXPECT_EQ(rclhelp::documentFormatFromMRZOld(listOf(noPayload)), -1);
    std::vector<TResultContainer> none{resultRecord(17)};
    EXPECT_EQ(rclhelp::documentFormatFromMRZOld(listOf(none)), -1);
}

TEST(DocumentFormat, FromPageImages) {
    struct Case {
        char const* name;
        int width;
        int height;
        int resolution;
        float tolerance;
        CDocFormat expected;
        int expectedResolution;
    };
    // Standing and lying images match alike. A square fits no known format; its own resolution is
    // reported if it has one, otherwise 0.
    Case const cases[] = {
        {"ID-1 at 10000", 856, 540, 10000, 0.05f, dfID1, 10000},
        {"ID-1 standing", 540, 856, 10000, 0.05f, dfID1, 10000},
        {"ID-1 at 300 dpi", 1011, 638, 11811, 0.01f, dfID1, 11811},
        {"A4 at 300 dpi", 2480, 3508, 11811, 0.01f, dfA4, 11811},
        {"ID-3 by proportion", 1250, 880, 0, 0.05f, dfID3, 10000},
        {"ID-1 by proportion", 540, 856, 0, 0.05f, dfID1, 10000},
        {"square", 1000, 1000, 10000, 0.05f, dfDetectedCustom, 10000},
        {"square by proportion", 1000, 1000, 0, 0.05f, dfDetectedCustom, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty owner for pageImage() to fill. Declared before the records, it outlives them.
        RawImagePtr image = common::container::makeUnique(nullptr);
        std::vector<TResultContainer> records{pageImage(image, c.width, c.height, c.resolution)};
        // Starts at -1 so that a reported 0 can be told from an output that was never written.
        int resolution = -1;
        EXPECT_EQ(rclhelp::documentFormatByImages(listOf(records), c.tolerance, &resolution), c.expected);
        EXPECT_EQ(resolution, c.expectedResolution);
        // The resolution output is optional; passing null must not change the format found.
        EXPECT_EQ(rclhelp::documentFormatByImages(listOf(records), c.tolerance, nullptr), c.expected);
    }
    std::vector<TResultContainer> empty;
    int resolution = -1;
    EXPECT_EQ(rclhelp::documentFormatByImages(listOf(empty), 0.05f, &resolution), dfDetectedCustom);
    // With no image at all the output is still written, as 0.
    EXPECT_EQ(resolution, 0);
}

// The images lead and the zone type helps. An ID-2 zone on an ID-3 image is added as a second
// choice, while for the other disagreements listed here the image's format stands alone.
TEST(DocumentFormat, MixedDecision) {
    struct Case {
        char const* name;
        char const* zone;
        int width;
        int height;
        std::vector<CDocFormat> expected;
    };
    // At 10000 pixels per metre, 760 x 460 is 76 x 46 mm: about 11 percent short of 85.6 and 15
    // percent short of 54. That passes the 20 percent allowed with an ID-1 zone and fails the 7
    // percent used without one.
    Case const cases[] = {
        {"ID-2 zone on an ID-3 image", "ID-2", 1250, 880, {dfID3, dfID2}},
        {"ID-1 zone on an ID-1 image", "ID-1", 856, 540, {dfID1}},
        {"no zone on an ID-1 image", nullptr, 856, 540, {dfID1}},
        // 76 x 46 mm is an ID-1 laminate within 20 percent but not within 7.
        {"ID-1 zone widens the tolerance", "ID-1", 760, 460, {dfID1}},
        {"without a zone the tolerance is narrow", nullptr, 760, 460, {dfDetectedCustom}},
        {"images win a disagreement", "ID-3", 856, 540, {dfID1}},
        {"ID-1 zone on an ID-3 image", "ID-1", 1250, 880, {dfID3}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawImagePtr image = common::container::makeUnique(nullptr);
        ZoneType zone(c.zone);
        std::vector<TResultContainer> records{pageImage(image, c.width, c.height, 10000)};
        // The zone object exists in each case, but its record joins the list just when the case
        // has a text.
        if (c.zone != nullptr) {
            records.push_back(zone.record());
        }
        int resolution = -1;
        EXPECT_EQ(rclhelp::documentFormatsFromCLMix(listOf(records), &resolution), c.expected);
        EXPECT_EQ(resolution, 10000);
        // The single-format variant must agree with the first entry of the list.
        EXPECT_EQ(rclhelp::documentFormatFromCLMix(listOf(records), nullptr), c.expected.front());
    }
}

// The first record of type 9 is the chosen candidate. A record of type 8 is passed over, even when
// it comes first as here and has a valid format.
TEST(DocumentFormat, FromTheChosenCandidate) {
    Candidate first(2);
    Candidate second(4);
    std::vector<TResultContainer> records{resultRecord(8, &second.candidate),
                                          resultRecord(9, &first.candidate),
                                          resultRecord(9, &second.candidate)};
    EXPECT_EQ(rclhelp::docFormatFromRecognizeResult(listOf(records)), dfID3);

    // Without a description the chosen candidate gives no format. The search doesn't move on to
    // the second record of type 9, whose format 4 would otherwise be returned.
    first.candidate.FDSIDList = nullptr;
    EXPECT_EQ(rclhelp::docFormatFromRecognizeResult(listOf(records)), dfUnknown);
    // A null payload in the first record of type 9 ends the search in the same way.
    std::vector<TResultContainer> nullFirst{resultRecord(9, nullptr), resultRecord(9, &second.candidate)};
    EXPECT_EQ(rclhelp::docFormatFromRecognizeResult(listOf(nullFirst)), dfUnknown);
    std::vector<TResultContainer> none{resultRecord(8, &second.candidate)};
    EXPECT_EQ(rclhelp::docFormatFromRecognizeResult(listOf(none)), dfUnknown);
}

// The four sources hold four different formats, so each result shows which source answered: zone
// ID-2, candidate ID-3, position ID-1, stored A4.
TEST(DocumentFormat, FromContainersInTheGivenOrder) {
    ZoneType zone("ID-2");
    Candidate candidate(2);
    TBoundsResult position{};
    position.docFormat = dfID1;
    std::vector<TResultContainer> records{zone.record(), resultRecord(9, &candidate.candidate),
                                          resultRecord(85, &position), resultRecord(95, word(4))};
    RclHolder holder(listOf(records), true);
    struct Case {
        char const* name;
        std::vector<int> sources;
        CDocFormat expected;
    };
    // The numbers are record types, asked from left to right until one gives a known format. {3,
    // 9} and {9, 3} read the same records and differ in the result just by their order.
    Case const cases[] = {
        {"stored first", {95, 9, 3, 9, 85}, dfA4},
        {"candidate", {9, 3}, dfID3},
        {"types 8 and 9 both read the chosen candidate", {8}, dfID3},
        {"zone", {3, 9}, dfID2},
        {"position", {85, 95}, dfID1},
        {"other types are skipped", {7, 1, 85}, dfID1},
        {"no source", {7}, dfUnknown},
        {"nothing", {}, dfUnknown},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rclhelp::documentFormatFromContainers(holder, c.sources), c.expected);
    }
}

// The value 3 means unknown, so a source that answers 3 is treated like one that is absent and the
// next in the list is asked.
TEST(DocumentFormat, UnknownSourcesFallThrough) {
    ZoneType zone("ID-1");
    Candidate candidate(3);
    TBoundsResult position{};
    position.docFormat = dfUnknown;
    std::vector<TResultContainer> records{resultRecord(94, word(3)), resultRecord(95, word(3)),
                                          resultRecord(9, &candidate.candidate), resultRecord(85, &position),
                                          zone.record()};
    RclHolder holder(listOf(records), true);
    // Every source before the zone answers 3, and a source listed twice is asked twice.
    EXPECT_EQ(rclhelp::documentFormatFromContainers(holder, {95, 9, 85, 9, 3}), dfID1);
    // The same list without the zone: once the sources run out, the result is unknown.
    EXPECT_EQ(rclhelp::documentFormatFromContainers(holder, {95, 9, 85, 9}), dfUnknown);
    // A rotated format other than 3 answers for source 95.
    std::vector<TResultContainer> rotated{resultRecord(95, word(0)), resultRecord(94, word(2))};
    // Source 95 stands for the combined lookup, in which the rotated record comes first: 94 = 2
    // beats 95 = 0.
    EXPECT_EQ(rclhelp::documentFormatFromContainers(RclHolder(listOf(rotated), true), {95}), dfID3);
}

TEST(DocumentFormat, FromDocumentPosition) {
    TBoundsResult first{};
    first.docFormat = dfID2;
    first.ResultStatus = 0;
    TBoundsResult second{};
    second.docFormat = dfID3;
    // The leading record without a payload is skipped and the next one answers. This differs from
    // the chosen candidate, where an empty first record ends the search.
    std::vector<TResultContainer> records{resultRecord(85, nullptr), resultRecord(85, &first),
                                          resultRecord(85, &second)};
    EXPECT_EQ(rclhelp::docFormatFromDocumentPosition(RclHolder(listOf(records), true)), dfID2);
    EXPECT_EQ(rclhelp::docFormatFromDocumentPosition(RclHolder()), dfUnknown);
}

TEST(DocumentFormat, RecordingAFormat) {
    TBoundsResult position{};
    RclHolder holder;
    // The holder refers to the local position, so a format written through it shows up in that
    // variable.
    holder.addNoCopy(resultRecord(85, &position));
    // Recording a format has two effects: a record of type 95 holds the number, and the position
    // already in the holder takes over the same format.
    rclhelp::documentFormatUpdate(holder, dfID3);
    std::vector<TResultContainer*> stored = holder.getRcList(95);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->buf_length, 8u);
    EXPECT_EQ(stored.front()->page_idx, 0);
    // The cast views the holder as a list and selects the list overload of getDocFormat().
    EXPECT_EQ(rclhelp::getDocFormat(&static_cast<TResultContainerList const&>(holder)), dfID3);
    EXPECT_EQ(position.docFormat, dfID3);

    // A second update must replace the stored format. If it added a record, the first one would
    // keep answering, since lookups take the first of its type.
    rclhelp::documentFormatUpdate(holder, static_cast<CDocFormat>(-1));
    stored = holder.getRcList(95);
    ASSERT_EQ(stored.size(), 1u);
    // Sign-extended to the whole word.
    void* const buffer = stored.front()->buffer;
    // On a 64-bit platform a zero-extended -1 would be 0xFFFFFFFF and differ from word(-1), whose
    // bits are all set.
    EXPECT_EQ(buffer, word(-1));
    EXPECT_EQ(position.docFormat, -1);
}

// A square is too tall for ID-1, so the width stays and the height shrinks: 1000 * 54 / 85.6 =
// 630.8, cut to 630. The resolution then follows from the width: 1000 / 85.6 * 1000 = 11682.
TEST(DocumentFormat, FitSquareImageToID1) {
    RawImagePtr first = common::container::makeUnique(nullptr);
    RawImagePtr second = common::container::makeUnique(nullptr);
    TBoundsResult position{};
    position.Width = 1000;
    position.Height = 1000;
    position.Dpi = 11811;
    std::vector<TResultContainer> records{pageImage(first, 1000, 1000, 11811),
                                          pageImage(second, 1000, 1000, 11811), resultRecord(85, &position)};
    // The holder works on the caller's images and position, so the results are read back from the
    // local variables.
    RclHolder holder(listOf(records), true);
    float kx = 0.0f;
    float ky = 0.0f;
    // Both input and output. For a format of known size the value passed in is overwritten with
    // that size in millimetres.
    cv::Size_<float> size(1.0f, 1.0f);
    EXPECT_EQ(rclhelp::updateImagesByDocumentFormat(holder, dfID1, kx, ky, size), 0);
    EXPECT_EQ(size, cv::Size_<float>(85.6f, 54.0f));
    EXPECT_EQ(kx, 1.0f);
    EXPECT_FLOAT_EQ(ky, 54.0f / 85.6f);
    // Each page image in the holder is fitted, not just the first.
    for (RawImagePtr const* image : {&first, &second}) {
        tagBITMAPINFOHEADER const& header = (*image)->bmi->bmiHeader;
        EXPECT_EQ(header.biWidth, 1000);
        EXPECT_EQ(header.biHeight, 630);
        EXPECT_EQ(header.biXPelsPerMeter, 11682);
        EXPECT_EQ(header.biYPelsPerMeter, 11682);
    }
    // Positions are not touched by the image fit alone.
    EXPECT_EQ(position.Height, 1000);
}

// At 2:1 the image is wider than ID-1 (1.585:1), so here the height stays and the width shrinks.
// The combined update then applies the same factors to the position.
TEST(DocumentFormat, FitWideImageAndPositions) {
    RawImagePtr image = common::container::makeUnique(nullptr);
    TBoundsResult position{};
    position.docFormat = dfUnknown;
    position.Width = 2000;
    position.Height = 1000;
    position.Dpi = 20000;
    std::vector<TResultContainer> records{pageImage(image, 2000, 1000, 0, 3), resultRecord(85, &position)};
    RclHolder holder(listOf(records), true);
    cv::Size_<float> size;
    EXPECT_EQ(rclhelp::updateCLByDocumentFormat(holder, dfID1, size), 0);
    // The wanted proportion divided by the present one: 1.58519 / 2 = 0.79259, which turns 2000
    // into 1585 after the fraction is cut.
    float const k = (85.6f / 54.0f) / 2.0f;
    EXPECT_EQ(image->bmi->bmiHeader.biWidth, static_cast<int>(2000.0f * k));
    EXPECT_EQ(image->bmi->bmiHeader.biWidth, 1585);
    EXPECT_EQ(image->bmi->bmiHeader.biHeight, 1000);
    // Worked out from the new, already cut width: 1585 / 85.6 * 1000 = 18516.
    EXPECT_EQ(image->bmi->bmiHeader.biXPelsPerMeter, static_cast<int>(1585.0f / 85.6f * 1000.0f));
    EXPECT_EQ(position.docFormat, dfID1);
    EXPECT_EQ(position.Width, static_cast<int>(2000.0f * k));
    EXPECT_EQ(position.Height, 1000);
    // The position has a single Dpi for both axes, so it is scaled by the mean of the two factors:
    // (0.79259 + 1) / 2 = 0.8963 gives 17925.
    EXPECT_EQ(position.Dpi, static_cast<int>(20000.0f * ((k + 1.0f) * 0.5f)));
}

// The image already has the ID-1 proportion, so its pixels stay and the resolution alone is in
// question. 856 pixels over 85.6 mm give 10000; a header value near that is kept, any other is
// replaced.
TEST(DocumentFormat, FittingImageKeepsCloseResolution) {
    struct Case {
        char const* name;
        int resolution;
        int expected;
    };
    // 10400 is 4 percent off and stays; 12000 is 20 percent off and gives way, as does a missing
    // resolution. In FitSquareImageToID1, where the image is resized, even a close value is
    // recomputed.
    Case const cases[] = {
        {"same", 10000, 10000},
        {"within 5 percent", 10400, 10400},
        {"beyond 5 percent", 12000, 10000},
        {"no resolution", 0, 10000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawImagePtr image = common::container::makeUnique(nullptr);
        std::vector<TResultContainer> records{pageImage(image, 856, 540, c.resolution)};
        RclHolder holder(listOf(records), true);
        float kx = 0.0f;
        float ky = 0.0f;
        cv::Size_<float> size;
        rclhelp::updateImagesByDocumentFormat(holder, dfID1, kx, ky, size);
        EXPECT_EQ(kx, 1.0f);
        EXPECT_EQ(ky, 1.0f);
        EXPECT_EQ(image->bmi->bmiHeader.biWidth, 856);
        EXPECT_EQ(image->bmi->bmiHeader.biHeight, 540);
        EXPECT_EQ(image->bmi->bmiHeader.biXPelsPerMeter, c.expected);
    }
}

// dfCustom has no size of its own, so the caller's 50 x 50 mm is used and left unchanged. The 800
// x 400 image becomes 400 x 400, and 400 pixels over 50 mm give 8000 per metre.
TEST(DocumentFormat, CallerSuppliedSize) {
    RawImagePtr image = common::container::makeUnique(nullptr);
    std::vector<TResultContainer> records{pageImage(image, 800, 400, 0)};
    RclHolder holder(listOf(records), true);
    float kx = 0.0f;
    float ky = 0.0f;
    cv::Size_<float> size(50.0f, 50.0f);
    rclhelp::updateImagesByDocumentFormat(holder, dfCustom, kx, ky, size);
    EXPECT_EQ(size, cv::Size_<float>(50.0f, 50.0f));
    EXPECT_EQ(image->bmi->bmiHeader.biWidth, 400);
    EXPECT_EQ(image->bmi->bmiHeader.biHeight, 400);
    EXPECT_FLOAT_EQ(kx, 0.5f);
    EXPECT_EQ(image->bmi->bmiHeader.biXPelsPerMeter, 8000);

    // A sizeless format changes nothing.
    cv::Size_<float> none;
    rclhelp::updateImagesByDocumentFormat(holder, dfUnknown, kx, ky, none);
    EXPECT_EQ(none, cv::Size_<float>(0.0f, 0.0f));
    EXPECT_EQ(image->bmi->bmiHeader.biWidth, 400);
    EXPECT_EQ(image->bmi->bmiHeader.biXPelsPerMeter, 8000);
    // Reset from the 0.5 of the previous call: when nothing is fitted the factors must be 1, so
    // that applying them to positions has no effect.
    EXPECT_EQ(kx, 1.0f);
}

// Without a page image there is nothing to measure, yet the call succeeds and sets both factors to
// 1 instead of leaving the zeros passed in.
TEST(DocumentFormat, NoPageImageChangesNothing) {
    TBoundsResult position{};
    position.Width = 100;
    std::vector<TResultContainer> records{resultRecord(85, &position)};
    RclHolder holder(listOf(records), true);
    float kx = 0.0f;
    float ky = 0.0f;
    cv::Size_<float> size;
    EXPECT_EQ(rclhelp::updateImagesByDocumentFormat(holder, dfID1, kx, ky, size), 0);
    EXPECT_EQ(kx, 1.0f);
    EXPECT_EQ(ky, 1.0f);
    // The position update doesn't depend on page images: it takes its factors from the caller, so
    // 100 * 2 gives 200, and it records the format as well.
    EXPECT_EQ(rclhelp::updateDocumentPosition(holder, dfID2, 2.0f, 1.0f), 0);
    EXPECT_EQ(position.Width, 200);
    EXPECT_EQ(position.docFormat, dfID2);
}

}  // namespace
