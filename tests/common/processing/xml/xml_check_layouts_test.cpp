// Quality checks, database checks and the status record in the XML result format: inline arrays
// bounded by their capacity, null entries skipped, the first point list only, and the status order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/container/records_authenticity.h"
#include "common/container/records_checks.h"
#include "common/container/records_device.h"
#include "common/container/records_mrz.h"
#include "common/container/vendor_enums.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/processing/xml/xml_test_support.h"

namespace {

using xml_test::childNames;
using xml_test::contains;
using xml_test::Parsed;
using xml_test::textOf;
using xml_test::writeXml;

// Fills result records by hand, passes each to writeXml with its result type and size, and checks
// the returned text. Exact substrings pin element order, escaping and the form of empty values,
// while the parsed tree serves for child names, counts and attributes. Several records bear counts
// that disagree with the data behind them, such as more fields than there is room for, a negative
// count or a count with a null array. In those cases the written count stays as given and the
// child elements stop at what can be read. The records are borrowed, so they have to outlive the
// writeXml calls that read them.
TEST(XmlCheckLayouts, PrintQualityLinesFieldsAndSymbolsStopAtTheRecordsRoom) {
    struct Case {
        int32_t strCount;
        std::vector<std::string> lines;
    };
    // A count of 5 ends at String2 because the record has room for three strings. A count of 2 is
    // taken as it is, and 0 and -1 both give no string elements.
    Case const cases[] = {
        {5, {"String0", "String1", "String2"}}, {2, {"String0", "String1"}}, {0, {}}, {-1, {}}};
    auto quality = std::make_unique<TDocMRZTestQuality>();
    *quality = TDocMRZTestQuality{};
    quality->DOC_FORMAT = 2;
    quality->SYMBOLS_PARAM = -4;
    // This count and the next one exceed the inline arrays. The checks below expect 12 children
    // for the 20 fields and 44 for the 50 symbols, while each Count attribute repeats the number
    // from the record.
    quality->Strings[0].FieldCount = 20;
    quality->Strings[0].SymbolsCount = 50;
    quality->Strings[0].StringAngle = 0.5f;
    quality->Strings[0].SymbolsEstimations[0].CharSymbol = '<';
    // XML 1.0 cannot carry a zero character, so the element has to come out empty rather than hold
    // the byte.
    quality->Strings[0].SymbolsEstimations[1].CharSymbol = '\0';
    quality->Strings[1].FieldCount = -3;
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.strCount);
        // The strings stay filled in every case and only the count moves, so a string written
        // beyond the count would show up among the child names.
        quality->StrCount = c.strCount;
        std::string const xml =
            writeXml(serializer, ZAVO_ResultType_MRZ_TestQuality, quality.get(), sizeof *quality);
        Parsed parsed(xml);
        ASSERT_TRUE(parsed.ok());
        EXPECT_STREQ(parsed.root()->Name(), "DOC_MRZ_QUALITY_DATA");
        auto* element = parsed.root()->FirstChildElement("Document_MRZ_Quality");
        std::vector<std::string> expected = {"DOC_FORMAT",     "MRZ_FORMAT",     "TEXTUAL_FILLING",
                                             "CHECK_SUMS",     "CONTRAST_PRINT", "STAIN_MRZ",
                                             "PRINT_POSITION", "SYMBOLS_PARAM"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(childNames(element), expected);
        EXPECT_EQ(textOf(element->FirstChildElement("SYMBOLS_PARAM")), "-4");
        // Without strings there is no String0, and the lookups below would go through a null
        // pointer. The cases that continue have at least two strings, so String1 can be read too.
        if (c.lines.empty()) {
            continue;
        }
        auto* first = element->FirstChildElement("String0");
        auto* fields = first->FirstChildElement("Fields");
        EXPECT_STREQ(fields->Attribute("Count"), "20");
        EXPECT_EQ(childNames(fields), std::vector<std::string>(12, "OneField"));
        auto* symbols = first->FirstChildElement("SymbolEstimations");
        EXPECT_STREQ(symbols->Attribute("Count"), "50");
        EXPECT_EQ(childNames(symbols).size(), 44u);
        // Searched in the raw text, since the parser turns the entity back into the character and
        // would hide how it was written.
        EXPECT_TRUE(contains(xml, "<OneSymbol><CharSymbol>&lt;</CharSymbol><BoundsLeft>0</BoundsLeft>"))
            << xml.substr(0, 3000);
        EXPECT_TRUE(contains(xml, "<OneSymbol><CharSymbol></CharSymbol><BoundsLeft>"));
        EXPECT_TRUE(
            contains(xml, "<String0><StringAngle>0.5</StringAngle><StringBordersLeft>0</StringBordersLeft>"));
        auto* second = element->FirstChildElement("String1");
        // A negative count is kept in the attribute but read as no fields at all.
        EXPECT_STREQ(second->FirstChildElement("Fields")->Attribute("Count"), "-3");
        EXPECT_EQ(second->FirstChildElement("Fields")->FirstChildElement(), nullptr);
    }
}

TEST(XmlCheckLayouts, ImageQualityChecks) {
    tagRECT rects[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    tagPOINT firstPoints[2] = {{10, 11}, {12, 13}};
    tagPOINT secondPoints[1] = {{99, 99}};
    // Both lists could be read, yet only the first one is written. The expected text closes the
    // areas element right behind the point 12, 13, so a trace of the point 99, 99 would break the
    // match.
    TPointArraySDK pointLists[2] = {{2, firstPoints}, {1, secondPoints}};
    TAreaArray areas{2, rects, pointLists};
    TImageQualityCheck first{};
    first.type = 0;
    first.result = 1;
    first.featureType = 3;
    first.areas = &areas;
    first.mean = 0.25f;
    first.std_dev = 1.5f;
    first.probability = 77;
    TImageQualityCheck third{};
    third.type = 6;
    // With all 32 bits set the value goes out as -1, which shows that the result is written as a
    // signed number.
    third.result = 0xFFFFFFFFu;
    // The null sits in the middle to prove that skipping it does not end the loop: two check
    // elements follow, although Count still says 3.
    TImageQualityCheck* entries[3] = {&first, nullptr, &third};
    TImageQualityCheckList list{3, 2, entries};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    std::string const xml = writeXml(serializer, ZAVO_ResultType_InputImageQuality, &list, sizeof list);
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.ok());
    EXPECT_STREQ(parsed.root()->Name(), "DOC_IMAGE_QUALITY");
    EXPECT_EQ(childNames(parsed.root()),
              (std::vector<std::string>{"PageIndex", "result", "Count", "Image_Quality_Check",
                                        "Image_Quality_Check"}));
    EXPECT_EQ(textOf(parsed.root()->FirstChildElement("Count")), "3");
    // The second check element belongs to the record without areas, so mean comes directly after
    // featureType there and no empty areas element is written.
    EXPECT_TRUE(contains(
        xml,
        "<Image_Quality_Check><type>0</type><result>1</result><featureType>3</featureType><areas Count=\"2\">"
        "<RECT><left>1</left><top>2</top><right>3</right><bottom>4</bottom></RECT><RECT><left>5</left><top>6"
        "</top><right>7</right><bottom>8</bottom></RECT><Points PointCount=\"2\"><POINT><x>10</x><y>11</y>"
        "</POINT><POINT><x>12</x><y>13</y></POINT></Points></areas><mean>0.25</mean><std_dev>1.5</std_dev>"
        "<probability>77</probability></Image_Quality_Check><Image_Quality_Check><type>6</type><result>-1"
        "</result><featureType>0</featureType><mean>0</mean>"))
        << xml;

    // A count of 4 without an array still writes the 4, and the root closes straight after it.
    TImageQualityCheckList noList{4, 0, nullptr};
    EXPECT_TRUE(contains(writeXml(serializer, ZAVO_ResultType_InputImageQuality, &noList, sizeof noList),
                         "<PageIndex>0</PageIndex><result>0</result><Count>4</Count></DOC_IMAGE_QUALITY>"));
}

TEST(XmlCheckLayouts, DatabaseChecks) {
    struct Case {
        int type;
        const char* root;
    };
    // The three types read the same record and share one layout; the root name alone tells them
    // apart.
    Case const cases[] = {{ZAVO_ResultType_DatabaseCheck, "DATABASE_CHECK_DATA"},
                          {ZAVO_ResultType_FaceDatabaseCheck, "FACE_DATABASE_CHECK_DATA"},
                          {ZAVO_ResultType_FingerprintDatabaseCheck, "FINGERPRINT_DATABASE_CHECK_DATA"}};
    char json[] = "{\"a\":\"<b>\"}";
    char xmlText[] = "<r>&amp;</r>";
    // The null request text becomes an empty element instead of being left out, so the four fields
    // keep their places.
    TDatabaseCheck check{2, json, nullptr, xmlText};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.root);
        std::string const xml = writeXml(serializer, c.type, &check, sizeof check);
        // The ampersand of an entity that is already in the payload is escaped once more, while
        // double quotes stay as they are.
        EXPECT_TRUE(contains(
            xml, std::string("<") + c.root +
                     "><PageIndex>0</PageIndex><recordsCount>2</recordsCount><recordsJson>{\"a\":\"&lt;"
                     "b&gt;\"}</recordsJson><sqlRequest/><recordsXml>&lt;r&gt;&amp;amp;&lt;/r&gt;"
                     "</recordsXml></" +
                     c.root + ">"))
            << xml;
        Parsed parsed(xml);
        // Reading the element back gives the payload's own characters, so the double escaping
        // loses nothing.
        EXPECT_EQ(textOf(parsed.root()->FirstChildElement("recordsXml")), "<r>&amp;</r>");
    }
}

TEST(XmlCheckLayouts, StatusRecord) {
    TStatus status{};
    status.overallStatus = 1;
    status.optical = 0;
    // The values are set by position in the record, and the output order differs at the end: the
    // closing 3 and 2 are pagesCount and vds, but vds is written first.
    status.detailsOptical = TDetailsOptical{2, 1, 1, 1, 0, 2, 1, 3, 2};
    status.rfid = 2;
    status.detailsRFID = TDetailsRFID{2, 1, 2, 2, 2, 1, -1};
    status.portrait = 2;
    status.stopList = 1;
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    std::string const xml = writeXml(serializer, ZAVO_ResultType_Status, &status, sizeof status);
    EXPECT_TRUE(
        contains(xml,
                 "<DOC_STATUS_DATA><PageIndex>0</PageIndex><Status><overallStatus>1</"
                 "overallStatus><optical>0</optical>"
                 "<detailsOptical><overallStatus>2</overallStatus><mrz>1</mrz><text>1</text><docType>1</"
                 "docType><security>0"
                 "</security><imageQA>2</imageQA><expiry>1</expiry><vds>2</vds><pagesCount>3</pagesCount></"
                 "detailsOptical>"
                 "<rfid>2</rfid><detailsRFID><overallStatus>2</overallStatus><PA>1</PA><AA>2</AA><CA>2</"
                 "CA><TA>2</TA><BAC>1"
                 "</BAC><PACE>-1</PACE></detailsRFID><portrait>2</portrait><stopList>1</stopList></Status>"
                 "</DOC_STATUS_DATA>"))
        << xml;
    // A null record gives only the declaration and the comment, without a root element, even
    // though the size passed is not zero. The whole text is compared, so nothing may follow.
    EXPECT_EQ(writeXml(serializer, ZAVO_ResultType_Status, nullptr, sizeof status),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--Quorvex Reader result file-->");
}

}  // namespace
