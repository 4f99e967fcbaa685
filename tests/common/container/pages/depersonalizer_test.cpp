// De-personalisation of page images: rules from each place they may be given, which pages a rule
// applies to, and the treated regions checked by an independent diff of the picture before and
// after (PIL and SciPy through /usr/bin/python3): exactly the regions change, thin ones turn
// black, regions outside the picture change nothing.
#include "common/container/pages/depersonalizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/container/json/records_status_json.h"
#include "common/container/json/json_text.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "common/container/pages/page_image_support.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::container::DePersonalizer;
using common::container::RclHolder;
using pages_test::NoisyImage;
using paravon_test::resultRecord;

// Hides regions of noisy pictures and lets an external Python script compare each picture before
// and after, so the verdict does not rest on the code under test. A RegionCheck is built first and
// saves the untouched picture, then the treatment runs, then after() saves the result, and then
// the script can be queried. Page supplies the records from which rules are matched and fields
// located, while the geometry tests call DrawRectangle() directly. Noise is needed because
// blurring a flat area would change nothing.
constexpr const char* kPython = "/usr/bin/python3";
const std::string kScript = std::string(PARAVON_SOURCE_DIR) + "/tests/common/container/pages/region_diff.py";

// Runs a treatment on the image and answers the independent tool's questions about it.
class RegionCheck {
public:
    // Saves the picture at once, so the object has to be built before the treatment.
    explicit RegionCheck(NoisyImage& image) : image_(image) { image.writePnm(dir_.file("before.pnm")); }
    // Call this after the treatment and before any query, since the queries read the file written
    // here.
    void after() { image_.writePnm(dir_.file("after.pnm")); }
    // "l t r b count" of the changed pixels (top-down), or "none".
    std::string changed() const {
        return tool("diff " + dir_.file("before.pnm") + " " + dir_.file("after.pnm"));
    }
    // Answers "0" when the box is entirely black in the treated picture.
    std::string nonzero(const tagRECT& box) const {
        return tool("nonzero " + dir_.file("after.pnm") + " " + box4(box));
    }
    // Hands over both pictures, because the expected blur has to be computed from the untreated
    // pixels.
    std::string blurError(const tagRECT& box, int kernel) const {
        return tool("blur " + dir_.file("before.pnm") + " " + dir_.file("after.pnm") + " " + box4(box) + " " +
                    std::to_string(kernel));
    }

private:
    // Writes left, top, right, bottom, the same order in which changed() reports its box.
    static std::string box4(const tagRECT& r) {
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom);
    }
    static std::string tool(const std::string& arguments) {
        const auto result = paravon_test::runTool(std::string(kPython) + " " + kScript + " " + arguments);
        // A failing script marks the test as failed but does not stop it; whatever output there is
        // still goes back to the caller.
        EXPECT_TRUE(result.ok) << arguments;
        std::string output = result.output;
        // Drops the line end, so that answers can be compared with plain strings such as "none".
        while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
            output.pop_back();
        }
        return output;
    }

    // A reference, because after() has to see the pixels as the treatment left them; the image
    // must outlive the check.
    NoisyImage& image_;
    // Constructed before the constructor's body runs, which already writes a file into it.
    paravon_test::TempDir dir_;
};

// The changed pixels' bounding box, and whether (nearly) all of its pixels changed: a blurred pixel
// of noise may by chance keep its value.
std::string box(int left, int top, int right, int bottom) {
    return std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
           std::to_string(bottom);
}
// Cuts off the count behind the last space: "10 20 30 60 800" becomes "10 20 30 60".
std::string boxOf(const std::string& changed) {
    return changed == "none" ? changed : changed.substr(0, changed.rfind(' '));
}
bool mostlyChanged(const std::string& changed, long area) {
    // Has to come first, since std::stol() throws on a text without a number.
    if (changed == "none") {
        return false;
    }
    const long count = std::stol(changed.substr(changed.rfind(' ') + 1));
    // At least 95 percent must have changed, and no more than the area: for 800 pixels, 760 to 800
    // pass.
    return count <= area && count * 100 >= area * 95;
}

// A rule that names only which documents it applies to.
_FieldToHide docRule(std::string country, std::string doc, int32_t docId) {
    _FieldToHide rule;
    rule.country = std::move(country);
    rule.doc = std::move(doc);
    rule.docId = docId;
    return rule;
}

// The top level is searched before "processParam", and within a level "dePersonalize" before
// "toHide". The first key found ends the search even if its value is unusable, so a 5 under
// "dePersonalize" keeps the valid "toHide" from being read.
TEST(DePersonalizerRules, AreFoundInTheirPlacesInOrder) {
    struct Case {
        const char* name;
        const char* text;
        // The result of Initialize(): true once an array of rules was found, even an empty one.
        bool read;
        // An empty object in the array counts as a rule too.
        size_t rules;
        const char* firstCountry;
    } const cases[] = {
        {"toHide under processParam", R"({"processParam": {"toHide": [{"country": "UTO"}]}})", true, 1,
         "UTO"},
        {"dePersonalize under processParam", R"({"processParam": {"dePersonalize": [{"country": "A"}, {}],
            "toHide": [{"country": "B"}]}})",
         true, 2, "A"},
        {"dePersonalize before toHide",
         R"({"toHide": [{"country": "T"}], "dePersonalize": [{"country": "D"}, {}]})", true, 2, "D"},
        {"a number stops the search", R"({"dePersonalize": 5, "toHide": [{"country": "T"}]})", false, 0, ""},
        {"top level before processParam",
         R"({"toHide": [{"country": "T"}], "processParam": {"dePersonalize": [{}]}})", true, 1, "T"},
        {"empty array", R"({"toHide": []})", true, 0, ""},
        {"no key", R"({"other": [{}]})", false, 0, ""},
        {"processParam not an object", R"({"processParam": [{"toHide": [{}]}]})", false, 0, ""},
        {"not an object", R"([{"toHide": [{}]}])", false, 0, ""},
        {"not JSON", "{toHide", false, 0, ""},
        {"empty text", "", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts without rules, so that they can only come from Initialize(); the constructor's
        // own reading is checked further down.
        DePersonalizer fromText{std::string()};
        EXPECT_EQ(fromText.Initialize(std::string(c.text)), c.read);
        EXPECT_EQ(fromText.rules().size(), c.rules);
        // Being active depends on the rules and not on the return value: an empty array is read
        // successfully and still leaves nothing to do.
        EXPECT_EQ(fromText.IsActive(), c.rules != 0);
        if (c.rules != 0) {
            EXPECT_EQ(fromText.rules()[0].country, c.firstCountry);
        }
        const DePersonalizer constructed{std::string(c.text)};
        EXPECT_EQ(constructed.rules().size(), c.rules);
    }
}

TEST(DePersonalizerRules, JsoncppValuesAreReadThroughTheirText) {
    Json::Value params;
    // Indexing a null Json::Value creates the objects and arrays on the way, so these lines build
    // two rules under "processParam".
    params["processParam"]["toHide"][0]["docId"] = 12;
    params["processParam"]["toHide"][1]["allTextFields"] = true;
    DePersonalizer fromParams(params);
    ASSERT_EQ(fromParams.rules().size(), 2u);
    EXPECT_EQ(fromParams.rules()[0].docId, 12);
    EXPECT_TRUE(fromParams.rules()[1].allTextFields);

    Json::Value direct;
    direct["dePersonalize"][0]["doc"] = "P";
    EXPECT_EQ(DePersonalizer(direct).rules().size(), 1u);

    for (const Json::Value& other :
         {Json::Value(), Json::Value(Json::arrayValue), Json::Value("text"), Json::Value(3)}) {
        // A null, an array, a text and a number offer no key to search, so both the constructor
        // and Initialize() have to cope without finding rules.
        DePersonalizer none(other);
        EXPECT_FALSE(none.IsActive());
        EXPECT_FALSE(none.Initialize(other));
    }
}

TEST(DePersonalizerRules, MembersAreReadByTheirJsonType) {
    // The entry 7 is no object but still produces a rule with default members, so three entries
    // give three rules. In the third, members of another type are not converted: the text "12"
    // leaves docId at 0 and the number 1 does not count as true.
    const DePersonalizer reader(std::string(R"({"toHide": [
        {"country": "uto", "doc": "P", "docId": 12, "allTextFields": true, "allGraphicFields": true,
         "textFieldTypes": [1, "x", 3], "graphicFieldTypes": [201],
         "areas": [{"format": 2, "area": {"left": 1, "top": 2, "right": 3, "bottom": 4}}, 5]},
        7,
        {"country": 1, "docId": "12", "allTextFields": 1, "textFieldTypes": 5, "areas": {"format": 1}}
    ]})"));
    const auto& rules = reader.rules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].country, "uto");
    EXPECT_EQ(rules[0].doc, "P");
    EXPECT_EQ(rules[0].docId, 12);
    EXPECT_TRUE(rules[0].allTextFields);
    EXPECT_TRUE(rules[0].allGraphicFields);
    // The text "x" reads 0 and keeps its place between 1 and 3.
    EXPECT_EQ(rules[0].textFieldTypes, (std::vector<unsigned int>{1, 0, 3}));
    EXPECT_EQ(rules[0].graphicFieldTypes, (std::vector<unsigned int>{201}));
    ASSERT_EQ(rules[0].areas.size(), 2u);
    EXPECT_EQ(rules[0].areas[0].format, 2);
    EXPECT_EQ(rules[0].areas[0].area.right, 3);
    EXPECT_EQ(rules[0].areas[1].format, 0);  // not an object: a zeroed area
    for (size_t i : {1u, 2u}) {              // a fresh rule, and one whose members are all of other types
        EXPECT_EQ(rules[i].country, "");
        EXPECT_EQ(rules[i].docId, 0);
        EXPECT_FALSE(rules[i].allTextFields);
        EXPECT_TRUE(rules[i].textFieldTypes.empty());
        EXPECT_TRUE(rules[i].areas.empty());
    }
}

// A page's results: its page image, a text result with document code and country, a candidate.
struct Page {
    explicit Page(int index, int width = 100, int height = 100, int bitCount = 8)
        : image(width, height, bitCount, static_cast<uint32_t>(index + 1)), index(index) {}
    NoisyImage image;
    int index;
    // The fields point into this string and the next one, so neither may be changed in length once
    // add() has run.
    std::string docText = "P";
    std::string countryText = "UTO";
    // The records refer to these members by address, so a Page has to stay in place and outlive
    // the record list.
    TDocVisualExtendedField fields[3]{};
    TDocVisualExtendedInfo text{};
    TOneCandidate candidate{};

    // textType is the result type under which the text result is filed; the tests use 3 and 17 and
    // expect both to be read.
    void add(std::vector<TResultContainer>& records, int textType = 3, bool withCandidate = false) {
        // Field type 0 carries the document code and type 1 the country; rules are matched against
        // these two.
        fields[0].wFieldType = 0;
        fields[0].Buf_Text = docText.data();
        fields[1].wFieldType = 1;
        fields[1].Buf_Text = countryText.data();
        // The low sixteen bits are 5 and the upper half is 1, which the test of text field types
        // relies on.
        fields[2].FieldType = 0x10005;
        // 20 pixels wide and 40 high, hence the 800 pixels expected when this field is hidden.
        fields[2].FieldRect = {10, 20, 30, 60};
        text = {3, fields};
        records.push_back(resultRecord(1, image.raw(), index));
        records.push_back(resultRecord(textType, &text, index));
        records.back().buf_length = 8;
        if (withCandidate) {
            records.push_back(resultRecord(9, &candidate, index));
            records.back().buf_length = 8;
        }
    }
};

TEST(DePersonalizer, RulesMatchPagesByCountryDocumentAndId) {
    Page page(0);
    page.candidate.ID = 12;
    std::vector<TResultContainer> records;
    page.add(records, 17, true);
    // A later type-26 result overrides the type-17 document code.
    std::string laterDoc = "ID";
    TDocVisualExtendedField later{};
    later.wFieldType = 0;
    later.Buf_Text = laterDoc.data();
    TDocVisualExtendedInfo laterText{1, &later};
    // Appended after the type-17 record, so its "ID" is the last document code seen for the page.
    records.push_back(resultRecord(26, &laterText, 0));
    records.back().buf_length = 8;
    RclHolder holder(paravon_test::listOf(records), true);

    // Country and document code are compared without regard to case but in full: "uto" matches
    // "UTO", while "UTOO" does not. The code "P" from the first text no longer matches, because
    // "ID" has replaced it.
    struct Case {
        const char* name;
        _FieldToHide rule;
        bool applies;
    } cases[] = {
        {"any", {}, true},
        {"lower-case country", docRule("uto", "", 0), true},
        {"other country", docRule("UTX", "", 0), false},
        {"longer country", docRule("UTOO", "", 0), false},
        {"document code of the last result", docRule("", "id", 0), true},
        {"overridden document code", docRule("", "P", 0), false},
        {"document id", docRule("", "", 12), true},
        {"other document id", docRule("", "", 13), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DePersonalizer::IsThisDoc(holder, c.rule, 0), c.applies);
    }
    // A page without candidate or text: only the "any" rule applies.
    _FieldToHide withId = docRule("", "", 12);
    // No record belongs to page 5, so there is no candidate whose id could equal 12.
    EXPECT_FALSE(DePersonalizer::IsThisDoc(holder, withId, 5));
    EXPECT_TRUE(DePersonalizer::IsThisDoc(holder, _FieldToHide{}, 5));
    // Four records share page 0, and its index must still be listed once.
    EXPECT_EQ(DePersonalizer::GetPageIndexes(holder), std::vector<int>{0});
}

TEST(DePersonalizer, TextFieldTypesCompareTheirLowSixteenBits) {
    // The page's field has type 0x10005, which is cut to 5 before the comparison. The listed value
    // is not cut, so 5 matches and a listed 0x10005 does not.
    _FieldToHide low{};
    low.textFieldTypes = {5};
    _FieldToHide whole{};
    whole.textFieldTypes = {0x10005};
    struct Case {
        _FieldToHide* rule;
        bool changes;
    } cases[] = {{&low, true}, {&whole, false}};
    for (Case& c : cases) {
        // Each case needs a fresh picture, since Process() alters the pixels.
        Page page(0);
        std::vector<TResultContainer> records;
        page.add(records);
        RclHolder holder(paravon_test::listOf(records), true);
        RegionCheck check(page.image);
        DePersonalizer dePersonalizer{std::string()};
        std::string rule =
            R"({"toHide": [{"textFieldTypes": [)" + std::to_string(c.rule->textFieldTypes[0]) + "]}]}";
        ASSERT_TRUE(dePersonalizer.Initialize(rule));
        dePersonalizer.Process(holder);
        check.after();
        const std::string changed = check.changed();
        EXPECT_EQ(boxOf(changed), c.changes ? box(10, 20, 30, 60) : "none");
        EXPECT_EQ(mostlyChanged(changed, 800), c.changes);
    }
    // 7 is not in the list {5}; once allTextFields is set, the list no longer matters.
    EXPECT_TRUE(DePersonalizer::IsTextFieldInList(7, low) == false);
    low.allTextFields = true;
    EXPECT_TRUE(DePersonalizer::IsTextFieldInList(7, low));
}

TEST(DePersonalizer, FieldRectangleIsBlurredWithAKernelOfItsSmallerSide) {
    // One, three and four bytes per pixel have to give the same region and the same blur.
    for (int bitCount : {8, 24, 32}) {
        SCOPED_TRACE(bitCount);
        NoisyImage image(100, 100, bitCount);
        RegionCheck check(image);
        // Rows 40 to 79 of the stored picture, columns 10 to 29; m = 20 gives a 19 x 19 kernel.
        DePersonalizer::DrawRectangle(*image.raw(), {10, 20, 30, 60}, false, false);
        check.after();
        const std::string changed = check.changed();
        // The script counts rows from the top while the picture is stored from the bottom, so
        // stored rows 40 to 79 of 100 are displayed rows 20 to 59.
        EXPECT_EQ(boxOf(changed), box(10, 20, 30, 60));
        EXPECT_TRUE(mostlyChanged(changed, 800)) << changed;
        // OpenCV may round its fixed-point sums one level off.
        EXPECT_LE(std::stoi(check.blurError({10, 20, 30, 60}, 19)), 1);
    }
}

TEST(DePersonalizer, MillimetreAreasCountFromTheBottomLeftCorner) {
    // 11811 pixels per metre; left 0, top 50, right 20, bottom 10 mm: stored rows 118 to 589,
    // columns 0 to 235, which are the displayed rows 10 to 481.
    NoisyImage image(240, 600, 8);
    RegionCheck check(image);
    DePersonalizer::DrawRectangle(*image.raw(), {0, 50, 20, 10}, true, false);
    check.after();
    const std::string changed = check.changed();
    // One millimetre is 11.811 pixels, and fractions are cut: 10 mm gives 118, 50 mm gives 590 and
    // 20 mm gives 236. Seen from the top, the rows run from 600 - 590 = 10 up to 600 - 118 = 482,
    // exclusive.
    EXPECT_EQ(boxOf(changed), "0 10 236 482");
    EXPECT_TRUE(mostlyChanged(changed, 236L * 472)) << changed;

    int value = 20;
    DePersonalizer::MetricToPixels(value, 11811);
    EXPECT_EQ(value, 236);
    // At 1000 pixels per metre a millimetre is one pixel, so this checks that a negative value
    // keeps its sign.
    value = -3;
    DePersonalizer::MetricToPixels(value, 1000);
    EXPECT_EQ(value, -3);
}

TEST(DePersonalizer, ThinRegionsTurnBlackAndEmptyOrOutsideOnesChangeNothing) {
    // With a side of 1 or 2 pixels, an odd kernel that fits the region is a single pixel and would
    // hide nothing, hence black. A region partly outside is moved inward at its full size: -5 to
    // 10 becomes 0 to 15, and 90 to 110 becomes 80 to 100. At 11811 pixels per metre, 2000000000
    // mm is over 23 billion pixels, more than a 32-bit int holds, and must still end up outside.
    struct Case {
        const char* name;
        tagRECT rect;
        bool metric;
        std::string changed;  // of the diff; "" when only black is checked
        bool black;
    } const cases[] = {
        {"one pixel wide", {10, 20, 11, 60}, false, box(10, 20, 11, 60), true},
        {"two pixels wide", {10, 20, 12, 60}, false, box(10, 20, 12, 60), true},
        {"two pixels high", {10, 20, 60, 22}, false, box(10, 20, 60, 22), true},
        {"zero width", {10, 20, 10, 60}, false, "none", false},
        {"right of the picture", {200, 20, 230, 60}, false, "none", false},
        {"below the picture", {10, 120, 30, 160}, false, "none", false},
        {"above the picture", {10, -60, 30, -20}, false, "none", false},
        {"inverted", {30, 20, 10, 60}, false, "none", false},
        {"far millimetres", {2000000000, 50, 2100000000, 10}, true, "none", false},
        {"huge millimetres above", {0, 2100000000, 20, 2000000000}, true, "none", false},
        {"left of the picture", {-30, 20, -5, 60}, false, "none", false},
        {"partly left keeps its width", {-5, 20, 10, 60}, false, box(0, 20, 15, 60), false},
        {"partly below keeps its height", {10, 90, 30, 110}, false, box(10, 80, 30, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new picture per row, so that a change made by one row cannot be counted in the next.
        NoisyImage image(100, 100, 8);
        RegionCheck check(image);
        DePersonalizer::DrawRectangle(*image.raw(), c.rect, c.metric, false);
        check.after();
        EXPECT_EQ(boxOf(check.changed()), c.changed);
        if (c.black) {
            EXPECT_EQ(check.nonzero(c.rect), "0");
        }
    }
}

TEST(DePersonalizer, ImagesWithoutAMatrixViewAreLeft) {
    NoisyImage image(16, 8, 8);
    // Has a valid header but no pixels; there is nothing to compare, so this part passes when the
    // call returns.
    TRawImageContainer noPixels{image.raw()->bmi, nullptr};
    DePersonalizer::DrawRectangle(noPixels, {1, 1, 5, 5}, false, false);
    struct Case {
        const char* name;
        int width;
        int height;
        int bitCount;
    } const cases[] = {
        {"top-down", 16, -8, 8}, {"4 bits", 16, 8, 4}, {"no width", 0, 8, 8}, {"1 bit", 16, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoisyImage other(16, 8, 8);
        RegionCheck check(other);
        // The picture itself stays a proper 16 x 8 one with 8 bits; only its header is altered for
        // the call.
        tagBITMAPINFOHEADER& info = other.raw()->bmi->bmiHeader;
        info.biWidth = c.width;
        info.biHeight = c.height;
        info.biBitCount = static_cast<uint16_t>(c.bitCount);
        DePersonalizer::DrawRectangle(*other.raw(), {1, 1, 5, 5}, false, false);
        // The header is put back before after() runs, so that the second picture is written in the
        // same shape as the first.
        info.biWidth = 16;
        info.biHeight = 8;
        info.biBitCount = 8;
        check.after();
        EXPECT_EQ(check.changed(), "none");
    }
}

TEST(DePersonalizer, AllTextFieldsHideEveryFieldAndTheZoneOnEveryPage) {
    Page first(0);
    Page second(1);
    std::vector<TResultContainer> records;
    // The two pages file their text under different result types, 3 and 17, and the fields of both
    // have to be hidden.
    first.add(records, 3);
    second.add(records, 17);
    // The zone's corners give the box {10, 20, 30, 60}, whose rows count from the bottom.
    TBoundsResult zone{};
    // The box takes the outermost values: left is the smaller of 10 and 12, top of 20 and 22,
    // right the larger of 30 and 28, bottom of 60 and 58.
    zone.LeftTop = {10, 20};
    zone.RightTop = {30, 22};
    zone.RightBottom = {28, 60};
    zone.LeftBottom = {12, 58};
    // Filed under page 1, so the first page must show its text field and nothing more.
    records.push_back(resultRecord(61, &zone, 1));
    // Graphic fields are not text fields.
    TDocGraphicField graphic{};
    graphic.FieldType = 201;
    // Lies outside the text field on page 0, so hiding it would widen the box expected for the
    // first page.
    graphic.FieldRect = {50, 50, 70, 70};
    TDocGraphicsInfo graphics{1, &graphic};
    records.push_back(resultRecord(6, &graphics, 0));
    RclHolder holder(paravon_test::listOf(records), true);
    RegionCheck firstCheck(first.image);
    RegionCheck secondCheck(second.image);

    EXPECT_EQ(common::container::dePersonalize(holder, R"({"dePersonalize": [{"allTextFields": true}]})"), 0);
    firstCheck.after();
    secondCheck.after();
    EXPECT_EQ(boxOf(firstCheck.changed()), box(10, 20, 30, 60));
    // Page 1: the field {10, 20, 30, 60} and the zone at displayed rows 40 to 79.
    EXPECT_EQ(boxOf(secondCheck.changed()), "10 20 30 80");
    // The text records are unchanged.
    EXPECT_EQ(first.fields[2].FieldRect.left, 10);
    EXPECT_STREQ(first.fields[0].Buf_Text, "P");
}

TEST(DePersonalizer, GraphicFieldsAndFormatAreasByTheirRules) {
    // Large enough for areas in millimetres: 50 mm is 590 pixels high.
    Page page(0, 240, 600);
    std::vector<TResultContainer> records;
    page.add(records);
    TDocGraphicField graphics[2]{};
    graphics[0].FieldType = 201;
    graphics[0].FieldRect = {100, 100, 140, 150};
    graphics[1].FieldType = 202;
    graphics[1].FieldRect = {150, 300, 200, 350};
    TDocGraphicsInfo info{2, graphics};
    records.push_back(resultRecord(6, &info, 0));
    TBoundsResult position{};
    // Selects the areas with format 2. The format-1 area would start at displayed row 10 and show
    // up in the box.
    position.docFormat = 2;
    records.push_back(resultRecord(85, &position, 0));
    RclHolder holder(paravon_test::listOf(records), true);
    RegionCheck check(page.image);
    common::container::dePersonalize(holder, R"({"toHide": [{"graphicFieldTypes": [201], "country": "Uto",
        "areas": [{"format": 1, "area": {"left": 0, "top": 50, "right": 20, "bottom": 10}},
                  {"format": 2, "area": {"left": 0, "top": 5, "right": 5, "bottom": 0}}]}]})");
    check.after();
    // Field 201 at {100, 100, 140, 150}; the format-2 area: 59 x 59 pixels at the bottom-left.
    EXPECT_EQ(boxOf(check.changed()), "0 100 140 600");
    // Nothing else: a rule for another country changes nothing.
    NoisyImage& image = page.image;
    // Takes the already treated picture as its starting point, so that only changes of the second
    // call are counted.
    RegionCheck again(image);
    // Field 202 exists on the page, so it is the country "XXX" alone that keeps the rule from
    // applying.
    common::container::dePersonalize(holder,
                                     R"({"toHide": [{"graphicFieldTypes": [202], "country": "XXX"}]})");
    again.after();
    EXPECT_EQ(again.changed(), "none");
}

}  // namespace
