// Document templates and sub-field lists read from JSON, the load filter, the flat JSON of a
// recognised document and the pre-processing rule.
#include "legacy/template_loader.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/tools.h"

namespace {

using namespace legacycommonlib;

// The name is relative to the test data directory, which the build supplies as a string macro.
std::string fixture(const char* name) {
    return paravon_test::readFile(std::string(PARAVON_TEST_DATA_DIR) + "/" + name);
}

// The template holds three fields, and the status mask lets two of them through, so get(1) is the
// third field of the file. The caption set beforehand survives, as the load does not reset the
// whole document.
TEST(TemplateLoader, DocumentWithAFilteredField) {
    FieldsLoadFilter filter;
    filter.statusMask = 1;
    CDocInfo doc;
    doc.setCaption("kept", 4);
    ASSERT_EQ(jsoncpp::convert(fixture("template_document.json"), doc, &filter), 0);
    EXPECT_EQ(doc.id(), 7001);
    EXPECT_STREQ(doc.caption(), "kept");
    ASSERT_EQ(doc.count(), 2);

    const CVisualField& first = *doc.get(0);
    // The language sits in the upper 16 bits and the field type in the lower: 1049 * 65536 + 5 =
    // 68747269.
    EXPECT_EQ(first.getType(), (1049 << 16) | 5);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.docID, 7001);
    std::string const name = first.m_pName;
    // The buffer has room for 255 bytes and a NUL. A 128th letter would need 256 bytes, so the cut
    // falls back to 254 and does not split a letter.
    EXPECT_EQ(name.size(), 254u);  // 127 whole two-byte letters of the 280-byte caption
    EXPECT_EQ(name.substr(0, 2), "\xD0\x96");
    EXPECT_EQ(first.m_pName[255], '\0');
    EXPECT_STREQ(first.m_Mask, "{_@LCT,FRV,DNN,CBR@}DD.DD.DDDD");
    EXPECT_EQ(first.m_VocList.m_VocCount, 2);
    EXPECT_EQ(first.m_VocList.m_VocIDList[0], 10);
    EXPECT_EQ(first.m_VocList.m_VocIDList[1], 9);
    EXPECT_EQ(first.m_Alphabet[2].apName, 68u);
    EXPECT_STREQ(first.m_Alphabet[2].apValues, "0123456789");
    EXPECT_EQ(first.m_Alphabet[0].apName, 65u);
    EXPECT_STREQ(first.m_Alphabet[0].apValues, "AQ");
    // The slot between two filled alphabets stays at zero, so alphabets keep fixed places and are
    // not packed together.
    EXPECT_EQ(first.m_Alphabet[1].apName, 0u);
    EXPECT_EQ(first.postProcessing, 2);
    EXPECT_EQ(first.InComparison, 3);
    EXPECT_FLOAT_EQ(first.m_RelRegion.left, 0.5f);
    EXPECT_FLOAT_EQ(first.m_RelRegion.bottom, 0.75f);
    EXPECT_FLOAT_EQ(first.m_Font.m_HeightRel, 0.1f);
    EXPECT_EQ(first.m_Font.m_Type, 1);
    EXPECT_EQ(first.m_Font.m_layer, 4);
    EXPECT_EQ(first.m_Font.m_VarHeight, 2);
    EXPECT_EQ(first.m_Font.m_emptyFieldToResult, 0);  // overwritten: loaded without empty fields
    EXPECT_FLOAT_EQ(first.m_ProcParams.Orientation, 180.0f);
    EXPECT_EQ(first.m_ProcParams.Median_Execute, 1u);
    EXPECT_EQ(first.m_ProcParams.Blur_Level, 2u);
    EXPECT_EQ(first.m_ProcParams.Layer, 1u);
    EXPECT_EQ(first.m_ProcParams.Positive, 0u);
    EXPECT_EQ(first.m_ProcParams.RemoveLines, 3);

    const CVisualField& third = *doc.get(1);
    EXPECT_EQ(third.getType(), 7);
    EXPECT_STREQ(third.m_pName, "Surname");
    EXPECT_STREQ(third.m_Mask, "{SURNAME}");
    EXPECT_NEAR(third.m_Font.m_HeightRel, 0.2f, 1e-6);
    EXPECT_EQ(third.m_Font.m_emptyFieldToResult, 1);  // for security
    EXPECT_EQ(third.m_ProcParams.Positive, 1u);
    EXPECT_EQ(third.m_Alphabet[0].apName, 67u);
    EXPECT_STREQ(third.m_Alphabet[0].apValues, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(third.m_Alphabet[1].apName, 0u);
    EXPECT_STREQ(third.m_Alphabet[2].apValues, "0123456789");
    EXPECT_EQ(third.m_Alphabet[3].apName, 83u);
    EXPECT_STREQ(third.m_Alphabet[3].apValues, "-/");
}

// Loads the same template under different filters and counts the fields that pass. A filter that
// rejects everything is not an error: the conversion still returns 0.
TEST(TemplateLoader, FilterRules) {
    struct Case {
        const char* name;
        FieldsLoadFilter filter;
        bool useFilter;
        int fields;
    };
    FieldsLoadFilter otherDocument;
    otherDocument.documentNumber = 12;
    FieldsLoadFilter sameDocument;
    sameDocument.documentNumber = 7001;
    FieldsLoadFilter forMli;
    forMli.forMLI = true;
    FieldsLoadFilter status2;
    status2.statusMask = 2;
    // A default filter lets all three fields through, just as a null pointer does. Status mask 2
    // keeps the one field that mask 1 drops in the test above.
    const Case cases[] = {
        {"no filter", {}, false, 3},
        {"open filter", {}, true, 3},
        {"other document", otherDocument, true, 0},
        {"same document", sameDocument, true, 3},
        {"for MLI", forMli, true, 0},
        {"status 2", status2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocInfo doc;
        // The case is const, so the filter is copied to get a pointer that convert() can take.
        FieldsLoadFilter filter = c.filter;
        ASSERT_EQ(jsoncpp::convert(fixture("template_document.json"), doc, c.useFilter ? &filter : nullptr),
                  0);
        EXPECT_EQ(doc.count(), c.fields);
    }
}

TEST(TemplateLoader, BadTextLeavesTheDocument) {
    CDocInfo doc;
    doc.setId(5);
    // The text breaks off after the colon, so parsing fails. The explicit std::string picks the
    // overload that parses text, since a plain literal could also turn into a Json::Value.
    EXPECT_NE(jsoncpp::convert(std::string("{\"document\": "), doc, nullptr), 0);
    EXPECT_EQ(doc.id(), 5);
    EXPECT_EQ(doc.count(), 0);
}

// JSON objects keep their members sorted by name, so "a" becomes the first field although "b" was
// added first. The last argument of convert() asks for empty fields and ends up in
// m_emptyFieldToResult.
TEST(TemplateLoader, ObjectOfFieldsInMemberOrderAndEmptyFieldsWanted) {
    Json::Value value;
    value["number"] = 3;
    value["textRects"]["b"]["fieldType"] = 2;
    value["textRects"]["a"]["fieldType"] = 1;
    value["textRects"]["a"]["useDNN"] = false;
    value["textRects"]["a"]["mask"] = "ABC";
    CDocInfo doc;
    jsoncpp::convert(value, doc, nullptr, true);
    ASSERT_EQ(doc.count(), 2);
    EXPECT_EQ(doc.get(0)->getType(), 1);
    EXPECT_STREQ(doc.get(0)->m_Mask, "ABC");
    EXPECT_EQ(doc.get(0)->m_Font.m_emptyFieldToResult, 1);
    // This field names neither a mask nor useDNN, so its mask is only the default prefix. Field
    // "a" switches useDNN off and keeps its plain ABC.
    EXPECT_STREQ(doc.get(1)->m_Mask, "{_@DNN@}");
    EXPECT_EQ(doc.get(1)->status, 1);
}

// The identifiers are the member names 100 to 119. The first sixteen fill the array up to 115, and
// the other four must be dropped without writing past its end.
TEST(TemplateLoader, VocabulariesStopAtSixteen) {
    Json::Value value;
    for (int i = 0; i < 20; ++i) {
        value[std::to_string(100 + i)] = 0;
    }
    TVocList list{};
    jsoncpp::convert(value, list);
    EXPECT_EQ(list.m_VocCount, 16);
    EXPECT_EQ(list.m_VocIDList[15], 115);
}

TEST(TemplateLoader, SubFieldList) {
    ListSubField list;
    std::string text = fixture("sub_fields.json");
    ASSERT_EQ(jsoncpp::convert(text, list), 0);
    ASSERT_EQ(list.count(), 2);
    EXPECT_STREQ(list[0].name, "MONTH");
    EXPECT_STREQ(list[0].mask, "{MONTH}");
    EXPECT_EQ(list[0].lcid, 1033);
    EXPECT_EQ(list[0].fieldType, 3);
    ASSERT_EQ(list[0].variantCount, 3);
    EXPECT_STREQ(list[0].variants[0], "JAN");
    EXPECT_STREQ(list[0].variants[1], "FEB");
    EXPECT_STREQ(list[0].variants[2], "");
    EXPECT_EQ(list[0].vocList.m_VocCount, 1);
    EXPECT_EQ(list[0].vocList.m_VocIDList[0], 4);
    EXPECT_EQ(list[0].alphabets[0].apName, 67u);
    ASSERT_EQ(list[1].variantCount, 1);
    EXPECT_STREQ(list[1].variants[0], " ");

    // The text is cut off, so the call returns 1 and the two entries loaded before stay. A damaged
    // byte stream, in contrast, empties its list.
    std::string broken = "{\"subfields\": [";
    EXPECT_EQ(jsoncpp::convert(broken, list), 1);
    EXPECT_EQ(list.count(), 2);
}

// The key is built as type-language|Reserved2. The first two texts share the key 5-1049|0, so the
// later one wins and three texts give two members.
TEST(TemplateLoader, RecognisedTextsAsFlatJson) {
    CRecognizedTextDoc doc;
    doc.addResult("FIRST", 1049, static_cast<eVisualFieldType>(5), "");
    doc.addResult("SECOND", 1049, static_cast<eVisualFieldType>(5), "");
    doc.addResult("OTHER", 0, static_cast<eVisualFieldType>(6), "");
    // The value is stored unsigned but must appear in the key as -4.
    doc.field(2)->Reserved2 = static_cast<uint32_t>(-4);
    Json::Value out;
    // With 0 as the last argument nothing is written, and the value stays null.
    jsoncpp::convert(doc, out, 0);
    EXPECT_TRUE(out.isNull());
    jsoncpp::convert(doc, out, 1);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(out["5-1049|0"].asString(), "SECOND");
    EXPECT_EQ(out["6-0|-4"].asString(), "OTHER");
}

// A rule without result types succeeds even on an empty list. Once a type is set, the list must
// hold a container of that type with a payload.
TEST(PreProcessRule, SuccessAndEquality) {
    jsoncpp::PreProcessDoc rule;
    TResultContainerPointersList empty{0, nullptr};
    EXPECT_TRUE(rule.IsSuccess(empty));

    rule.successResults = {static_cast<eZAVO_ResultType>(3)};
    EXPECT_TRUE(rule.NeedsResultType(static_cast<eZAVO_ResultType>(3)));
    EXPECT_FALSE(rule.NeedsResultType(static_cast<eZAVO_ResultType>(4)));
    EXPECT_FALSE(rule.IsSuccess(empty));
    // The count claims two entries but there is no array, so the array must be checked before the
    // loop.
    TResultContainerPointersList counted{2, nullptr};
    EXPECT_FALSE(rule.IsSuccess(counted));

    TResultContainer container{};
    container.result_type = 3;
    // The null first entry has to be skipped to reach the matching container.
    TResultContainer* pointers[2] = {nullptr, &container};
    TResultContainerPointersList list{2, pointers};
    EXPECT_FALSE(rule.IsSuccess(list));  // no payload
    // Only the presence of a payload matters here, so any non-null address will do.
    int payload = 1;
    container.buffer = &payload;
    EXPECT_TRUE(rule.IsSuccess(list));

    jsoncpp::PreProcessDoc other;
    other.docName = "different";
    // The two rules differ in name and in their success results and still compare equal, while
    // different docIDs make them unequal.
    EXPECT_TRUE(rule == other);
    other.docIDs = "1,2";
    EXPECT_FALSE(rule == other);
}

// Each pair is a language followed by a type. An open filter accepts even an empty set, but a
// restricted one needs a pair that passes.
TEST(LoadFilter, PairTest) {
    using Pairs = std::set<std::pair<int32_t, int32_t>>;
    FieldsLoadFilter open;
    EXPECT_TRUE(open.doCorrespondLcidAndTypeFilter({}));
    FieldsLoadFilter f;
    f.lcids = {1049};
    f.fieldTypes = {5, 6};
    f.excludedFieldTypes = {6};
    EXPECT_FALSE(f.doCorrespondLcidAndTypeFilter({}));
    EXPECT_TRUE(f.doCorrespondLcidAndTypeFilter(Pairs{{1049, 5}}));
    EXPECT_FALSE(f.doCorrespondLcidAndTypeFilter(Pairs{{1049, 6}}));
    // The first pair alone is refused, so an excluded pair does not reject a set that has another
    // acceptable one.
    EXPECT_TRUE(f.doCorrespondLcidAndTypeFilter(Pairs{{1049, 6}, {0, 7}}));
    EXPECT_FALSE(f.doCorrespondLcidAndTypeFilter(Pairs{{1033, 5}}));
}

}  // namespace
