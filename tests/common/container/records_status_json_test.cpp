// Status details, binding results, face candidates and the rule records as JSON: older member
// names, details preset to "not done", binding positions allocated as the array holds them with
// the count reconciled, de-personalisation and pre-processing vectors, the face comparison's own
// head rule, the success test of a pre-processing rule, and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/depersonalize_rules.h"
#include "common/container/json/json_arrays.h"
#include "common/container/json/records_status_json.h"
#include "common/container/preprocess_doc.h"
#include "common/container/records_checks.h"
#include "common/container/records_checks_copy.h"
#include "common/container/records_device.h"
#include "common/container/records_face.h"
#include "common/container/records_position.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;
using common::container::FaceComparisonResult;

TEST(StatusJson, CandidateRoundTripAndOlderNames) {
    // The members get mostly different values, with a negative one among them, so a mix-up between
    // members would show when the bytes are compared.
    ResultList candidate{};
    candidate.LightType = 6;
    candidate.Probability = 97;
    candidate.FaceRect = {10, 20, 110, 150};
    for (int i = 0; i < 5; ++i) {
        candidate.Landmarks[i] = {30 + 10 * i, 60 + i};
    }
    candidate.CoincidenceToPhotoArea = -1;
    candidate.FieldRect = {5, 6, 200, 260};
    candidate.Orientation = 2;
    candidate.GraphFieldNumber = 201;
    const std::string text = written(candidate);
    rapidjson::Document document = parse(text);
    ResultList back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(std::memcmp(&back, &candidate, sizeof(back)), 0);
    EXPECT_EQ(written(back), text);

    struct Case {
        const char* name;
        const char* json;
        int32_t faceLeft;
        int32_t fieldLeft;
        int32_t graphField;
    };
    // An older name is used only where the newer one is missing, null or, for the field number, 0.
    // With both rectangles present the newer ones win and give 3 and 4; a GraphFieldNumber of 0
    // gives way to the 4 in Reserved, but 3 stays.
    const Case cases[] = {
        {"older names", R"({"pRects":{"left":1},"Rect_Photo":{"left":2}})", 1, 2, 0},
        {"new names win",
         R"({"FaceRect":{"left":3},"pRects":{"left":1},"FieldRect":{"left":4},"Rect_Photo":{"left":2}})", 3,
         4, 0},
        {"null gives way", R"({"FaceRect":null,"pRects":{"left":1}})", 1, 0, 0},
        {"field number 0 gives way", R"({"GraphFieldNumber":0,"Reserved":4})", 0, 0, 4},
        {"field number kept", R"({"GraphFieldNumber":3,"Reserved":4})", 0, 0, 3},
        {"older field number", R"({"Reserved":4})", 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document input = parse(c.json);
        ResultList read{};
        read.Orientation = 9;
        ASSERT_TRUE(FromJson(input, read));
        EXPECT_EQ(read.Orientation, 0) << "the record is cleared first";
        EXPECT_EQ(read.FaceRect.left, c.faceLeft);
        EXPECT_EQ(read.FieldRect.left, c.fieldLeft);
        EXPECT_EQ(read.GraphFieldNumber, c.graphField);
    }
}

TEST(StatusJson, LandmarksHeldToFive) {
    std::string seven = "[";
    for (int i = 1; i <= 7; ++i) {
        // A comma goes before each element but the first. The std::string in the middle is needed
        // because two plain literals cannot be joined with a plus sign.
        seven += (i == 1 ? "" : ",") + std::string(R"({"x":)") + std::to_string(i) + R"(,"y":1})";
    }
    seven += "]";
    struct Case {
        const char* name;
        std::string json;
        int filled;
    };
    const Case cases[] = {{"seven", R"({"Landmarks":)" + seven + "}", 5},
                          {"two", R"({"Landmarks":[{"x":1,"y":1},{"x":2,"y":1}]})", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        ResultList candidate{};
        ASSERT_TRUE(FromJson(document, candidate));
        for (int i = 0; i < 5; ++i) {
            // The x values count up from 1, so slot i must hold i + 1. Of seven points the first
            // five stay, and with two points slots 2 to 4 are zero.
            EXPECT_EQ(candidate.Landmarks[i].x, i < c.filled ? i + 1 : 0) << i;
        }
    }
}

TEST(StatusJson, DetailsPresetToNotDone) {
    rapidjson::Document mrz = parse(R"({"mrz":1})");
    TDetailsOptical optical{};
    optical.pagesCount = 4;
    ASSERT_TRUE(FromJson(mrz, optical));
    // The checks that are not in the text become 2, but pagesCount, the eighth value, is a number
    // and not a check, so it goes from 4 to 0.
    const TDetailsOptical expected{2, 1, 2, 2, 2, 2, 2, 0, 2};
    EXPECT_EQ(std::memcmp(&optical, &expected, sizeof(expected)), 0);

    // The same record is read again. Its mrz was 1 from the first read and now becomes 2, so the
    // preset is applied on each read and old values do not shine through. 4294967297 is 2 to the
    // power of 32 plus 1, which leaves 1.
    rapidjson::Document negative = parse(R"({"mrz":-1,"text":4294967297,"pagesCount":2})");
    ASSERT_TRUE(FromJson(negative, optical));
    EXPECT_EQ(optical.mrz, 2) << "a negative check is not taken";
    EXPECT_EQ(optical.text, 1) << "the low 32 bits";
    EXPECT_EQ(optical.pagesCount, 2);

    TDetailsRFID chip{0, 0, 0, 0, 0, 0, 0};
    rapidjson::Document empty = parse("{}");
    // An empty object is refused before the preset, so the zeros do not turn into 2.
    EXPECT_FALSE(FromJson(empty, chip));
    const TDetailsRFID untouched{0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&chip, &untouched, sizeof(chip)), 0);
    rapidjson::Document pa = parse(R"({"PA":1,"overallStatus":0})");
    ASSERT_TRUE(FromJson(pa, chip));
    // The overall status is the first member of the record but the last one in the text, so the 0
    // leads here and ends the line in the expected text below.
    const TDetailsRFID expectedChip{0, 1, 2, 2, 2, 2, 2};
    EXPECT_EQ(std::memcmp(&chip, &expectedChip, sizeof(chip)), 0);

    EXPECT_EQ(written(expectedChip), R"({"PA":1,"CA":2,"AA":2,"TA":2,"BAC":2,"PACE":2,"overallStatus":0})");
    const TDetailsOptical full{1, 0, 1, 1, 2, 1, 0, 3, 2};
    const std::string text = written(full);
    EXPECT_EQ(text, R"({"overallStatus":1,"mrz":0,"text":1,"docType":1,"security":2,"imageQA":1,"expiry":0,)"
                    R"("pagesCount":3,"vds":2})");
    rapidjson::Document back = parse(text);
    TDetailsOptical read{};
    ASSERT_TRUE(FromJson(back, read));
    EXPECT_EQ(std::memcmp(&read, &full, sizeof(read)), 0);
}

TEST(StatusJson, BindingPositionsAsTheArrayHoldsThem) {
    // The 7 and 8 do not appear in the text, as these two members are not written. With a count of
    // 0 the position member is missing too, while a count of 3 without an array gives an empty
    // one.
    TBindingResult none{1, 2, 7, 8, 0, nullptr};
    EXPECT_EQ(written(none), R"({"shiftX":1,"shiftY":2,"countPosition":0})");
    TBindingResult counted{1, 2, 0, 0, 3, nullptr};
    EXPECT_EQ(written(counted), R"({"shiftX":1,"shiftY":2,"countPosition":3,"position":[]})");

    const std::string three = R"([{"shiftX":1},{"shiftX":2},{"shiftX":3}])";
    struct Case {
        const char* name;
        std::string json;
        int32_t count;
        bool allocated;
        size_t positions;  // how many the array holds, all read
    };
    // A count other than 0 makes the reader allocate, even when the text has no array and the
    // count then falls to 0. A count above the array is lowered to its length, 5 to 1; one below
    // it stays, though all three elements are read. A negative count is kept.
    const Case cases[] = {
        {"count 0 leaves the pointer", R"({"shiftX":1,"position":[{"shiftX":1}]})", 0, false, 0},
        {"count below the array", R"({"countPosition":2,"position":)" + three + "}", 2, true, 3},
        {"count above the array", R"({"countPosition":5,"position":[{"shiftX":1}]})", 1, true, 1},
        {"no array", R"({"countPosition":5})", 0, true, 0},
        {"negative count", R"({"countPosition":-1,"position":)" + three + "}", -1, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TBindingResult result{};
        ASSERT_TRUE(FromJson(document, result));
        EXPECT_EQ(result.countPosition, c.count);
        // The pointer can be non-null while the count is 0 or -1, so neither one can stand in for
        // the other. Here the number of filled positions comes from the case and not from the
        // record.
        const TBindingPosition* const positions = result.position;
        ASSERT_EQ(positions != nullptr, c.allocated);
        for (size_t i = 0; i < c.positions; ++i) {
            EXPECT_EQ(positions[i].shiftX, static_cast<int32_t>(i + 1)) << i;
        }
        // The array is freed directly, which is also fine for the case where the pointer is null.
        delete[] positions;
    }
    // This reader takes whatever it gets, even null, and zeroes the position. It has to, so that
    // an odd element in an array gives an empty position and does not fail the whole list.
    for (const char* json : {"5", "[]", "null", "{}"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        TBindingPosition position{1, 2, 3.0f, {4, 5, 6, 7}};
        EXPECT_TRUE(FromJson(document, position));
        const TBindingPosition zero{};
        EXPECT_EQ(std::memcmp(&position, &zero, sizeof(zero)), 0);
    }
}

TEST(StatusJson, BindingResultsRoundTrip) {
    // The count of 2 must match the length of the new array. The array comes from new because the
    // Delete at the end releases it, just as it does for the one the reader made.
    TBindingResult result{3, -4, 0,
                          0, 2,  new TBindingPosition[2]{{1, 2, 0.5f, {1, 2, 3, 4}}, {-1, 0, 0.25f, {}}}};
    const std::string text = written(result);
    rapidjson::Document document = parse(text);
    TBindingResult back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(written(back), text);
    common::container::Delete(back);
    common::container::Delete(result);
}

TEST(StatusJson, DepersonalisationRules) {
    _FieldToHide rule;
    // An empty country and doc have no member, whereas the lists are written even when they are
    // empty.
    EXPECT_EQ(written(rule),
              R"({"docId":0,"allTextFields":false,"textFieldTypes":[],"allGraphicFields":false,)"
              R"("graphicFieldTypes":[],"areas":[]})");
    rule.country = "UTO";
    rule.doc = "P";
    rule.docId = -5;
    rule.allGraphicFields = true;
    // 4000000000 is above 2147483647, the largest signed 32-bit number, so it survives only as an
    // unsigned value.
    rule.textFieldTypes = {0, 25, 4000000000u};
    rule.areas = {{1, {1, 2, 3, 4}}, {2, {}}};
    const std::string text = written(rule);
    rapidjson::Document document = parse(text);
    _FieldToHide back;
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(written(back), text);
    EXPECT_EQ(back.areas.size(), 2u);

    // An element that is no unsigned integer becomes 0 but keeps its place, so four elements in
    // give four out. A list member of the wrong kind empties the old list, while a country that is
    // no text leaves the old one.
    rapidjson::Document odd =
        parse(R"({"allTextFields":1,"textFieldTypes":[5,-1,"7",2.0],"areas":{},"country":3})");
    _FieldToHide read;
    read.country = "kept";
    read.areas = {{9, {}}};
    ASSERT_TRUE(FromJson(odd, read));
    EXPECT_FALSE(read.allTextFields) << "only JSON true or false";
    EXPECT_EQ(read.textFieldTypes, (std::vector<unsigned int>{5, 0, 0, 0}));
    EXPECT_TRUE(read.areas.empty()) << "the vector forms clear first";
    EXPECT_EQ(read.country, "kept");

    rapidjson::Document list = parse(R"({"dePersonalize":[{"doc":"ID"},5,{}]})");
    std::vector<_FieldToHide> rules;
    // The result has as many rules as the array has elements, so the positions stay in step with
    // the text even though 5 is no rule.
    EXPECT_TRUE(ArrayFromJson<_FieldToHide>(list, rules, "dePersonalize"));
    ASSERT_EQ(rules.size(), 3u) << "also an element that is no rule gives a fresh one";
    EXPECT_EQ(rules[0].doc, "ID");
    EXPECT_EQ(rules[1].doc, "");

    // The format is taken from the text and replaces the 0. The rectangle inside is refused on its
    // own because it is empty, and this does not fail the area around it.
    rapidjson::Document area = parse(R"({"format":3,"area":{}})");
    _AreaToHide fixed{0, {1, 1, 1, 1}};
    ASSERT_TRUE(FromJson(area, fixed));
    EXPECT_EQ(fixed.format, 3u);
    EXPECT_EQ(fixed.area.left, 1) << "an empty rectangle object changes nothing";
}

TEST(StatusJson, PreProcessingRule) {
    PreProcessDoc rule;
    rule.uncropped = true;
    rule.docName = "Passport";
    // The enum values are made from plain numbers, and the text below holds those same numbers
    // rather than names.
    rule.lightsRequired = {static_cast<eZAVO_Lights>(6), static_cast<eZAVO_Lights>(24)};
    rule.successResults = {static_cast<eZAVO_ResultType>(3)};
    rule.moveBack = true;
    const std::string text = written(rule);
    EXPECT_EQ(text, R"({"uncropped":true,"docName":"Passport","mrzPresent":false,"lightsOptional":[],)"
                    R"("lightsRequired":[6,24],"successResults":[3],"stopOnSuccess":false,"moveBack":true})");
    rapidjson::Document document = parse(text);
    PreProcessDoc back;
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_TRUE(back == rule);

    // The text element is read as 0 and still takes up a slot, as in the lists of the rule above.
    rapidjson::Document odd = parse(R"({"lightsOptional":[6,"x"]})");
    PreProcessDoc read;
    ASSERT_TRUE(FromJson(odd, read));
    ASSERT_EQ(read.lightsOptional.size(), 2u);
    EXPECT_EQ(read.lightsOptional[0], 6u);
    EXPECT_EQ(read.lightsOptional[1], 0u);

    EXPECT_TRUE(rule.NeedsResultType(static_cast<eZAVO_ResultType>(3)));
    EXPECT_FALSE(rule.NeedsResultType(static_cast<eZAVO_ResultType>(1)));
    // Only the address of this variable matters: the success test looks at whether a container has
    // a payload, so an int will do for it.
    int payload = 0;
    TResultContainer text3{3, 0, 0, &payload, 0, nullptr, 0, 0};
    TResultContainer empty3{3, 0, 0, nullptr, 0, nullptr, 0, 0};
    TResultContainer image1{1, 6, 0, &payload, 0, nullptr, 0, 0};
    struct Case {
        const char* name;
        std::vector<TResultContainer*> containers;
        bool success;
    };
    // A null entry in the list is stepped over, and the search goes on to the container behind it.
    // A container of the wanted type 3 counts only with a payload, and image1 has one but is of
    // type 1.
    const Case cases[] = {
        {"wanted type present", {&image1, nullptr, &text3}, true},
        {"wanted type without payload", {&image1, &empty3}, false},
        {"wanted type missing", {&image1}, false},
        {"empty list", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TResultContainer*> containers = c.containers;
        // The list just points into the vector, so the vector must stay alive and unchanged until
        // IsSuccess has returned.
        const TResultContainerPointersList list{static_cast<uint32_t>(containers.size()), containers.data()};
        EXPECT_EQ(rule.IsSuccess(list), c.success);
    }
    const TResultContainerPointersList none{0, nullptr};
    // A rule without wanted types succeeds at once, even on an empty list with a null pointer. The
    // empty list above fails because that rule wants type 3.
    EXPECT_TRUE(PreProcessDoc().IsSuccess(none)) << "nothing wanted";
}

TEST(StatusJson, FaceComparison) {
    FaceComparisonResult result;
    result.score = 0.5f;
    rapidjson::Document empty = parse("{}");
    // An empty object is accepted here and changes nothing, unlike with the other readers of this
    // file that refuse it. An array is still refused.
    EXPECT_TRUE(FromJson(empty, result));
    EXPECT_EQ(result.score, 0.5f);
    rapidjson::Document array = parse("[]");
    EXPECT_FALSE(FromJson(array, result));
    rapidjson::Document integer =
        parse(R"({"first":1,"second":3,"errorCode":-2,"errorMsg":"no face","score":1})");
    // The same result is used all the way through. The reader does not clear it, so the score of
    // 0.5 set at the top is what remains when the integer form is passed over.
    ASSERT_TRUE(FromJson(integer, result));
    EXPECT_EQ(result.first, 1);
    EXPECT_EQ(result.second, 3);
    EXPECT_EQ(result.errorCode, -2);
    EXPECT_EQ(result.errorMsg, "no face");
    EXPECT_EQ(result.score, 0.5f) << "an integer literal is no float";
    // Written as 1.0 the number is a real one and replaces the 0.5, so the decimal point alone
    // decides.
    rapidjson::Document fraction = parse(R"({"score":1.0,"similarity":0.875})");
    ASSERT_TRUE(FromJson(fraction, result));
    EXPECT_EQ(result.score, 1.0f);
    EXPECT_EQ(result.similarity, 0.875f);
}

TEST(StatusJson, ReadersRefuseWhatIsNoFilledObject) {
    // A filled array is refused like an empty one, even when its element would be a good record by
    // itself.
    for (const char* json : {"{}", "[]", "[{\"shiftX\":1}]", "5", "\"x\"", "null"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        ResultList candidate{};
        candidate.Orientation = 5;
        EXPECT_FALSE(FromJson(document, candidate));
        TDetailsOptical optical{};
        EXPECT_FALSE(FromJson(document, optical));
        TDetailsRFID chip{};
        EXPECT_FALSE(FromJson(document, chip));
        TBindingResult binding{5, 0, 0, 0, 0, nullptr};
        EXPECT_FALSE(FromJson(document, binding));
        _AreaToHide area{5, {}};
        EXPECT_FALSE(FromJson(document, area));
        _FieldToHide rule;
        rule.docId = 5;
        EXPECT_FALSE(FromJson(document, rule));
        PreProcessDoc preprocess;
        preprocess.docName = "kept";
        EXPECT_FALSE(FromJson(document, preprocess));
        // Four members were set to 5 and the two checks are 0, which adds up to 20. A cleared
        // member would lower the sum, and a preset check of 2 would raise it, so one comparison
        // covers the six records.
        EXPECT_EQ(candidate.Orientation + optical.mrz + chip.PA + binding.shiftX +
                      static_cast<int32_t>(area.format) + rule.docId,
                  20);
        EXPECT_EQ(preprocess.docName, "kept");
    }
}

}  // namespace
