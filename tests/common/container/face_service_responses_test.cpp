// Reading the face service's answers into a holder: default results and their diagnoses, the
// diagnose tables, thresholds and the ranking of live comparisons, the search descriptor, liveness
// verdicts with the depth map (checked against a numpy reference) and the detected portrait.
#include "common/container/json/images/face_service_json.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_checks.h"
#include "common/container/records_graphics.h"
#include "common/processing/convert/xml_json_convert.h"
#include "common/log/logger.h"
#include "imaging/image_helper.h"
#include "tests/common/log/log_test_support.h"
#include "tests/support/tools.h"

namespace {

using common::container::FaceDetectionResult;
using common::container::RawImagePtr;
using common::container::RclHolder;
using common::container::ServiceDataSerialization;

eInputFaceType face(int value) {
    return static_cast<eInputFaceType>(value);
}

// Face-service data whose entries show images the fixture keeps.
class FaceAnswers : public ::testing::Test {
protected:
    // Adds an entry of the face type with its own image; `bytes` says whether it has encoded bytes.
    TRawImageContainer* add(int type, bool bytes = true, int width = 6, int height = 4) {
        // The fixture owns the image and the entry gets a bare pointer. images_ is declared before
        // data_ and holder_, so it is destroyed after them. Clearing data_.images between cases
        // leaves the older images alive here.
        images_.push_back(common::container::createRic(width, height, 1));
        std::vector<unsigned char> data;
        if (bytes)
            data = {0xff, 0xd8, 0xff};
        data_.images.emplace_back(face(type), images_.back().get(), data, false, 0);
        return images_.back().get();
    }

    // Containers are looked up by result type: 20 for comparisons without a live portrait, 34 for
    // those with a live or external one and for liveness, 40 for search results, 32 for the
    // detected portrait.
    std::vector<TResultContainer*> of(int type) { return holder_.getRcList(type); }

    // The elements of the only check of the only container of the type.
    std::vector<TIdentResult> elements(int type, int32_t checkType = 0x8000) {
        // Returns an empty list when the container is missing or doubled, so callers assert the
        // size before they index into it.
        std::vector<TIdentResult> out;
        auto const found = of(type);
        EXPECT_EQ(found.size(), 1u);
        if (found.size() != 1)
            return out;
        EXPECT_EQ(found[0]->page_idx, 255);
        // The buffer is untyped, so the cast relies on the caller asking for a type that holds an
        // authenticity list. The default check type, 0x8000, is the one the comparison tests use;
        // the liveness tests pass 0x200000.
        auto const* list = static_cast<TAuthenticityCheckList const*>(found[0]->buffer);
        EXPECT_EQ(list->Count, 1);
        TAuthenticityCheckResult const* check = list->List[0];
        EXPECT_EQ(check->Type, checkType);
        // The check's result must be the lowest among its elements: one failed element (0) beside
        // a passed one (1) makes the check 0. The start value 2 lies above both.
        int32_t verdict = 2;
        for (int32_t i = 0; i < check->Count; ++i) {
            out.push_back(*static_cast<TIdentResult const*>(check->List[i]));
            verdict = std::min<int32_t>(verdict, out.back().ElementResult);
        }
        EXPECT_EQ(check->Result, verdict);
        return out;
    }

    std::vector<RawImagePtr> images_;
    ServiceDataSerialization data_;
    RclHolder holder_;
};

// Compares size and pixel bytes, not pointers, so a copied image matches its source. A null
// original stands for "no image expected" and needs both pointers of the copy to be null.
bool sameImage(TRawImageContainer const& copy, TRawImageContainer const* original) {
    if (original == nullptr)
        return copy.bmi == nullptr && copy.bits == nullptr;
    if (copy.bmi == nullptr || copy.bits == nullptr)
        return false;
    // The stride is the full row length, including any padding, so the buffer comparison covers
    // stride times height bytes.
    const int stride = common::container::getImageStride(original->bmi->bmiHeader.biWidth, 1);
    return copy.bmi->bmiHeader.biWidth == original->bmi->bmiHeader.biWidth &&
           copy.bmi->bmiHeader.biHeight == original->bmi->bmiHeader.biHeight &&
           std::equal(copy.bits, copy.bits + stride * original->bmi->bmiHeader.biHeight, original->bits);
}

TEST_F(FaceAnswers, EmptyAnswerWithDocumentAndChipGivesDefaultDocumentResult) {
    // An empty text and a JSON null both count as no answer and lead to the same default result.
    for (char const* text : {"", "null"}) {
        SCOPED_TRACE(text);
        holder_.clear();
        data_.images.clear();
        TRawImageContainer* document = add(1);
        TRawImageContainer* chip = add(2);
        EXPECT_EQ(data_.ParsePortraitComparisonResponse(text, holder_, 75, eCheckDiagnose(0)), 0);
        auto const list = elements(20);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].ElementResult, 0);
        // Without an answer the pair of types 1 and 2 still yields a failed element of kind 15
        // with diagnose 155. The chip image (type 2) goes into Image and the document image (type
        // 1) into EtalonImage.
        EXPECT_EQ(list[0].ElementDiagnose, 155);
        EXPECT_EQ(list[0].ElementType, 15);
        EXPECT_EQ(list[0].PercentValue, 0u);
        EXPECT_TRUE(sameImage(list[0].Image, chip));
        EXPECT_TRUE(sameImage(list[0].EtalonImage, document));
        EXPECT_TRUE(of(34).empty());
    }
}

TEST_F(FaceAnswers, DefaultResultsNeedAPair) {
    // Shows which entries get a result without an answer. A document alone gives none. A live
    // portrait (type 3) alone does, with 153, or 154 if it has no bytes. With a live portrait, a
    // document and a chip there are two containers: kind 15 under 20, and kind 20 rather than 19
    // under 34.
    struct Case {
        char const* name;
        std::vector<int> faces;
        bool liveBytes;
        int documentType;  // 0: no type-20 result
        int liveType;      // 0: no type-34 result
        int diagnose;
    } const cases[] = {
        {"document only", {1}, true, 0, 0, 0},
        {"document and page field", {1, 6}, true, 14, 0, 155},
        {"live only", {3}, true, 0, 19, 153},
        {"live without bytes", {3}, false, 0, 19, 154},
        {"external and chip", {5, 2}, true, 0, 30, 155},
        {"live, document, chip", {3, 1, 2}, true, 15, 20, 155},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        holder_.clear();
        data_.images.clear();
        // The liveBytes flag matters for type 3 alone; the other faces get bytes in each case.
        for (int type : c.faces)
            add(type, type == 3 ? c.liveBytes : true);
        data_.ParsePortraitComparisonResponse("", holder_, 75, eCheckDiagnose(0));
        // A zero in the table asks for the container to be absent, which differs from one that is
        // present with no elements.
        if (c.documentType == 0) {
            EXPECT_TRUE(of(20).empty());
        } else {
            auto const list = elements(20);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].ElementType, c.documentType);
        }
        if (c.liveType == 0) {
            EXPECT_TRUE(of(34).empty());
        } else {
            auto const list = elements(34);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].ElementType, c.liveType);
            EXPECT_EQ(list[0].ElementDiagnose, c.diagnose);
            EXPECT_EQ(list[0].ElementResult, 0);
        }
        if (c.faces == std::vector<int>{3}) {
            auto const list = elements(34);
            ASSERT_EQ(list.size(), 1u);
            // With no second face there is nothing to compare against, so the reference image
            // stays null.
            EXPECT_EQ(list[0].EtalonImage.bmi, nullptr);
            EXPECT_TRUE(sameImage(list[0].Image, images_[0].get()));
        }
    }
}

TEST_F(FaceAnswers, ComparisonDiagnoseTable) {
    // Lists how an answer without results becomes a diagnose. ErrorCode is used when it is a
    // number; as the string "1" it is passed over, and code 203 gives 2. A status_code of 500
    // overrides code 237, giving 152 instead of 150. The argument replaces the fallback for code 0
    // (152) and for text that is not JSON (151). ErrorCode 7 gives 152 for the pair but 153 for a
    // lone live portrait.
    struct Case {
        char const* response;
        std::vector<int> faces;
        int argument;
        int diagnose;
    } const cases[] = {
        {R"({"ErrorCode":1})", {1, 2}, 0, 155},
        {R"({"ErrorCode":2})", {1, 2}, 0, 2},
        {R"({"ErrorCode":3})", {1, 2}, 0, 152},
        {R"({"ErrorCode":4})", {1, 2}, 0, 2},
        {R"({"ErrorCode":5})", {1, 2}, 0, 153},
        {R"({"ErrorCode":7})", {1, 2}, 0, 152},
        {R"({"ErrorCode":7})", {3}, 0, 153},
        {R"({"ErrorCode":"1","code":203})", {1, 2}, 0, 2},
        {R"({"code":0})", {1, 2}, 0, 152},
        {R"({"code":0})", {1, 2}, 140, 140},
        {R"({"code":200})", {1, 2}, 0, 155},
        {R"({"code":203})", {1, 2}, 0, 2},
        {R"({"code":214})", {1, 2}, 0, 156},
        {R"({"code":228})", {1, 2}, 0, 153},
        {R"({"code":237})", {1, 2}, 0, 150},
        {R"({"code":999})", {1, 2}, 0, 152},
        {R"({"code":237,"status_code":500})", {1, 2}, 0, 152},
        {R"({"error":"busy"})", {1, 2}, 0, 152},
        {R"({})", {1, 2}, 0, 152},
        {"not json", {1, 2}, 0, 151},
        {"not json", {1, 2}, 140, 140},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.response) + " / " + std::to_string(c.faces.size()));
        holder_.clear();
        data_.images.clear();
        for (int type : c.faces)
            add(type);
        data_.ParsePortraitComparisonResponse(c.response, holder_, 75, eCheckDiagnose(c.argument));
        // The lone face in the table is the live portrait, whose result goes under 34; the pair of
        // types 1 and 2 goes under 20.
        auto const list = elements(c.faces.size() == 1 ? 34 : 20);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].ElementDiagnose, c.diagnose);
    }
}

TEST_F(FaceAnswers, EscapedAnswerIsReadAfterUnescaping) {
    add(1);
    add(2);
    // The body is a JSON string that itself holds JSON, so the quotes must be unescaped before the
    // object can be read. The faces also come as 2 then 1, and the kind is still 15.
    data_.ParsePortraitComparisonResponse(
        R"("{\"results\":[{\"first\":2,\"second\":1,\"similarity\":0.9}]}")", holder_, 75, eCheckDiagnose(0));
    auto const list = elements(20);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].PercentValue, 90u);
    EXPECT_EQ(list[0].ElementResult, 1);
    EXPECT_EQ(list[0].ElementType, 15);
}

TEST_F(FaceAnswers, SimilarityAgainstThreshold) {
    // Similarity becomes a whole percentage by cutting off, so 0.749 gives 74 and fails at 75,
    // while 0.75 passes. Negative values become 0 and 1e300 stops at the largest 32-bit value. At
    // threshold -1 even 100 fails, as in an unsigned comparison. An errorMsg or errorCode sets
    // diagnose 156 but does not change whether the element passes.
    struct Case {
        char const* result;
        int threshold;
        uint32_t percent;
        int passed;
        int diagnose;
    } const cases[] = {
        {R"({"first":1,"second":2,"similarity":0.749})", 75, 74, 0, 150},
        {R"({"first":1,"second":2,"similarity":0.75})", 75, 75, 1, 0},
        {R"({"first":1,"second":2,"similarity":-0.5})", 0, 0, 1, 0},
        {R"({"first":1,"second":2,"similarity":-0.5})", 75, 0, 0, 150},
        {R"({"first":1,"second":2,"similarity":1})", -1, 100, 0, 150},
        {R"({"first":1,"second":2,"similarity":0.9,"errorMsg":"blurred"})", 75, 90, 1, 156},
        {R"({"first":1,"second":2,"similarity":0.1,"errorCode":3})", 75, 10, 0, 156},
        {R"({"first":1,"second":2,"similarity":1e300})", 75, 4294967295u, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.result);
        holder_.clear();
        data_.images.clear();
        TRawImageContainer* document = add(1);
        TRawImageContainer* chip = add(2);
        data_.ParsePortraitComparisonResponse(std::string(R"({"results":[)") + c.result + "]}", holder_,
                                              c.threshold, eCheckDiagnose(0));
        auto const list = elements(20);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].PercentValue, c.percent);
        EXPECT_EQ(list[0].ElementResult, c.passed);
        EXPECT_EQ(list[0].ElementDiagnose, c.diagnose);
        EXPECT_EQ(list[0].ElementType, 15);
        // The answer lists the document first, yet the chip image is still the compared one, the
        // same placement as in the default result.
        EXPECT_TRUE(sameImage(list[0].Image, chip));
        EXPECT_TRUE(sameImage(list[0].EtalonImage, document));
    }
}

TEST_F(FaceAnswers, ChipComparisonOutranksDocumentComparisonOfTheLivePortrait) {
    // Among live comparisons, kind 20 replaces 19 and kind 30 replaces 29, whichever comes first
    // and even with the lower similarity (0.7 against 0.8). Kinds 31 and 49 do not compete and are
    // both kept. Unusable items, such as 3 with 3, a pair without its compared image or a bare
    // number, are skipped, and the default 19 remains. A missing reference image alone does not
    // discard kind 20.
    struct Case {
        char const* name;
        std::vector<int> faces;
        char const* results;
        std::vector<int> kept;
    } const cases[] = {
        {"19 then 20",
         {1, 2, 3},
         R"([{"first":1,"second":3,"similarity":0.8},{"first":3,"second":2,"similarity":0.7}])",
         {20}},
        {"20 then 19",
         {1, 2, 3},
         R"([{"first":2,"second":3,"similarity":0.7},{"first":1,"second":3,"similarity":0.8}])",
         {20}},
        {"29 and 30",
         {5, 1, 2},
         R"([{"first":5,"second":1,"similarity":0.8},{"first":5,"second":2,"similarity":0.7}])",
         {30}},
        {"others appended",
         {5, 3, 7},
         R"([{"first":5,"second":3,"similarity":0.8},{"first":7,"second":3,"similarity":0.7}])",
         {31, 49}},
        {"no kind or no compared image",
         {1, 3},
         R"([{"first":3,"second":3,"similarity":0.8},{"first":1,"second":2,"similarity":0.8},5])",
         {19}},
        {"reference image missing", {3}, R"([{"first":2,"second":3,"similarity":0.8}])", {20}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        holder_.clear();
        data_.images.clear();
        for (int type : c.faces)
            add(type);
        data_.ParsePortraitComparisonResponse(std::string(R"({"results":)") + c.results + "}", holder_, 75,
                                              eCheckDiagnose(0));
        // Collects the kinds in stored order, so the comparison checks which elements survive and
        // also their sequence.
        std::vector<int> kept;
        for (TIdentResult const& r : elements(34))
            kept.push_back(r.ElementType);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(FaceAnswers, SearchDescriptorWhenAsked) {
    // When "persons" is empty, people are gathered from the faces inside "detections", and items
    // of the wrong shape are skipped. The count in that case is 2, matching the two faces that
    // list persons, although three people come out. An answer without any hit still gives a
    // record, with count 0 and found false.
    struct Case {
        char const* name;
        char const* response;
        uint32_t count;
        char const* json;
    } const cases[] = {
        {"persons", R"({"persons":[{"id":1},{"id":2}]})", 2,
         R"({"found":true,"people":[{"id":1},{"id":2}]})"},
        {"detections",
         R"({"persons":[],"detections":[{"faces":[{"persons":["a"]},{"persons":["b","c"]},{"x":1}]},{"faces":5},7]})",
         2, R"({"found":true,"people":["a","b","c"]})"},
        {"nothing found", R"({"code":0})", 0, R"({"found":false})"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        holder_.clear();
        data_.images.clear();
        // Cleared so that the search and the returnDescriptor flag come from this round's
        // setSearch, which is what makes the parser add the record.
        data_.metadata = Json::Value();
        std::string search = R"({"limit":3})";
        data_.setSearch(search);
        add(1);
        add(2);
        data_.ParsePortraitComparisonResponse(c.response, holder_, 75, eCheckDiagnose(0));
        auto const found = of(40);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(holder_.getRcList().front(), found[0]) << "added before the authenticity results";
        EXPECT_EQ(found[0]->page_idx, 0);
        // 28 bytes fit a 4-byte count and three 8-byte pointers without padding, as on a 64-bit
        // platform.
        EXPECT_EQ(found[0]->buf_length, 28u);
        // The record is packed: read its members into locals.
        TDatabaseCheck const check = *static_cast<TDatabaseCheck const*>(found[0]->buffer);
        char const* const recordsJson = check.recordsJson;
        char const* const sqlRequest = check.sqlRequest;
        char const* const recordsXml = check.recordsXml;
        EXPECT_EQ(check.recordsCount, c.count);
        EXPECT_STREQ(recordsJson, c.json);
        EXPECT_EQ(sqlRequest, nullptr);
        // The JSON is wrapped in a "result" member because XML needs a single root element. The
        // separate check for the found element below does not depend on comparing the converter
        // with itself.
        const std::string xml =
            jsonxmlconvert::boost::jsonToXML(std::string(R"({"result":)") + c.json + "}", false);
        EXPECT_STREQ(recordsXml, xml.c_str());
        EXPECT_NE(xml.find(c.count != 0 ? "<found>true</found>" : "<found>false</found>"), std::string::npos)
            << xml;
    }
    {
        SCOPED_TRACE("not asked: the lookup leaves a null member");
        holder_.clear();
        // An object without returnDescriptor means that no search was asked for, so the persons in
        // the answer are ignored. Membership is checked before the value, since the operator[]
        // used for the second check would insert the member itself.
        data_.metadata = Json::Value(Json::objectValue);
        data_.ParsePortraitComparisonResponse(R"({"persons":[1]})", holder_, 75, eCheckDiagnose(0));
        EXPECT_TRUE(of(40).empty());
        EXPECT_TRUE(data_.metadata.isMember("returnDescriptor"));
        EXPECT_TRUE(data_.metadata["returnDescriptor"].isNull());
    }
    {
        SCOPED_TRACE("asked but no answer");
        holder_.clear();
        std::string search = "{}";
        // An empty search object still counts as asking. It is the missing answer that keeps the
        // record away, in contrast to {"code":0} above.
        data_.setSearch(search);
        data_.ParsePortraitComparisonResponse("", holder_, 75, eCheckDiagnose(0));
        EXPECT_TRUE(of(40).empty());
    }
}

TEST_F(FaceAnswers, AnswerMergesIntoTheHoldersCheckList) {
    add(1);
    add(2);
    // The first call leaves a default result in the holder and the second has to add to the same
    // container and check; elements() fails if it finds two. The new element is expected at the
    // end, with 90 percent.
    data_.ParsePortraitComparisonResponse("", holder_, 75, eCheckDiagnose(0));
    data_.ParsePortraitComparisonResponse(R"({"results":[{"first":1,"second":2,"similarity":0.9}]})", holder_,
                                          75, eCheckDiagnose(0));
    auto const list = elements(20);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().PercentValue, 90u);
}

TEST_F(FaceAnswers, LivenessVerdicts) {
    // With code 0, livenessStatus decides: 0 passes with diagnose 1, 3 fails with 190, and a
    // missing status passes too. Other codes fail with their own diagnose, and the unlisted 5
    // gives 152. The percentage is cut and kept from going below zero, so 0.987 gives 98 and -2
    // gives 0. It is filled in even for a failed code, as the 90 shows.
    struct Case {
        char const* result;
        int passed;
        int diagnose;
        uint32_t percent;
    } const cases[] = {
        {R"({"code":0,"livenessStatus":0,"probability":0.987})", 1, 1, 98},
        {R"({"code":0,"livenessStatus":3,"probability":0.5})", 0, 190, 50},
        {R"({"code":200})", 0, 155, 0},
        {R"({"code":203})", 0, 2, 0},
        {R"({"code":214})", 0, 156, 0},
        {R"({"code":228})", 0, 153, 0},
        {R"({"code":237})", 0, 150, 0},
        {R"({"code":5,"probability":0.9})", 0, 152, 90},
        {R"({"code":0,"probability":-2})", 1, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.result);
        holder_.clear();
        data_.images.clear();
        TRawImageContainer* live = add(3);
        data_.ParseDepthResponse(std::string(R"({"results":[)") + c.result + "]}", holder_,
                                 eCheckDiagnose(0));
        auto const list = elements(34, 0x200000);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].ElementResult, c.passed);
        EXPECT_EQ(list[0].ElementDiagnose, c.diagnose);
        EXPECT_EQ(list[0].PercentValue, c.percent);
        EXPECT_EQ(list[0].ElementType, 32);
        EXPECT_TRUE(sameImage(list[0].Image, live));
        // No depth data are set in this test, so there is no depth map to put in the reference
        // image.
        EXPECT_EQ(list[0].EtalonImage.bmi, nullptr);
    }
}

TEST_F(FaceAnswers, DepthDiagnoseTable) {
    // Largely follows the comparison table, but an empty object gives 151 here and 152 there. The
    // argument again replaces that fallback. A live entry without bytes gives 154.
    struct Case {
        char const* response;
        bool bytes;
        int argument;
        int diagnose;
    } const cases[] = {
        {"", true, 0, 155},
        {"null", true, 0, 155},
        {"{}", true, 0, 151},
        {"{}", true, 140, 140},
        {R"({"error":1})", true, 0, 152},
        {R"({"ErrorCode":5})", true, 0, 153},
        {R"({"code":214})", true, 0, 156},
        {R"({"status_code":500})", true, 0, 152},
        {"", false, 0, 154},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.response);
        holder_.clear();
        data_.images.clear();
        add(3, c.bytes);
        data_.ParseDepthResponse(c.response, holder_, eCheckDiagnose(c.argument));
        auto const list = elements(34, 0x200000);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].ElementResult, 0);
        EXPECT_EQ(list[0].ElementDiagnose, c.diagnose);
    }
    holder_.clear();
    data_.images.clear();
    add(1);
    data_.ParseDepthResponse("", holder_, eCheckDiagnose(0));
    // Looks at the whole holder, not just type 34: a document entry alone must leave nothing at
    // all.
    EXPECT_TRUE(holder_.getRcList().empty()) << "no live entry, no default result";
}

TEST_F(FaceAnswers, DepthMapMatchesNumpyReference) {
    const int width = 7;
    const int height = 5;
    // The map, its base64 text and the expected 8-bit rows (hex), from numpy.
    auto const made = paravon_test::runTool(
        "/usr/bin/python3 -c '\n"
        "import numpy as np, base64\n"
        "d = np.random.default_rng(1).random((5, 7), dtype=np.float32)\n"
        "d[0, :4] = [0.5/255, 1.5/255, 2.5/255, 0]\n"
        "d[1, :3] = [-0.3, 1.7, 254.5/255]\n"
        "ref = np.clip(np.rint(d * np.float32(255)), 0, 255).astype(np.uint8)[::-1]\n"
        "print(base64.b64encode(d.astype(\"<f4\").tobytes()).decode())\n"
        "print(ref.tobytes().hex())\n'");
    ASSERT_TRUE(made.ok);
    // The tool prints two lines: the base64 of the little-endian 32-bit floats, then the hex of
    // the expected rows.
    const auto newline = made.output.find('\n');
    std::string depth = made.output.substr(0, newline);
    std::string expected = made.output.substr(newline + 1);
    // Removes trailing newlines. If nothing else were there, find_last_not_of would give npos,
    // plus 1 is 0, and the whole string would be erased.
    expected.erase(expected.find_last_not_of('\n') + 1);
    // Line breaks, real and escaped, are dropped before decoding.
    depth.insert(40, "\\n");
    // The map has 7 * 5 * 4 = 140 bytes, so its base64 text has 188 characters and both breaks
    // fall inside it. If either were left in, the decoded floats would be damaged or lost.
    depth.insert(20, "\n");

    TRawImageContainer* live = add(3, true, width, height);
    data_.depthData = depth;
    data_.ParseDepthResponse(R"({"results":[{"code":0},{"code":0,"livenessStatus":1}]})", holder_,
                             eCheckDiagnose(0));
    auto const list = elements(34, 0x200000);
    // The two items differ in verdict, the second having livenessStatus 1, but both must carry the
    // live image and the depth map.
    ASSERT_EQ(list.size(), 2u);
    for (TIdentResult const& element : list) {
        EXPECT_TRUE(sameImage(element.Image, live));
        TRawImageContainer const& map = element.EtalonImage;
        ASSERT_NE(map.bits, nullptr);
        ASSERT_EQ(map.bmi->bmiHeader.biWidth, width);
        ASSERT_EQ(map.bmi->bmiHeader.biHeight, height);
        const int stride = common::container::getImageStride(width, 1);
        std::string rows;
        static const char* digits = "0123456789abcdef";
        for (int y = 0; y < height; ++y) {
            // Reads the 7 pixels of each row and steps by the stride, so padding bytes stay out of
            // the comparison.
            for (int x = 0; x < width; ++x) {
                unsigned char v = map.bits[y * stride + x];
                rows += digits[v >> 4];
                rows += digits[v & 15];
            }
        }
        EXPECT_EQ(rows, expected);
    }

    // A map of another size gives no depth image.
    holder_.clear();
    data_.images.clear();
    // At 8 by 5 the image would need 160 bytes of depth, but the text kept from above holds 140.
    // The verdict element is still added, without a map.
    add(3, true, width + 1, height);
    data_.ParseDepthResponse(R"({"results":[{"code":0}]})", holder_, eCheckDiagnose(0));
    auto const other = elements(34, 0x200000);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].EtalonImage.bits, nullptr);
}

// The picture's content does not matter to the callers; its width is what later tells which crop
// was taken.
std::string jpegBase64(int width, int height) {
    RawImagePtr image = common::container::createRic(width, height, 3);
    return IImageHelper::ConvertImageToBase64(*image, imaging::QI_Format_Jpeg, 90);
}

TEST_F(FaceAnswers, DetectionTakesTheLargestFace) {
    const std::string small = jpegBase64(10, 8);
    const std::string large = jpegBase64(20, 12);
    ASSERT_FALSE(small.empty());
    // The face with the largest rectangle wins wherever it stands in the list, but one without a
    // crop is passed over even at 100 by 100. The huge sides multiply to about 4.6e18, which
    // overflows 32 bits but fits a signed 64-bit number. "AAAA" is valid base64 for three zero
    // bytes, so that case fails at image decoding.
    struct Case {
        char const* name;
        std::string response;
        int width;  // 0: nothing added
    } const cases[] = {
        {"largest of several",
         R"({"results":{"detections":[{"crop":")" + small + R"(","roi":[0,0,10,8]},{"crop":")" + large +
             R"(","roi":[5,5,20,12]},{"roi":[0,0,100,100]}]}})",
         20},
        {"largest listed first",
         R"({"results":{"detections":[{"crop":")" + large + R"(","roi":[0,0,30,30]},{"crop":")" + small +
             R"(","roi":[0,0,10,8]}]}})",
         20},
        {"a single face", R"({"results":{"detections":[{"crop":")" + small + R"(","roi":[0,0,10,8]}]}})", 10},
        {"no crop", R"({"results":{"detections":[{"roi":[0,0,10,8]}]}})", 0},
        {"crop that is no image", R"({"results":{"detections":[{"crop":"AAAA","roi":[0,0,10,8]}]}})", 0},
        {"huge rectangle",
         R"({"results":{"detections":[{"crop":")" + small + R"(","roi":[0,0,2147483647,2147483647]}]}})", 10},
        {"results not an object", R"({"results":[1]})", 0},
        {"empty", "", 0},
        {"not JSON", "detections", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        holder_.clear();
        // The return value is 0 in all cases, unusable input included, so a caller has to look in
        // the holder to learn whether a portrait was found.
        EXPECT_EQ(data_.ParsePortraitDetectResponse(c.response, holder_), 0);
        auto const found = of(32);
        if (c.width == 0) {
            EXPECT_TRUE(holder_.getRcList().empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->page_idx, 0);
        // Packed records: members are read into locals.
        TDocGraphicsInfo const graphics = *static_cast<TDocGraphicsInfo const*>(found[0]->buffer);
        ASSERT_EQ(graphics.nFields, 1u);
        TDocGraphicField* const fields = graphics.pArrayFields;
        EXPECT_EQ(fields[0].FieldType, 201);
        EXPECT_EQ(fields[0].FieldName[0], '\0');
        // The rectangle from the answer is not carried over: even for a face at [5,5,20,12] the
        // field's right edge stays 0.
        EXPECT_EQ(fields[0].FieldRect.right, 0);
        TRawImageContainer const image = fields[0].image;
        unsigned char* const bits = image.bits;
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(image.bmi->bmiHeader.biWidth, c.width);
    }
}

// The answers carry search hits and faces: a depersonalised logger leaves their text out.
TEST_F(FaceAnswers, AnswerTextIsPersonalData) {
    // The logger is shared by the whole process, so its writer, enabled state and level are saved
    // here and put back at the end. Use EXPECT rather than ASSERT in between, because an ASSERT
    // would return early and leave later tests with the recording writer.
    auto const log = common::log::logger::instance();
    auto const writer = std::make_shared<paravon_test::RecordingWriter>();
    auto const formerWriter = log->getDefaultWriter();
    const bool formerEnabled = log->isEnabled();
    const auto formerLevel = log->lvl();
    log->setDefaultWriter(writer);
    // Enabling has two routes depending on isEnableLocked(), and the restoring code at the end
    // must make the same choice.
    if (log->isEnableLocked()) {
        log->enableLocked(true);
    } else {
        log->enable(true);
    }
    log->lvl(common::log::level::Info);
    add(3);
    auto responseLines = [&writer]() {
        std::vector<std::string> tags;
        for (auto const& line : writer->lines) {
            // rfind with position 0 tests for a prefix, so lines that mention the words further in
            // are not counted.
            if (line.text.rfind("Response: ", 0) == 0)
                tags.push_back(line.tag);
        }
        return tags;
    };
    const std::string text = R"({"persons":[{"name":"SMITH"}]})";
    for (bool depersonalized : {true, false}) {
        SCOPED_TRACE(depersonalized);
        // Emptied per round, since the writer keeps collecting and lines from the first round
        // would otherwise be counted in the second.
        writer->lines.clear();
        log->setDepersonalization(depersonalized);
        data_.ParsePortraitComparisonResponse(text, holder_, 75, eCheckDiagnose(0));
        data_.ParseDepthResponse(text, holder_, eCheckDiagnose(0));
        data_.ParsePortraitDetectResponse(text, holder_);
        EXPECT_EQ(responseLines(),
                  depersonalized
                      ? std::vector<std::string>{}
                      : (std::vector<std::string>{"ParsePortraitComparisonResponse", "ParseDepthResponse",
                                                  "ParsePortraitDetectResponse"}));
        // Holds in both rounds: when depersonalised, other lines still arrive, so the missing
        // responses are not caused by a logger that writes nothing at all.
        EXPECT_FALSE(writer->lines.empty());
    }
    log->setDepersonalization(false);
    log->lvl(formerLevel);
    if (log->isEnableLocked()) {
        log->enableLocked(formerEnabled);
    } else {
        log->enable(formerEnabled);
    }
    log->setDefaultWriter(formerWriter);
}

TEST(FaceDetection, ReadsOneDetection) {
    // A detection is read field by field and bad parts fall back alone: a crop that is no string
    // or no base64 gives no bytes, and a rectangle needs four values or stays all zero. Within
    // four values, 1.9 is cut to 1, the string "2" and null become 0, and -4 is kept.
    struct Case {
        char const* name;
        char const* json;
        std::vector<unsigned char> crop;
        std::vector<int> roi;
    } const cases[] = {
        {"whole", R"({"crop":"AQID","roi":[1,2,3,4]})", {1, 2, 3}, {1, 2, 3, 4}},
        {"three values", R"({"crop":"AQID","roi":[1,2,3]})", {1, 2, 3}, {0, 0, 0, 0}},
        {"values of other kinds", R"({"roi":[1.9,"2",null,-4]})", {}, {1, 0, 0, -4}},
        {"crop not text", R"({"crop":5})", {}, {0, 0, 0, 0}},
        {"crop not base64", R"({"crop":"A*B="})", {}, {0, 0, 0, 0}},
        {"not an object", "[1,2]", {}, {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FaceDetectionResult detection(common::container::jsoncpp::convert(std::string(c.json)));
        EXPECT_EQ(detection.crop, c.crop);
        // The rectangle is a plain array of four, copied into a vector so that a mismatch prints
        // all its values.
        EXPECT_EQ(std::vector<int>(detection.roi, detection.roi + 4), c.roi);
    }
}

}  // namespace
