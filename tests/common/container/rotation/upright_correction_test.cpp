// Deciding which way a page's document lies and bringing pages upright: document-type evidence
// from descriptions that a test module serves, the machine-readable zone's proportions, face
// detection, and the correction of whole lists with its log lines.
#include "common/container/rotation/upright_correction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/container/records_candidates.h"
#include "common/container/records_checks.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "common/container/rotation/rotation_test_support.h"
#include "support/result_records.h"
#include "common/modularity/module_orchestrator.h"
#include "common/modularity/process_function.h"
#include "imaging/loading_test_support.h"

namespace {

using namespace common::container;
using paravon_test::listOf;
using paravon_test::resultRecord;
using rotation_test::PageImage;

// Flattens the rectangle in left, top, right, bottom order, so that one EXPECT_EQ compares all
// four edges and a failure prints them.
std::vector<int> valuesOf(const tagRECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Serves document descriptions by id, as the resource module does: a byte-array record of the
// JSON text in a list the module keeps.
class DescriptionModule : public moduleprocessgl::IProcessFunction {
public:
    explicit DescriptionModule(std::map<int, std::string> descriptions)
        : descriptions_(std::move(descriptions)) {
        commands = {ePC_Resource_GetFile};
    }
    // Answers 1 and leaves `out` unwritten for null data, text that does not start with
    // {"id":number, an id outside the map, or a null `out`. The command number is not looked at.
    // sscanf counts the conversion as soon as the number is read, so the closing brace is not
    // verified.
    int process(int, void*, char* data, void** out, char**) override {
        int id = 0;
        if (data == nullptr || std::sscanf(data, "{\"id\":%d}", &id) != 1 || descriptions_.count(id) == 0 ||
            out == nullptr) {
            return 1;
        }
        // The text is copied into a member because the record points into it after this call
        // returns. Each successful call overwrites text, record and list, so an earlier answer
        // must be used up before the next request.
        text_ = descriptions_.at(id);
        record_ = TResultContainer{};
        record_.result_type = ZAVO_ResultType_Internal_ByteArray;
        // The length is that of the JSON text alone; the terminating zero of the string is not
        // counted.
        record_.buf_length = static_cast<uint32_t>(text_.size());
        record_.buffer = text_.data();
        list_ = {1, &record_};
        *out = &list_;
        return 0;
    }

private:
    std::map<int, std::string> descriptions_;
    // Backs `record_.buffer`, as `record_` backs `list_`; the three are valid together and only
    // until the next successful call.
    std::string text_;
    TResultContainer record_{};
    TResultContainerList list_{};
};

// Registers the description module before each test and drops it afterwards, so a document id can
// be looked up inside the test body. A failed registration is fatal in SetUp, which makes gtest
// skip the body.
class UprightTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids 90, 180 and 270 describe the usable turns. The other three are for fallbacks: 45 is
        // no quarter turn, 7 has no dOrientation at all, and 8 gives it as a string instead of a
        // number.
        ASSERT_TRUE(common::modularity::getOrchestrator().internalAddModule(
            std::make_shared<DescriptionModule>(std::map<int, std::string>{
                {90, R"({"document": {"dOrientation": 90}})"},
                {180, R"({"document": {"dOrientation": 180}})"},
                {270, R"({"document": {"dOrientation": 270}})"},
                {45, R"({"document": {"dOrientation": 45}})"},
                {7, R"({"document": {"number": 7}})"},
                {8, R"({"document": {"dOrientation": "90"}})"},
            }),
            kModuleId, "DescriptionModule", {}));
    }
    void TearDown() override { common::modularity::getOrchestrator().dropModule(kModuleId); }

    static constexpr unsigned long kModuleId = 0x5301;
};

// The evidence a page may carry, each kind optional.
struct Evidence {
    // `mrz` and `faces` point at sibling members, and the records made by add() point at members
    // too. The object must therefore outlive its records and must not be copied once filled, or
    // the copy would point into the original.
    TOneCandidate candidate{};
    TDocVisualExtendedField mrzField{};
    TDocVisualExtendedInfo mrz{};
    TBoundsResult zone{};
    ResultList face{};
    CRectCandidats faces{};

    void documentId(int id) { candidate.ID = id; }
    // Takes the corners as given, without sorting them, so a test can pass them swapped. The
    // single field stays zeroed; its presence is what makes the zone count.
    void mrzZone(tagPOINT leftTop, tagPOINT rightBottom) {
        mrz = {1, &mrzField};
        zone.LeftTop = leftTop;
        zone.RightBottom = rightBottom;
    }
    void faceOrientation(int orientation) {
        face.Orientation = orientation;
        faces = {1, &face, 0, 0, 0};
    }
    // Appends records only for the kinds that were set: an ID, field count or face count of 0
    // means absent. A zone with both corners at the origin is still added, because the test is on
    // the field count and not on the position.
    void add(std::vector<TResultContainer>& records, int page = 0) {
        if (candidate.ID != 0) {
            records.push_back(resultRecord(9, &candidate, page));
        }
        if (mrz.nFields != 0) {
            records.push_back(resultRecord(3, &mrz, page));
            records.push_back(resultRecord(61, &zone, page));
        }
        if (faces.Count != 0) {
            records.push_back(resultRecord(97, &faces, page));
        }
    }
};

// Every page also carries a sideways zone and a face, each of which alone would give 8. An answer
// of 2, 4 or 1 can thus only come from the document type; for id 90 the log line tells the sources
// apart.
TEST_F(UprightTest, DocumentTypeDecidesFirst) {
    struct Case {
        int id;
        int expected;
        int logged;
    } const cases[] = {
        {90, 8, 90}, {180, 2, 180}, {270, 4, 270}, {45, 1, 0}, {7, 1, 0}, {8, 1, 0}, {12345, 1, 0},
    };
    // The last four ids yield no usable angle, yet the answer is upright (1, logged as 0) rather
    // than the zone's or face's 8: a candidate with an ID ends the search even when its
    // description is unusable or unknown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Evidence evidence;
        evidence.documentId(c.id);
        evidence.mrzZone({0, 0}, {10, 100});  // a sideways zone, never consulted
        evidence.faceOrientation(4);
        std::vector<TResultContainer> records;
        evidence.add(records);
        imaging_test::LogCapture log;
        EXPECT_EQ(GetFinalDocOrientation(listOf(records)), c.expected);
        const auto lines = log.lines("GetFinalDocOrientation()", common::log::level::Info);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "begin");
        // rfind with position 0 matches only at the start, so this is a prefix test that leaves
        // the text after the bracket open. The " (" behind the number keeps 90 from matching a
        // longer number.
        EXPECT_EQ(lines[1].rfind("found DocType; orientation " + std::to_string(c.logged) + " (", 0), 0u)
            << lines[1];
        EXPECT_TRUE(log.lines("OrientationFromFaceDetection()", common::log::level::Info).empty());

        // 99 is none of the expected values, so the comparison below fails unless the function
        // really writes its result.
        eZAVO_Orientation orientation = static_cast<eZAVO_Orientation>(99);
        EXPECT_TRUE(OrientationFromDocType(listOf(records), orientation));
        EXPECT_EQ(orientation, c.expected);
    }
}

// Only the corner distances matter. 100 across by 30 down gives 1, and swapping the corners
// changes nothing, so the sign is ignored. 30 by 100 gives 8. Equal distances, 50 by 50 or 0 by 0,
// also give 8: the zone must be strictly wider than high to count as upright.
TEST_F(UprightTest, MachineReadableZoneDecidesByItsProportions) {
    struct Case {
        tagPOINT leftTop;
        tagPOINT rightBottom;
        int expected;
    } const cases[] = {
        {{10, 10}, {110, 40}, 1}, {{110, 40}, {10, 10}, 1},
        {{10, 10}, {40, 110}, 8}, {{10, 10}, {60, 60}, 8},  // a square diagonal
        {{0, 0}, {0, 0}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rightBottom.x << "," << c.rightBottom.y);
        Evidence evidence;
        evidence.mrzZone(c.leftTop, c.rightBottom);
        // A face of 2 would give 2, which no case expects, so each result also shows that the zone
        // is asked before the face.
        evidence.faceOrientation(2);
        std::vector<TResultContainer> records;
        evidence.add(records);
        imaging_test::LogCapture log;
        EXPECT_EQ(GetFinalDocOrientation(listOf(records)), c.expected);
        const auto lines = log.lines("GetFinalDocOrientation()", common::log::level::Info);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(
            lines[1].rfind(std::string("found MRZ; orientation ") + (c.expected == 1 ? "0" : "90") + " (", 0),
            0u)
            << lines[1];
    }
}

TEST_F(UprightTest, AZoneWithoutFieldsOrPositionIsNoEvidence) {
    Evidence evidence;
    evidence.mrzZone({10, 10}, {40, 110});
    // Clearing the count after mrzZone() leaves the position filled in. The records are then built
    // by hand, since add() would omit both zone records for a count of 0.
    evidence.mrz.nFields = 0;
    evidence.faceOrientation(8);
    std::vector<TResultContainer> records = {resultRecord(3, &evidence.mrz), resultRecord(61, &evidence.zone),
                                             resultRecord(97, &evidence.faces)};
    EXPECT_FALSE(findValidMrz(listOf(records)));
    // Preset to a value the zone could not produce, to show that a refused lookup leaves the
    // caller's variable alone.
    eZAVO_Orientation orientation = ZAVO_Orientation_180;
    EXPECT_FALSE(OrientationFromMRZ(listOf(records), orientation));
    EXPECT_EQ(orientation, ZAVO_Orientation_180);
    EXPECT_EQ(GetFinalDocOrientation(listOf(records)), ZAVO_Orientation_270);  // face 8 means document 4

    // Fields but no zone position: still no evidence.
    evidence.mrz.nFields = 1;
    // The position record is there but has no data, and the face record is gone. The fields alone
    // pass findValidMrz(), while OrientationFromMRZ() still refuses, so the decision falls through
    // to upright.
    records = {resultRecord(3, &evidence.mrz), resultRecord(61, nullptr)};
    EXPECT_TRUE(findValidMrz(listOf(records)));
    EXPECT_FALSE(OrientationFromMRZ(listOf(records), orientation));
    EXPECT_EQ(GetFinalDocOrientation(listOf(records)), ZAVO_Orientation_0);
}

// Faces and documents count the quarter turns in opposite directions: 4 and 8 trade places, while
// 2, 1 and 0 map to themselves. The 0 stays 0 in the result but is logged as "0" degrees, just
// like 1.
TEST_F(UprightTest, FaceDetectionTranslatesToTheDocumentFrame) {
    struct Case {
        int face;
        int expected;
        const char* degrees;
    } const cases[] = {{4, 8, "90"}, {8, 4, "270"}, {2, 2, "180"}, {1, 1, "0"}, {0, 0, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(convertOrientationFromFaceToDocument(c.face), c.expected);
        Evidence evidence;
        evidence.faceOrientation(c.face);
        std::vector<TResultContainer> records;
        evidence.add(records);
        imaging_test::LogCapture log;
        EXPECT_EQ(GetFinalDocOrientation(listOf(records)), c.expected);
        const auto face = log.lines("OrientationFromFaceDetection()", common::log::level::Info);
        ASSERT_EQ(face.size(), 3u);
        EXPECT_EQ(face[1].rfind(std::string("orientation from FaceDetection: ") + c.degrees + " (", 0), 0u)
            << face[1];
        const auto lines = log.lines("GetFinalDocOrientation()", common::log::level::Info);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].rfind(std::string("found FaceDetection; orientation ") + c.degrees + " (", 0), 0u)
            << lines[1];
    }
    // A value outside the known orientations passes through unchanged instead of being forced to
    // upright.
    EXPECT_EQ(convertOrientationFromFaceToDocument(-5), -5);
}

// An empty list and a record without data count as no container, while a container with a count of
// 0 is reported separately. All three leave the output variable as it was, and the overall
// decision is upright.
TEST_F(UprightTest, MissingFacesAreLoggedAndGiveUpright) {
    CRectCandidats none{};
    struct Case {
        std::vector<TResultContainer> records;
        const char* line;
    } cases[] = {
        {{}, "no face container in RCL"},
        {{resultRecord(97, nullptr)}, "no face container in RCL"},
        {{resultRecord(97, &none)}, "no face candidates in container"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.line);
        imaging_test::LogCapture log;
        eZAVO_Orientation orientation = ZAVO_Orientation_180;
        EXPECT_FALSE(OrientationFromFaceDetection(listOf(c.records), orientation));
        EXPECT_EQ(orientation, ZAVO_Orientation_180);
        EXPECT_EQ(GetFinalDocOrientation(listOf(c.records)), ZAVO_Orientation_0);
        const auto lines = log.lines("OrientationFromFaceDetection()", common::log::level::Info);
        // The lookup runs twice, once called directly and once inside GetFinalDocOrientation(),
        // and logs three lines each time: begin, the reason and end.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[1].rfind(std::string(c.line) + " (", 0), 0u) << lines[1];
        const auto decision = log.lines("GetFinalDocOrientation()", common::log::level::Info);
        ASSERT_EQ(decision.size(), 2u);  // begin and end only
    }
}

TEST_F(UprightTest, CorrectionTurnsSidewaysPagesWithinTheLongSide) {
    // Page 0: a portrait 600 x 800 image whose zone is sideways. Page 1: no evidence.
    PageImage portrait(600, 800);
    PageImage uncropped(600, 800);
    PageImage other(30, 20);
    Evidence sideways;
    sideways.mrzZone({10, 10}, {40, 110});
    tagRECT field{10, 20, 30, 60};
    tagRECT otherField{10, 20, 30, 60};
    ResultList face{};
    face.FaceRect = {10, 20, 30, 60};
    // The face claims upright while the zone says sideways. The zone wins, which is why page 0 is
    // logged with 90.
    face.Orientation = 1;
    CRectCandidats faces{1, &face, 0, 0, 0};
    std::vector<TResultContainer> records = {
        resultRecord(1, portrait.raw(), 0), resultRecord(16, uncropped.raw(), 0),
        resultRecord(88, &field, 0),        resultRecord(97, &faces, 0),
        resultRecord(1, other.raw(), 1),    resultRecord(88, &otherField, 1),
    };
    // The evidence goes in before the list is made below, because appending may move the vector's
    // records to new storage.
    sideways.add(records, 0);
    // Copies of the pixels, taken before the correction works on the images in place, as the
    // reference for the two that must not change.
    const std::vector<uint8_t> uncroppedBefore = uncropped.displayed();
    const std::vector<uint8_t> otherBefore = other.displayed();

    imaging_test::LogCapture log;
    TResultContainerList list = listOf(records);
    CorrectRclRotation(list);

    // The size is {800, 600}: the field turns by 8 within H = 600.
    EXPECT_EQ(valuesOf(field), (std::vector<int>{540, 10, 580, 30}));
    EXPECT_EQ(portrait.width(), 800);
    EXPECT_EQ(portrait.height(), 600);
    // The zone position and face results keep their frame; so do uncropped images.
    EXPECT_EQ(sideways.zone.RightBottom.x, 40);
    EXPECT_EQ(valuesOf(face.FaceRect), (std::vector<int>{10, 20, 30, 60}));
    EXPECT_EQ(face.Orientation, 1);
    EXPECT_EQ(uncropped.width(), 600);
    EXPECT_EQ(uncropped.displayed(), uncroppedBefore);
    // The upright page is left alone.
    EXPECT_EQ(valuesOf(otherField), (std::vector<int>{10, 20, 30, 60}));
    EXPECT_EQ(other.displayed(), otherBefore);

    const auto lines = log.lines("CorrectRclRotation()", common::log::level::Info);
    // Begin, the page count, one line for each of the two pages, and end.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "begin");
    EXPECT_EQ(lines[1].rfind("number of pages in RCL: 2 (", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("page 0: orienation: 90 (", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("page 1: orienation: 0 (", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("end (", 0), 0u) << lines[4];
}

// Page 3 has a record without data, page 4 an image whose header and pixels are null. Page 3 even
// has sideways evidence, but without an image there is no size to turn within, so its field must
// stay. The log names the pages by their own numbers, 3 and 4, not by their position in the list.
TEST_F(UprightTest, APageWithoutAnImageIsLoggedAndKept) {
    Evidence sideways;
    sideways.mrzZone({10, 10}, {40, 110});
    tagRECT field{10, 20, 30, 60};
    std::vector<TResultContainer> records = {resultRecord(1, nullptr, 3), resultRecord(88, &field, 3)};
    sideways.add(records, 3);
    PageImage headerless(4, 4);
    TRawImageContainer noHeader{nullptr, nullptr};
    records.push_back(resultRecord(1, &noHeader, 4));
    tagRECT second{10, 20, 30, 60};
    records.push_back(resultRecord(88, &second, 4));

    imaging_test::LogCapture log;
    TResultContainerList list = listOf(records);
    CorrectRclRotation(list);
    EXPECT_EQ(valuesOf(field), (std::vector<int>{10, 20, 30, 60}));
    EXPECT_EQ(valuesOf(second), (std::vector<int>{10, 20, 30, 60}));
    const auto lines = log.lines("CorrectRclRotation()", common::log::level::Info);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].rfind("page 3: no image (", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("page 4: no image (", 0), 0u) << lines[3];
}

// Orientation 0 is not the same as upright 1, which leaves an image alone. Here the pixel array is
// exchanged for a new one with identical content, and fields keep their coordinates.
TEST_F(UprightTest, AFaceOfOrientationZeroReplacesImagesByCopies) {
    PageImage image(6, 4);
    // Kept for its address only. The turn replaces the array, so the pixels behind this pointer
    // must not be read afterwards.
    const unsigned char* const before = image.raw()->bits;
    const std::vector<uint8_t> pixels = image.displayed();
    tagRECT field{1, 2, 3, 4};
    Evidence evidence;
    evidence.faceOrientation(0);
    std::vector<TResultContainer> records = {resultRecord(1, image.raw()), resultRecord(88, &field)};
    evidence.add(records);
    TResultContainerList list = listOf(records);
    CorrectRclRotation(list);
    EXPECT_NE(image.raw()->bits, before);
    EXPECT_EQ(image.displayed(), pixels);
    EXPECT_EQ(valuesOf(field), (std::vector<int>{1, 2, 3, 4}));
}

// The half turn comes from the description of id 180 and is applied within the image's own 6 by 4
// size.
TEST_F(UprightTest, DocumentTypeEvidenceTurnsAPageByHalf) {
    PageImage image(6, 4);
    const std::vector<uint8_t> pixels = image.displayed();
    tagRECT field{1, 2, 3, 4};
    TBoundsResult bounds{};
    bounds.LeftTop = {1, 1};
    bounds.RightBottom = {5, 3};
    Evidence evidence;
    evidence.documentId(180);
    std::vector<TResultContainer> records = {resultRecord(1, image.raw()), resultRecord(88, &field),
                                             resultRecord(85, &bounds)};
    evidence.add(records);
    TResultContainerList list = listOf(records);
    CorrectRclRotation(list);
    // Each edge is subtracted from the size and opposite edges swap: 6 - 3 = 3, 4 - 4 = 0, 6 - 1 =
    // 5, 4 - 2 = 2.
    EXPECT_EQ(valuesOf(field), (std::vector<int>{3, 0, 5, 2}));
    EXPECT_EQ(bounds.LeftTop.x, 5);
    EXPECT_EQ(bounds.RightBottom.x, 1);
    // Index 3 * 6 + 5 = 23 is the last pixel of the last displayed row, which a half turn brings
    // to the top left.
    EXPECT_EQ(image.at(0, 0), pixels[3 * 6 + 5]);
}

// Calls the turn directly with a size of 100 by 200, unrelated to the 5 by 3 image, so coordinates
// depend on the size passed in while the pixels depend on the image header.
TEST_F(UprightTest, HalfTurnOfOnePage) {
    // The imaging layer's page-image form states the record's length; a holder's records state 0.
    for (const uint32_t length : {static_cast<uint32_t>(sizeof(TRawImageContainer)), 0u}) {
        SCOPED_TRACE(length);
        PageImage image(5, 3);
        const std::vector<uint8_t> pixels = image.displayed();
        TBoundsResult bounds{};
        bounds.LeftTop = {1, 2};
        bounds.RightBottom = {3, 4};
        bounds.LeftBottom = {5, 6};
        bounds.RightTop = {7, 8};
        // Both rectangles start out equal, so any difference at the end comes from the type of the
        // check that holds them.
        tagRECT checkRect{10, 20, 30, 60};
        tagRECT otherRect{10, 20, 30, 60};
        TAreaArray checkAreas{1, &checkRect, nullptr};
        TAreaArray otherAreas{1, &otherRect, nullptr};
        TImageQualityCheck focus{};
        focus.type = 1;
        focus.areas = &otherAreas;
        TImageQualityCheck glare{};
        glare.type = 0;
        glare.areas = &checkAreas;
        // The leading null entry must be skipped without ending the walk, as the check to be
        // turned is the last one.
        TImageQualityCheck* checks[] = {nullptr, &focus, &glare};
        TImageQualityCheckList quality{3, 0, checks};
        std::vector<TResultContainer> records = {resultRecord(1, image.raw()), resultRecord(85, &bounds),
                                                 resultRecord(30, &quality)};
        records[0].buf_length = length;
        TResultContainerList list = listOf(records);
        common::page::rotate180(list, {100, 200});

        // Reversing the displayed sequence is exactly a half turn. Rows hold 5 pixels in a stride
        // of 8, so reversing the stored bytes wholesale would bring padding into view and fail
        // here.
        std::vector<uint8_t> reversed(pixels.rbegin(), pixels.rend());
        EXPECT_EQ(image.displayed(), reversed);
        // Opposite corners trade places with their coordinates as they were: 3 is the old
        // RightBottom.x, not 100 - 1 = 99. LeftBottom and RightTop swap in the same way.
        EXPECT_EQ(bounds.LeftTop.x, 3);
        EXPECT_EQ(bounds.RightBottom.x, 1);
        EXPECT_EQ(bounds.LeftBottom.x, 7);
        EXPECT_EQ(bounds.RightTop.x, 5);
        // The type 0 check is turned within 100 by 200: 100 - 30 = 70, 200 - 60 = 140, 100 - 10 =
        // 90, 200 - 20 = 180. The type 1 check below keeps its area.
        EXPECT_EQ(valuesOf(checkRect), (std::vector<int>{70, 140, 90, 180}));
        EXPECT_EQ(valuesOf(otherRect), (std::vector<int>{10, 20, 30, 60}));
    }
}

}  // namespace
