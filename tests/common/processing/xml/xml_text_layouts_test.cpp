// Text results in the XML result format: field lists with strings, symbols and candidates, the
// cross-source comparison with its caret rule, and the text and image summaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/records_graphics.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "common/container/vendor_enums.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/processing/xml/xml_test_support.h"
#include "imaging/loading_test_support.h"

namespace {

using xml_test::childNames;
using xml_test::contains;
using xml_test::Parsed;
using xml_test::textOf;
using xml_test::writeXml;

// Each test builds the plain records on its own stack, passes them through writeXml, which
// serializes them and has xmllint judge the text, and then compares either a literal piece of that
// text or the tree parsed back from it. Literal pieces pin element order, number format and
// escaping; the parsed tree is used where nesting or counts matter. The records only point at the
// local arrays, so those must live until writeXml returns. With writeInfo off, the expected
// documents carry nothing but PageIndex ahead of the record's own elements.
TEST(XmlTextLayouts, EmptyFieldListsGiveTheRootAndTheLogLines) {
    struct Case {
        int type;
        const char* root;
    };
    // All four result types take the same record type, so only the root element's name may differ
    // between their documents.
    Case const cases[] = {{ZAVO_ResultType_MRZ_OCR_Extended, "DOC_MRZ_OCR_DATA"},
                          {ZAVO_ResultType_Visual_OCR_Extended, "DOC_VISUAL_OCR_DATA"},
                          {ZAVO_ResultType_BarCodes_TextData, "DOC_BARCODE_TEXT_DATA"},
                          {ZAVO_ResultType_MagneticStripe_TextData, "DOC_MAGSTRIPE_TEXT_DATA"}};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    // A zero count goes with a null array here; the writer must still give the root element and
    // PageIndex.
    TDocVisualExtendedInfo const info{0, nullptr};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.root);
        imaging_test::LogCapture capture;
        // The page 4 travels in the container's page_idx, not in the record, and must come back as
        // PageIndex.
        std::string const text = writeXml(serializer, c.type, &info, sizeof info, 4);
        EXPECT_TRUE(contains(text, std::string("<") + c.root + "><PageIndex>4</PageIndex></" + c.root + ">"))
            << text;
        // The whole list is compared, so one further debug line under this tag fails the test. The
        // lines name the record type and are therefore the same for all four result types.
        EXPECT_EQ(capture.lines("MakeXML", common::log::level::Debug),
                  (std::vector<std::string>{"MakeXML(): starting for TDocVisualExtendedInfo...",
                                            "MakeXML(): done for TDocVisualExtendedInfo."}));
    }
}

TEST(XmlTextLayouts, TextFieldsWithStringsSymbolsAndCandidates) {
    TSymbolResult symbols[2]{};
    // The rectangle is given as left, top, right, bottom, but the document writes left, right,
    // top, bottom: {1, 2, 3, 4} comes out in the order 1, 3, 2, 4.
    symbols[0].SymbolRect = tagRECT{1, 2, 3, 4};
    symbols[0].BaseLineTop = 7;
    symbols[0].BaseLineBottom = 9;
    symbols[0].CandidatesCount = 0;
    symbols[1].CandidatesCount = 6;  // more than the record holds
    // Fills candidates 0 to 3 with codes 65 to 68 and probabilities 90 to 93, so the last one
    // written can be recognised by 68 and 93.
    for (uint32_t i = 0; i < 4; ++i) {
        symbols[1].ListOfCandidates[i].SymbolCode = 65 + i;
        symbols[1].ListOfCandidates[i].SymbolProbability = 90 + i;
    }
    TStringResultSDK line{2, 0, symbols};
    TDocVisualExtendedField fields[2]{};
    fields[0].wFieldType = 25;
    fields[0].wLCID = 1033;
    fields[0].FieldRect = tagRECT{10, 20, 30, 40};
    std::strcpy(fields[0].FieldName, "Document Number");
    fields[0].StringsCount = 1;
    fields[0].StringsResult = &line;
    // A null text and a null mask must still appear, as the empty elements Buf_Text and FieldMask.
    fields[0].Buf_Length = 0;
    fields[0].Buf_Text = nullptr;
    fields[0].FieldMask = nullptr;
    fields[0].Validity = -1;
    // All bits set must be printed as -1, which means the writer treats this unsigned value as a
    // signed 32-bit number.
    fields[0].Reserved2 = 0xFFFFFFFFu;
    char text[] = "A<B";
    char mask[] = "99";
    fields[1].Buf_Text = text;
    fields[1].Buf_Length = 3;
    fields[1].FieldMask = mask;
    fields[1].StringsCount = 3;  // no array behind the count
    TDocVisualExtendedInfo info{2, fields};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    std::string const xml = writeXml(serializer, ZAVO_ResultType_Visual_OCR_Extended, &info, sizeof info);
    // The piece runs from the first field to the end of its first symbol. That symbol has no
    // candidates, and its Candidates element is expected all the same, with Count 0.
    EXPECT_TRUE(contains(
        xml,
        "<Document_Text_Data_Field><FieldType>25</FieldType><FieldRectLeft>10</"
        "FieldRectLeft><FieldRectRight>30"
        "</FieldRectRight><FieldRectTop>20</FieldRectTop><FieldRectBottom>40</"
        "FieldRectBottom><FieldName>Document "
        "Number</FieldName><Buf_Text/><Buf_Length>0</Buf_Length><FieldMask/><LCID>1033</LCID><Validity>-1</"
        "Validity>"
        "<InComparison>0</InComparison><Reserved2>-1</Reserved2><Reserved3>0</Reserved3><Strings Count=\"1\">"
        "<OneString SymbolsCount=\"2\"><OneSymbol><SymbolRectLeft>1</SymbolRectLeft><SymbolRectRight>3"
        "</SymbolRectRight><SymbolRectTop>2</SymbolRectTop><SymbolRectBottom>4</"
        "SymbolRectBottom><BaseLineTop>7"
        "</BaseLineTop><BaseLineBottom>9</BaseLineBottom><Candidates Count=\"0\"/></OneSymbol>"))
        << xml;
    Parsed parsed(xml);
    // Stops the test here on a parse failure, because the chained lookups below use each result
    // without a null check.
    ASSERT_TRUE(parsed.ok());
    auto* second = parsed.root()->FirstChildElement("Document_Text_Data_Field")->NextSiblingElement();
    ASSERT_NE(second, nullptr);
    // The parser turns the escaped text back, so getting A<B here shows that the less-than sign
    // was escaped in the document.
    EXPECT_EQ(textOf(second->FirstChildElement("Buf_Text")), "A<B");
    EXPECT_EQ(textOf(second->FirstChildElement("FieldMask")), "99");
    // The count is written as the record states it, 3, even though the null array leaves no
    // OneString elements to write.
    EXPECT_STREQ(second->FirstChildElement("Strings")->Attribute("Count"), "3");
    EXPECT_EQ(second->FirstChildElement("Strings")->FirstChildElement(), nullptr);
    // LastChildElement picks the second symbol, the one whose candidate count is too high.
    auto* candidates = parsed.root()
                           ->FirstChildElement("Document_Text_Data_Field")
                           ->FirstChildElement("Strings")
                           ->FirstChildElement("OneString")
                           ->LastChildElement("OneSymbol")
                           ->FirstChildElement("Candidates");
    // The attribute repeats the record's 6 while only four OneCandidate elements follow. The
    // writer has to limit its loop to the array's size, or it would read past the end of
    // ListOfCandidates.
    EXPECT_STREQ(candidates->Attribute("Count"), "6");
    EXPECT_EQ(childNames(candidates), std::vector<std::string>(4, "OneCandidate"));
    EXPECT_EQ(textOf(candidates->LastChildElement()->FirstChildElement("SymbolCode")), "68");
    EXPECT_EQ(textOf(candidates->LastChildElement()->FirstChildElement("SymbolProbability")), "93");
}

// Carets in the MRZ and barcode texts become spaces, while the visual text keeps its caret. The
// three sources all contain one, so a rule applied to the wrong source shows up in the compared
// piece.
TEST(XmlTextLayouts, FieldComparisonReplacesCaretsInMachineSourcesOnly) {
    // Each caret becomes one space, so the pair gives two spaces and is not merged. The markup at
    // the end must be escaped in the same text.
    char mrz[] = "SMITH^^JOHN<&";
    char visual[] = "SMITH^JOHN";
    char barcode[] = "A^B";
    TVerifiedFieldMap maps[1]{};
    maps[0].wFieldType = 8;
    // FieldType in the document joins both numbers, with the LCID in the upper 16 bits: 0x8001 and
    // 8 give 0x80010008, printed as the signed value -2147418104. Type and LCID also appear
    // separately, as 8 and 32769.
    maps[0].wLCID = 0x8001;
    maps[0].Field_MRZ = mrz;
    maps[0].Field_Visual = visual;
    maps[0].Field_Barcode = barcode;
    maps[0].Field_RFID = nullptr;
    // The values wrap at 256: index 9 gives 270, stored as 14. The elements count from 1, so index
    // 0 is Matrix1 and index 9 is Matrix10 with 14.
    for (int i = 0; i < 10; ++i) {
        maps[0].Matrix[i] = static_cast<uint8_t>(i * 30);
    }
    char format[] = "dd.mm.yyyy";
    TListVerifiedFields list{1, maps, format};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    // Both lexical analysis types take this record and must give the same document, root name
    // included.
    for (int type : {static_cast<int>(ZAVO_ResultType_OCRLexicalAnalyze),
                     static_cast<int>(ZAVO_ResultType_OCRLexicalAnalyzeEx)}) {
        SCOPED_TRACE(type);
        std::string const xml = writeXml(serializer, type, &list, sizeof list);
        EXPECT_TRUE(contains(
            xml,
            "<DOC_OCR_LEXICAL_ANALYSIS_DATA><PageIndex>0</PageIndex><DateFormat>dd.mm.yyyy</DateFormat>"
            "<Document_Field_Analysis_Info><FieldType>-2147418104</FieldType><Type>8</Type><LCID>32769</LCID>"
            "<Field_MRZ>SMITH  JOHN&lt;&amp;</Field_MRZ><Field_RFID/><Field_Barcode>A B</Field_Barcode>"
            "<Field_Visual>SMITH^JOHN</Field_Visual><Matrix1>0</Matrix1><Matrix2>30</Matrix2>"))
            << xml;
        // The closing tag directly after Matrix10 shows that the matrix ends the element and that
        // no eleventh value is written.
        EXPECT_TRUE(contains(xml, "<Matrix10>14</Matrix10></Document_Field_Analysis_Info>")) << xml;
    }
    // A null date format leaves the DateFormat element out altogether, unlike a null Field_RFID,
    // which gives an empty element.
    TListVerifiedFields noFormat{0, nullptr, nullptr};
    EXPECT_TRUE(
        contains(writeXml(serializer, ZAVO_ResultType_OCRLexicalAnalyze, &noFormat, sizeof noFormat),
                 "<DOC_OCR_LEXICAL_ANALYSIS_DATA><PageIndex>0</PageIndex></DOC_OCR_LEXICAL_ANALYSIS_DATA>"));
}

TEST(XmlTextLayouts, TextSummary) {
    char value[] = "X";
    char source[] = "MRZ";
    // The first value leaves its rectangle, RFID origin and symbols at zero and the second sets
    // them, so one document shows both the short and the full form.
    TTextFieldValue values[2]{};
    values[0].value = value;
    values[0].source = source;
    values[0].pageIndex = 1;
    // One side that is not zero is enough for the rectangle to be written, with its zero sides
    // included. The origin in the next line works the same way: only its last member, 2, is set.
    values[1].fieldRect = tagRECT{0, 0, 5, 0};
    values[1].rfidOrigin = TRfidOrigin{0, 0, 0, 2};
    TTextSymbol symbol{88, tagRECT{1, 2, 3, 4}, 99};
    values[1].originalSymbols = &symbol;
    values[1].originalSymbolsCount = 1;
    // The two fields share this array: the first takes entries 0 and 1, the second entries 2 to 4,
    // so their comparisonCount attributes must be 2 and 3.
    TTextComparison comparisons[5]{};
    TTextValidity validity{source, 1};
    TTextField fields[2]{};
    fields[0].fieldType = 7;
    fields[0].valueCount = 2;
    fields[0].valueList = values;
    fields[0].comparisonCount = 2;
    fields[0].comparisonList = comparisons;
    fields[0].validityCount = 1;
    fields[0].validityList = &validity;
    fields[1].comparisonCount = 3;
    fields[1].comparisonList = comparisons + 2;
    TTextSource sources[1] = {{source, 3, 1}};
    TTextResult result{};
    result.status = 1;
    result.fieldCount = 2;
    result.fieldList = fields;
    result.availableSourceCount = 1;
    result.availableSourceList = sources;
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    std::string const xml = writeXml(serializer, ZAVO_ResultType_Text, &result, sizeof result);
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.ok());
    // The date format is null in this record, yet its element is expected; only its content is
    // empty.
    EXPECT_EQ(childNames(parsed.root()),
              (std::vector<std::string>{"PageIndex", "status", "validityStatus", "comparisonStatus",
                                        "dateFormat", "fieldList", "availableSourceList"}));
    auto* list = parsed.root()->FirstChildElement("fieldList");
    EXPECT_STREQ(list->Attribute("fieldCount"), "2");
    // No second attribute may follow fieldCount on the list.
    EXPECT_EQ(list->FirstAttribute()->Next(), nullptr);
    auto* first = list->FirstChildElement("TTextField");
    // The name, the LCID name and the value of this field are null, and their elements still keep
    // their places in the order.
    EXPECT_EQ(childNames(first),
              (std::vector<std::string>{"fieldType", "fieldName", "lcid", "lcidName", "status", "value",
                                        "valueList", "validityStatus", "validityList", "comparisonStatus",
                                        "comparisonList"}));
    EXPECT_STREQ(first->FirstChildElement("comparisonList")->Attribute("comparisonCount"), "2");
    EXPECT_STREQ(
        first->NextSiblingElement()->FirstChildElement("comparisonList")->Attribute("comparisonCount"), "3");
    auto* plain = first->FirstChildElement("valueList")->FirstChildElement("TTextFieldValue");
    // For the value without position data, fieldRect, rfidOrigin and originalSymbols are missing
    // rather than empty.
    EXPECT_EQ(childNames(plain),
              (std::vector<std::string>{"value", "originalValue", "originalValidity", "source",
                                        "containerType", "pageIndex", "probability"}));
    EXPECT_TRUE(
        contains(xml,
                 "<fieldRect><left>0</left><top>0</top><right>5</right><bottom>0</bottom></fieldRect>"
                 "<rfidOrigin><dg>0</dg><dgTag>0</dgTag><tagEntry>0</tagEntry><entryView>2</entryView>"
                 "</rfidOrigin><probability>0</probability><originalSymbols originalSymbolsCount=\"1\">"
                 "<TTextSymbol><code>88</code><rect><left>1</left><top>2</top><right>3</right><bottom>4"
                 "</bottom></rect><probability>99</probability></TTextSymbol></originalSymbols>"))
        << xml;
    EXPECT_TRUE(contains(xml,
                         "<availableSourceList availableSourceCount=\"1\"><TTextSource><source>MRZ</source>"
                         "<containerType>3</containerType><validityStatus>1</validityStatus></TTextSource>"))
        << xml;

    // A count of 5 without an array must not be followed: fieldList is left out completely, and so
    // is availableSourceList, whose count is zero.
    TTextResult noFields{};
    noFields.fieldCount = 5;
    EXPECT_TRUE(
        contains(writeXml(serializer, ZAVO_ResultType_Text, &noFields, sizeof noFields),
                 "<TTextResult><PageIndex>0</PageIndex><status>0</status><validityStatus>0</validityStatus>"
                 "<comparisonStatus>0</comparisonStatus><dateFormat/></TTextResult>"));
}

// The expected piece spans the document from the opening to the closing root tag, so an added,
// missing or moved element fails the test.
TEST(XmlTextLayouts, ImageSummary) {
    char value[] = "iVBORw0KGgo=";
    TImageFieldValue values[1]{};
    // The image value is already text and must pass through unchanged.
    values[0].value = value;
    values[0].lightIndex = 6;
    values[0].originalPageIndex = 2;
    TImageField fields[1]{};
    fields[0].fieldType = 201;
    fields[0].valueCount = 1;
    fields[0].valueList = values;
    // A source without a name still gives a TImageSource, with an empty source element ahead of
    // its container type.
    TImageSource sources[1] = {{nullptr, 1}};
    TImagesResult result{1, fields, 1, sources};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    std::string const xml = writeXml(serializer, ZAVO_ResultType_Images, &result, sizeof result);
    EXPECT_TRUE(contains(
        xml,
        "<TImagesResult><PageIndex>0</PageIndex><fieldList fieldCount=\"1\"><TImageField><fieldType>201"
        "</fieldType><fieldName/><valueList valueCount=\"1\"><TImageFieldValue><value>iVBORw0KGgo=</value>"
        "<originalValue/><source/><containerType>0</containerType><pageIndex>0</pageIndex><lightIndex>6"
        "</lightIndex><originalPageIndex>2</originalPageIndex></TImageFieldValue></valueList></TImageField>"
        "</fieldList><availableSourceList availableSourceCount=\"1\"><TImageSource><source/><containerType>1"
        "</containerType></TImageSource></availableSourceList></TImagesResult>"))
        << xml;
}

}  // namespace
