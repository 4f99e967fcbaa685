// Guidance animation codes: the table of codes decided from the read results when there is no
// description, and from the description (and its children's, served by a test description module)
// when there is one.
#include "common/document/animation/animation_codes.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/container/records_mrz.h"
#include "common/container/records_position.h"
#include "support/description_module.h"
#include "support/result_records.h"

namespace {

using common::container::RclHolder;
using paravon_test::resultRecord;

// Extraction throws on malformed JSON, so a typing mistake in a test literal fails the test
// instead of passing as an empty description.
Json::Value parse(std::string const& text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

// Builds a result list piece by piece and keeps the payloads its records point to. The payloads
// sit in deques because appending to a deque leaves the existing elements in place, so earlier
// record pointers stay valid. Copying is deleted because the records of a copy would still point
// into the source scene.
struct Scene {
    Scene() = default;
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    void candidate(int id, int page = 0) {
        auto& c = candidates.emplace_back();
        c.ID = id;
        records.push_back(resultRecord(9, &c, page));
    }
    // The record's payload is the parsed Json::Value itself, not its text, so the value has to
    // stay in the deque while the record is used.
    void description(char const* text) {
        auto& value = values.emplace_back(parse(text));
        TResultContainer record = resultRecord(63, &value, 0);
        record.buf_length = 1;
        records.push_back(record);
    }
    void position(int format) {
        auto& b = bounds.emplace_back();
        b.docFormat = format;
        records.push_back(resultRecord(85, &b, 0));
    }
    void mrzQuality(int lines) {
        auto& q = qualities.emplace_back(std::make_unique<TDocMRZTestQuality>());
        *q = TDocMRZTestQuality{};
        q->StrCount = lines;
        records.push_back(resultRecord(7, q.get(), 0));
    }
    // Two structs are needed: the info holds a pointer to a one-element field array, so both must
    // live as long as the record.
    void portrait(int page) {
        auto& field = graphicFields.emplace_back();
        field.FieldType = 201;
        auto& info = graphics.emplace_back();
        info.nFields = 1;
        info.pArrayFields = &field;
        records.push_back(resultRecord(6, &info, page));
    }
    // A record without payload, for cases where the mere presence of a result type is what counts.
    void plain(int type) { records.push_back(resultRecord(type, nullptr, 0)); }

    // Each call builds a new holder over the same records, so one scene can be asked repeatedly
    // with different flags.
    std::vector<int> codes(bool bothSides, bool expectBarcode = false, bool defaultPair = false) {
        RclHolder holder(paravon_test::listOf(records), true);
        return common::animation::getAnimationType(holder, bothSides, expectBarcode, defaultPair);
    }

    std::deque<TOneCandidate> candidates;
    std::deque<Json::Value> values;
    std::deque<TBoundsResult> bounds;
    std::deque<std::unique_ptr<TDocMRZTestQuality>> qualities;
    std::deque<TDocGraphicField> graphicFields;
    std::deque<TDocGraphicsInfo> graphics;
    std::vector<TResultContainer> records;
};

class AnimationCodes : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no test runs its lookups without the
    // description module in place. The fixture is built anew for each test.
    void SetUp() override { ASSERT_TRUE(served_.added()); }
    paravon_test::ServedDescriptions served_{""};
};

TEST_F(AnimationCodes, EmptyHolderAndTheTwoSidedDocument) {
    Scene empty;
    EXPECT_EQ(empty.codes(true), std::vector<int>{});

    Scene special;
    special.candidate(467925015);
    special.description(R"({"document":{"dFormat":2}})");
    // The candidate's id matters only when both sides are asked. With one side, the same scene
    // follows the description, whose dFormat 2 gives code 1.
    EXPECT_EQ(special.codes(true), (std::vector<int>{9, 10}));
    EXPECT_EQ(special.codes(false), std::vector<int>{1});  // the normal road
}

TEST_F(AnimationCodes, WithoutDescription) {
    Scene results;
    results.mrzQuality(2);
    results.portrait(0);
    EXPECT_EQ(results.codes(false), std::vector<int>{});  // one side asked: nothing to say
    EXPECT_EQ(results.codes(true), (std::vector<int>{4, 5}));
    // The default pair replaces the {4, 5} that the same results gave one line above.
    EXPECT_EQ(results.codes(true, false, true), (std::vector<int>{3, 5}));  // the default pair

    Scene passport;
    passport.position(2);
    passport.mrzQuality(2);
    // A position result with format 2 yields the single code 2, and the default pair flag does not
    // change that.
    EXPECT_EQ(passport.codes(true, false, true), std::vector<int>{2});
    EXPECT_EQ(passport.codes(false), std::vector<int>{});
}

TEST_F(AnimationCodes, FromReadResults) {
    struct Case {
        int mrzLines;  // -1: no type-7 record, 0: one without payload
        bool portrait;
        bool barcode;
        bool expectBarcode;
        // A payload-less type-7 record stops the decision: the list is empty despite portrait and
        // barcode. Two MRZ lines with a portrait put the portrait side first, {4, 5}. With one or
        // three lines the MRZ side leads, as 6, or 8 when a barcode was read too, followed by 3.
        // Without any MRZ record the portrait, the barcode and the expected barcode decide the
        // order.
        std::vector<int> codes;
    } const cases[] = {
        {0, true, true, false, {}},       {2, true, false, false, {4, 5}},  {3, true, true, false, {8, 3}},
        {3, true, false, false, {6, 3}},  {1, false, true, false, {8, 3}},  {1, false, false, true, {6, 3}},
        {-1, false, true, false, {7, 3}}, {-1, false, false, true, {5, 3}}, {-1, true, true, false, {3, 6}},
        {-1, true, true, true, {7, 3}},   {-1, true, false, true, {3, 7}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mrz " << c.mrzLines << " portrait " << c.portrait << " barcode "
                                        << c.barcode << " expect " << c.expectBarcode);
        Scene scene;
        if (c.mrzLines == 0) {
            // A type-7 record with a null payload differs from no record at all, which is what -1
            // leaves.
            scene.plain(7);
        } else if (c.mrzLines > 0) {
            scene.mrzQuality(c.mrzLines);
        }
        if (c.portrait) {
            scene.portrait(0);
        }
        if (c.barcode) {
            scene.plain(5);
        }
        // This record keeps the holder from being empty in rows that add nothing else; an empty
        // holder gives no codes whatever the flags are.
        scene.plain(1);
        EXPECT_EQ(scene.codes(true, c.expectBarcode), c.codes);
    }
}

TEST_F(AnimationCodes, PassportSizeDescription) {
    Scene scene;
    // Code 2 answers for both sides by itself, so the child 71 named here must not be requested,
    // as the check on the asked list confirms.
    scene.description(R"({"document":{"dFormat":2,"dMRZ":1,"childDocuments":[71]}})");
    EXPECT_EQ(scene.codes(false), std::vector<int>{1});
    EXPECT_EQ(scene.codes(true), std::vector<int>{2});
    EXPECT_TRUE(served_.module().asked.empty());  // no child looked up
}

// These two constants are bare JSON members without braces, to be spliced into a larger object
// with a comma where needed.
constexpr char kPortraitRect[] = R"("graphicRects":[{"fieldType":201,"relRect":"1,4,3,2"}])";
// The entry that matters, code type 16, comes second, so a search that stopped at the first entry
// would miss it.
constexpr char kPdf417[] = R"("barcodeRects":[{"codeType":8192},{"codeType":16}])";

// The codes add up. A portrait gives 3, plus 1 with an MRZ, so 4. Without a portrait the base is
// 5, plus 1 for an MRZ and plus 2 for a PDF417 that dBarcode confirms: 5 + 1 + 2 = 8.
TEST_F(AnimationCodes, FirstCodeFromTheDescription) {
    struct Case {
        std::string document;
        int code;
    } const cases[] = {
        {std::string("{") + kPortraitRect + R"(,"dMRZ":1})", 4},
        {std::string("{") + kPortraitRect + "}", 3},
        {std::string("{") + kPdf417 + R"(,"dBarcode":1})", 7},
        {std::string("{") + kPdf417 + R"(,"dBarcode":1,"dMRZ":1})", 8},
        {std::string("{") + kPdf417 + R"(,"dBarcode":0})", 5},  // the entry alone does not count
        {std::string("{") + kPdf417 + R"(,"dMRZ":1})", 6},
        {R"({"barcodeRects":[{"codeType":8192}],"dBarcode":1})", 5},
        // a later portrait entry without a rectangle does not take the portrait back
        {R"({"graphicRects":[{"fieldType":201,"relRect":"1,4,3,2"},{"fieldType":201,"relRect":""}],"dMRZ":1})",
         4},
        // the first portrait entry has no rectangle: no portrait
        {R"({"graphicRects":[{"fieldType":201,"relRect":""},{"fieldType":201,"relRect":"1,4,3,2"}]})", 5},
        {R"({"graphicRects":[{"fieldType":210,"relRect":"1,4,3,2"}]})", 5},
        {R"({"dFormat":1})", 5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.document);
        Scene scene;
        scene.description(("{\"document\":" + c.document + "}").c_str());
        EXPECT_EQ(scene.codes(false), std::vector<int>{c.code});
        EXPECT_EQ(scene.codes(true), std::vector<int>{c.code});  // no children: one code
    }
}

// With a portrait on the first side, the second code is 5, plus 1 if a child has an MRZ and plus 2
// if a child has a PDF417. The features are gathered over all children: 72 brings the MRZ and 71
// the barcode, so "[72,71]" gives 8. Child 71 has no dBarcode, yet its barcode entry counts,
// unlike in the parent description. An id that is not served, 999, still yields a second code, the
// plain 5.
TEST_F(AnimationCodes, SecondCodeFromTheChildren) {
    served_.module().serve(71, std::string(R"({"document":{"dMRZ":0,)") + kPdf417 + "}}");
    served_.module().serve(72, R"({"document":{"dMRZ":1}})");
    served_.module().serve(73, R"({"document":{}})");
    struct Case {
        bool portrait;
        std::string children;
        std::vector<int> codes;
    } const cases[] = {
        {true, "[71]", {4, 7}},  // portrait side first; the child has a PDF417 and no MRZ
        {true, "[72]", {4, 6}},  {true, "[73]", {4, 5}}, {true, "[72,71]", {4, 8}},
        {false, "[71]", {6, 3}},  // no portrait: 3 + the children's MRZ
        {false, "[72]", {6, 4}}, {true, "[]", {4}},      {true, "[999]", {4, 5}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.portrait << " " << c.children);
        Scene scene;
        // The parent has an MRZ in every row, so its own code is 4 with the portrait and 6 without
        // it.
        std::string document = "{\"dMRZ\":1,\"childDocuments\":" + c.children;
        if (c.portrait) {
            document += std::string(",") + kPortraitRect;
        }
        scene.description(("{\"document\":" + document + "}}").c_str());
        EXPECT_EQ(scene.codes(true), c.codes);
        // Asking for one side must give the same first code, with the children's part left out.
        EXPECT_EQ(scene.codes(false), std::vector<int>{c.codes.front()});
    }
}

// The function takes the whole description, so the list counts only under "document". Code types
// are compared as numbers: 16.0 matches, the string "16" does not. Missing members, an empty list
// and a null description all give false.
TEST(AnimationPdf417, DescriptionEntries) {
    struct Case {
        char const* text;
        bool has;
    } const cases[] = {
        {R"({"document":{"barcodeRects":[{"codeType":16}]}})", true},
        {R"({"document":{"barcodeRects":[{"codeType":8192},{"codeType":16.0}]}})", true},
        {R"({"document":{"barcodeRects":[{"codeType":17}]}})", false},
        {R"({"document":{"barcodeRects":[{}]}})", false},
        {R"({"document":{"barcodeRects":[]}})", false},
        {R"({"document":{"barcodeRects":[{"codeType":"16"}]}})", false},
        {R"({"document":{}})", false},
        {R"({"barcodeRects":[{"codeType":16}]})", false},
        {"null", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        Json::Value description = parse(c.text);
        EXPECT_EQ(common::animation::docHavePDF417(description), c.has);
    }
}

}  // namespace
