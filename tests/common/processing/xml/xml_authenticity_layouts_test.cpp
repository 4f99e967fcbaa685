// Authenticity results in the XML result format: the check-type names, element names that differ
// from them, skipped and sibling checks, element layouts, element images and area lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/raw_image.h"
#include "common/container/records_authenticity.h"
#include "common/container/vendor_enums.h"
#include "common/processing/authenticity_names.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/processing/xml/xml_test_support.h"

namespace {

using xml_test::childNames;
using xml_test::contains;
using xml_test::Parsed;
using xml_test::textOf;
using xml_test::writeXml;

// Checks the names of the authenticity check types and the XML that the serializer writes for
// their results. Most tests fill element records on the stack, wrap pointers to them in a Check,
// and let authenticityXml gather the checks into a list and serialize it. The outcome is compared
// as text fragments where exact markup matters, or parsed and read as child names where order and
// nesting matter. The records hold bare pointers to one another, so whatever they point to must
// live until the XML has been written.
TEST(AuthenticityNames, NamesOfTheCheckTypes) {
    struct Case {
        uint32_t value;
        const char* name;
    };
    // Names belong to exact values, not to combinations of bits: 3 is 1 and 2 together and still
    // gives unknown, while 21 has a name of its own. Some names differ from the XML elements
    // checked further down, such as Axial_Protection against AxialProtection.
    Case const cases[] = {{1, "UV_Luminescence"},
                          {2, "IR_B900"},
                          {4, "Image_Pattern"},
                          {8, "Axial_Protection"},
                          {16, "UV_Fibers"},
                          {21, "UV"},
                          {32, "IR_Visibility"},
                          {64, "OCRSecurityText"},
                          {128, "IPI"},
                          {256, "IR_Photo"},
                          {512, "Photo_Embed_Type"},
                          {1024, "OVI"},
                          {2048, "IR_Luminescence"},
                          {4096, "Holograms"},
                          {8192, "Photo_Area"},
                          {0x4000, "UV_Background"},
                          {0x8000, "Portrait_Comparison"},
                          {0x10000, "BarcodeFormatCheck"},
                          {0x20000, "Kinegram"},
                          {0x40000, "Letter_Screen"},
                          {0x80000, "Holograms_Detection"},
                          {0x100000, "Fingerprint_Comparison"},
                          {0x200000, "Liveness"},
                          {0x400000, "OCR"},
                          {0x800000, "MRZ"},
                          {0x1000000, "Encrypted_IPI"},
                          {0x80000000u, "Status_Only"},
                          {3, "unknown"},
                          {0, "unknown"},
                          {0x2000000, "unknown"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        auto const type = static_cast<eZAVO_Authenticity>(c.value);
        EXPECT_EQ(to_string(type), c.name);
        // Both functions must agree, on the unknown values too.
        EXPECT_EQ(AuthToString(type), c.name);
    }
}

// A check over element records that the test keeps.
struct Check {
    // The result points into the vector beside it, so a copied Check would still refer to the
    // original's elements, and growing the vector later could leave the pointer stale.
    TAuthenticityCheckResult result{};
    std::vector<void*> elements;
    Check(int32_t type, int32_t outcome, std::vector<void*> list) : elements(std::move(list)) {
        result.Type = type;
        result.Result = outcome;
        result.Count = static_cast<int32_t>(elements.size());
        // Taken from the member after the list has been moved into it, not from the constructor's
        // parameter, which is gone once the constructor returns.
        result.List = elements.data();
    }
};

// The check pointers are taken by value and stay alive until writeXml returns. The type can be
// changed to send the same kind of list through another result type.
std::string authenticityXml(XmlSerializerInternal& serializer, std::vector<TAuthenticityCheckResult*> checks,
                            int type = ZAVO_ResultType_Authenticity) {
    TAuthenticityCheckList list{static_cast<int32_t>(checks.size()), checks.data()};
    return writeXml(serializer, type, &list, sizeof list);
}

TEST(XmlAuthenticityLayouts, ListsWithoutChecksAndSkippedTypes) {
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    // Claims two checks but has no array. The expected output is an empty element, so the count
    // alone must not lead to a read.
    TAuthenticityCheckList noList{2, nullptr};
    // The three result types share one output form, down to the root element name.
    for (int type : {static_cast<int>(ZAVO_ResultType_Authenticity),
                     static_cast<int>(ZAVO_ResultType_Portrait_Comparison),
                     static_cast<int>(ZAVO_ResultType_FingerPrint_Comparison)}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(contains(writeXml(serializer, type, &noList, sizeof noList),
                             "<DOC_AUTHENTICITY_DATA><PageIndex>0</PageIndex><Document_Authenticity/>"
                             "</DOC_AUTHENTICITY_DATA>"));
    }
    TSecurityFeatureCheck feature{};
    feature.ElementResult = 1;
    // Type 21 has a name, yet it is expected to leave no element, like the null entry and the
    // unknown type in the list below.
    Check skipped(21, 1, {&feature});
    // This check is written with its result only: its element record must not appear in the
    // output.
    Check background(0x4000, 2, {&feature});
    Check unknown(0x2000000, 1, {&feature});
    std::string const xml =
        authenticityXml(serializer, {&skipped.result, nullptr, &unknown.result, &background.result});
    EXPECT_TRUE(contains(xml,
                         "<Document_Authenticity><UV_Background><Result>2</Result></UV_Background>"
                         "</Document_Authenticity>"))
        << xml;
}

TEST(XmlAuthenticityLayouts, SecurityFeatureLayouts) {
    // One area with no rectangles but a point list, so the expected AreaList holds points where
    // another test has a Rect.
    TAreaArray area{1, nullptr, nullptr};
    tagPOINT points[2] = {{1, 2}, {3, 4}};
    TPointArraySDK pointList{2, points};
    area.Points = &pointList;
    TSecurityFeatureCheck feature{};
    feature.ElementResult = 1;
    feature.ElementDiagnose = 3;
    feature.ElementType = 9;
    // The record order is left, top, right, bottom, while the XML gives left, right, top, bottom:
    // 10, 30, 20, 40. Four distinct numbers make a swapped pair visible.
    feature.ElementRect = tagRECT{10, 20, 30, 40};
    feature.Visibility = 4;
    feature.CriticalFlag = 1;
    feature.AreaList = &area;
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    struct Case {
        int32_t type;
        const char* expected;
    };
    // One element record goes through each case, so any difference in layout comes from the check
    // type alone. The value 4 appears as Visibility for type 1, as Area for type 8 and not at all
    // for 0x800000, which is the one case here that writes the area list. Entries that stop at
    // OneElement check just the names and the nesting around it.
    Case const cases[] = {
        {1,
         "<UV_Luminescence><Result>1</Result><Elements Count=\"1\"><OneElement><Visibility>4</Visibility>"
         "<CheckResult>1</CheckResult><ElementDiagnose>3</ElementDiagnose><ElementType>9</"
         "ElementType><Field_Left>10"
         "</Field_Left><Field_Right>30</Field_Right><Field_Top>20</Field_Top><Field_Bottom>40</Field_Bottom>"
         "<CriticalFlag>1</CriticalFlag></OneElement></Elements></UV_Luminescence>"},
        {static_cast<int32_t>(0x80000000u),
         "<Status_Only><Result>1</Result><Elements Count=\"1\"><OneElement>"},
        {0x10000, "<BarcodeFormatCheck><Result>1</Result><Elements Count=\"1\"><OneElement>"},
        {0x800000,
         "<MRZ><Result>1</Result><Elements Count=\"1\"><OneElement><Result>1</Result><ElementDiagnose>3"
         "</ElementDiagnose><Area_Left>10</Area_Left><Area_Right>30</Area_Right><Area_Top>20</Area_Top>"
         "<Area_Bottom>40</Area_Bottom><CriticalFlag>1</CriticalFlag><AreaList><Count>1</Count><Point>"
         "<PointCount>2</PointCount><Point><x>1</x><y>2</y></Point><Point><x>3</x><y>4</y></Point></Point>"
         "</AreaList></OneElement></Elements></MRZ>"},
        {8,
         "<AxialProtection><Result>1</Result><Elements Count=\"1\"><OneElement><Area>4</Area><CurRect_Left>10"
         "</CurRect_Left><CurRect_Right>30</CurRect_Right><CurRect_Top>20</CurRect_Top><CurRect_Bottom>40"
         "</CurRect_Bottom><CriticalFlag>1</CriticalFlag></OneElement></Elements></AxialProtection>"},
        {512,
         "<PHOTO_EMBED_TYPE><Result>1</Result><Elements "
         "Count=\"1\"><OneElement><Result>1</Result><ElementType>9"
         "</ElementType><ElementDiagnose>3</ElementDiagnose><CriticalFlag>1</CriticalFlag></OneElement>"
         "</Elements></PHOTO_EMBED_TYPE>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        Check check(c.type, 1, {&feature});
        std::string const xml = authenticityXml(serializer, {&check.result});
        EXPECT_TRUE(contains(xml, std::string("<Document_Authenticity>") + c.expected)) << xml;
    }

    // Infrared B900: one element per result, side by side, and no result of the check.
    TSecurityFeatureCheck second = feature;
    second.ElementResult = 2;
    // Four entries with a null among them give three elements, since the null is skipped without
    // leaving an empty one.
    Check b900(2, 1, {&feature, nullptr, &second, &feature});
    // A check without elements shows that normal output resumes after the flat entries, and that
    // an empty list is still written with a count of 0.
    Check next(4096, 0, {});
    std::string const xml = authenticityXml(serializer, {&b900.result, &next.result});
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.ok());
    auto* authenticity = parsed.root()->FirstChildElement("Document_Authenticity");
    EXPECT_EQ(childNames(authenticity),
              (std::vector<std::string>{"IR_B900", "IR_B900", "IR_B900", "Holograms"}));
    // The fields are those of the MRZ layout above but without AreaList, although the record has
    // one.
    EXPECT_EQ(childNames(authenticity->FirstChildElement()),
              (std::vector<std::string>{"Result", "ElementDiagnose", "Area_Left", "Area_Right", "Area_Top",
                                        "Area_Bottom", "CriticalFlag"}));
    // The second element written is the third list entry, with result 2, so order is kept across
    // the null.
    EXPECT_EQ(textOf(authenticity->FirstChildElement()->NextSiblingElement()->FirstChildElement("Result")),
              "2");
    EXPECT_TRUE(contains(xml, "<Holograms><Result>0</Result><Elements Count=\"0\"/></Holograms>"));
}

// Types 64 and 0x1000000 must give the same element name, although their type names differ, as
// OCRSecurityText and Encrypted_IPI.
TEST(XmlAuthenticityLayouts, SecurityTextUnderOneName) {
    TOCRSecurityTextResult result{};
    result.ElementResult = 1;
    result.ElementDiagnose = 0;
    result.CriticalFlag = 1;
    result.LightType = 6;
    result.FieldRect = tagRECT{1, 2, 3, 4};
    result.EtalonResultType = 3;
    result.EtalonFieldType = 25;
    result.EtalonLightType = 6;
    // The two rectangles use different numbers, 1 to 4 and 5 to 8.
    result.EtalonFieldRect = tagRECT{5, 6, 7, 8};
    // The trailing < has to be escaped in the XML. The parsed text is compared later, so the value
    // must survive writing and reading back. The literal and its terminator must fit the record's
    // array.
    std::strcpy(result.SecurityTextResultOCR, "L898902C<");
    std::strcpy(result.EtalonResultOCR, "L898902C<");
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    for (int32_t type : {64, 0x1000000}) {
        SCOPED_TRACE(type);
        Check check(type, 1, {&result, &result});
        std::string const xml = authenticityXml(serializer, {&check.result});
        Parsed parsed(xml);
        ASSERT_TRUE(parsed.ok());
        auto* element = parsed.root()->FirstChildElement("Document_Authenticity")->FirstChildElement();
        EXPECT_STREQ(element->Name(), "OCRSecurityText");
        // This layout uses ResultList and OneResult instead of Elements and OneElement, and it
        // writes the element result as ResultCode.
        auto* list = element->FirstChildElement("ResultList");
        EXPECT_STREQ(list->Attribute("Count"), "2");
        EXPECT_EQ(childNames(list), (std::vector<std::string>{"OneResult", "OneResult"}));
        auto const names = childNames(list->FirstChildElement());
        EXPECT_EQ(names, (std::vector<std::string>{
                             "ResultCode", "ElementDiagnose", "CriticalFlag", "LightType", "FieldRect_Left",
                             "FieldRect_Right", "FieldRect_Top", "FieldRect_Bottom", "EtalonResultType",
                             "EtalonFieldType", "EtalonLightType", "EtalonFieldRect_Left",
                             "EtalonFieldRect_Right", "EtalonFieldRect_Top", "EtalonFieldRect_Bottom",
                             "SecurityTextResultOCR", "EtalonResultOCR"}));
        EXPECT_EQ(textOf(list->FirstChildElement()->FirstChildElement("SecurityTextResultOCR")), "L898902C<");
    }
}

TEST(XmlAuthenticityLayouts, ImageComparisonsAndTheirImages) {
    auto image = common::container::createRic(3, 2, 1);
    auto flat = common::container::createRic(3, 2, 1);
    // A height of 0 makes this image invalid while its pointers stay set, which tests that the
    // serializer looks beyond null pointers.
    flat->bmi->bmiHeader.biHeight = 0;
    tagRECT areaRects[1] = {{1, 1, 2, 2}};
    TAreaArray areaList{1, areaRects, nullptr};
    TIdentResult ident{};
    ident.ElementResult = 1;
    ident.LightIndex = 6;
    ident.Area = tagRECT{1, 2, 3, 4};
    // The image objects created above live to the end of the test, so the records filled from them
    // can be written several times.
    ident.Image = *image;
    ident.EtalonImage = *flat;
    ident.PercentValue = 87;
    ident.AreaList = &areaList;
    ident.ElementType = 7;
    ident.ElementID = 8;
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    // Both checks share one element record, so the two layouts below differ only because of the
    // check type.
    Check pattern(4, 1, {&ident});
    Check visibility(32, 1, {&ident});
    // Sent as a portrait comparison, the list still lands under Document_Authenticity.
    std::string xml = authenticityXml(serializer, {&pattern.result, &visibility.result},
                                      ZAVO_ResultType_Portrait_Comparison);
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.ok());
    auto* authenticity = parsed.root()->FirstChildElement("Document_Authenticity");
    EXPECT_EQ(childNames(authenticity), (std::vector<std::string>{"ImagePattern", "IR_Visibility"}));
    auto* p = authenticity->FirstChildElement()->FirstChildElement("Elements")->FirstChildElement();
    EXPECT_EQ(childNames(p),
              (std::vector<std::string>{"Result", "ElementDiagnose", "LightIndex", "Area_Left", "Area_Right",
                                        "Area_Top", "Area_Bottom", "PercentValue", "Image", "EtalonImage",
                                        "AreaList", "ElementType", "ElementID"}));
    EXPECT_EQ(childNames(p->FirstChildElement("Image")),
              (std::vector<std::string>{"ImageHeader", "ImageData"}));
    // The etalon has pointers but no height: its element stays empty.
    EXPECT_TRUE(contains(xml, "<EtalonImage/><AreaList><Count>1</Count><Rect><left>1</left>"));
    auto* v = authenticity->LastChildElement()->FirstChildElement("Elements")->FirstChildElement();
    // The visibility layout leaves out LightIndex and AreaList, which the pattern layout writes
    // from the same record.
    EXPECT_EQ(childNames(v),
              (std::vector<std::string>{"Visibility", "CheckResult", "ElementDiagnose", "ElementType",
                                        "ElementID", "Field_Left", "Field_Right", "Field_Top", "Field_Bottom",
                                        "Image", "EtalonImage"}));
    // Visibility takes its number from PercentValue, here 87; this record type is not the one with
    // a Visibility field used earlier.
    EXPECT_EQ(textOf(v->FirstChildElement("Visibility")), "87");

    TPhotoIdentResult photo{};
    photo.ElementResult = 2;
    // The negative light index and angle must come out signed, as -1 and -90.
    photo.LightIndex = -1;
    photo.Step = 5;
    photo.Angle = -90;
    int32_t fieldTypes[2] = {201, 202};
    photo.FieldTypesCount = 2;
    photo.FieldTypesList = fieldTypes;
    TRawImageContainer results[2] = {*image, *flat};
    // The second image is the one with no height. The Count attribute still reads 2, the number in
    // the record, although one image is written.
    photo.ResultImages = TRawImageContainerList{2, results};
    photo.SourceImage = *image;
    Check ipi(128, 1, {&photo});
    xml = authenticityXml(serializer, {&ipi.result});
    EXPECT_TRUE(
        contains(xml,
                 "<IPI><Result>1</Result><Elements Count=\"1\"><OneElement><Result>2</Result>"
                 "<ElementDiagnose>0</ElementDiagnose><LightIndex>-1</LightIndex><Area_Left>0</Area_Left>"
                 "<Area_Right>0</Area_Right><Area_Top>0</Area_Top><Area_Bottom>0</Area_Bottom><Step>5"
                 "</Step><Angle>-90</Angle><FieldTypes Count=\"2\"><OneType>201</OneType><OneType>202"
                 "</OneType></FieldTypes><ResultImages Count=\"2\"><ImageHeader Length=\"1064\">"))
        << xml.substr(0, 2000);
    // One valid result image; the source image is not written.
    Parsed photoParsed(xml);
    ASSERT_TRUE(photoParsed.ok());
    auto* resultImages = photoParsed.root()
                             ->FirstChildElement("Document_Authenticity")
                             ->FirstChildElement("IPI")
                             ->FirstChildElement("Elements")
                             ->FirstChildElement("OneElement")
                             ->FirstChildElement("ResultImages");
    ASSERT_NE(resultImages, nullptr);
    // A single header and data pair, directly under ResultImages with no wrapper for each image.
    EXPECT_EQ(childNames(resultImages), (std::vector<std::string>{"ImageHeader", "ImageData"}));
    // ResultImages closes the element, so a source image written after it would be caught here.
    EXPECT_EQ(resultImages->NextSiblingElement(), nullptr);

    // With images switched off their elements must be absent, not merely empty, while the other
    // data is still written.
    serializer.writeImages = false;
    xml = authenticityXml(serializer, {&pattern.result, &visibility.result, &ipi.result});
    EXPECT_TRUE(contains(xml, "<ImagePattern><Result>1</Result>"));
    // Image is searched in its two closed forms because a bare "<Image" would also match
    // ImagePattern, which has to be there. The open-ended "<EtalonImage" and "<ResultImages" cover
    // both the empty and the filled form.
    for (const char* name : {"<Image>", "<Image/>", "<EtalonImage", "<ResultImages", "ImageHeader"}) {
        EXPECT_FALSE(contains(xml, name)) << name;
    }
}

TEST(XmlAuthenticityLayouts, Fibres) {
    tagRECT rects[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // The three arrays run parallel to the rectangles: the first rectangle goes with 10, 20 and
    // 30, the second with 11, 21 and 31.
    uint32_t widths[2] = {10, 11};
    uint32_t lengths[2] = {20, 21};
    uint32_t areas[2] = {30, 31};
    TFibersType fibres{};
    fibres.ElementResult = 1;
    fibres.RectCount = 2;
    fibres.RectArray = rects;
    fibres.Width = widths;
    fibres.Length = lengths;
    fibres.Area = areas;
    // Colour values count from 0 in the record and from 1 in the element names, so index 2 with
    // value 7 becomes ColorValues_3.
    fibres.ColorValues[0] = 255;
    fibres.ColorValues[1] = 0;
    fibres.ColorValues[2] = 7;
    fibres.ExpectedCount = 3;
    // Shares the arrays of the first record but lacks the lengths. One missing array drops width,
    // length and area together, leaving just the rectangle.
    TFibersType bare = fibres;
    bare.Length = nullptr;
    // Has a rectangle count of 2 and no rectangles, so its Areas element keeps the count and stays
    // empty.
    TFibersType dangling = fibres;
    dangling.RectArray = nullptr;
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    Check check(16, 1, {&fibres, &bare, &dangling});
    std::string const xml = authenticityXml(serializer, {&check.result});
    EXPECT_TRUE(
        contains(xml,
                 "<UV_Fibers><Result>1</Result><Fibers Count=\"3\"><OneFiber><ErrorCode>1</ErrorCode>"
                 "<ElementDiagnose>0</ElementDiagnose><ColorValues_1>255</ColorValues_1><ColorValues_2>0"
                 "</ColorValues_2><ColorValues_3>7</ColorValues_3><ExpectedCount>3</ExpectedCount>"
                 "<Areas Count=\"2\"><OneArea><Rect_Left>1</Rect_Left><Rect_Right>3</Rect_Right><Rect_Top>2"
                 "</Rect_Top><Rect_Bottom>4</Rect_Bottom><Width>10</Width><Length>20</Length><Area>30"
                 "</Area></OneArea>"))
        << xml;
    // Only the record without lengths can match: in the complete one, a Width follows Rect_Bottom.
    EXPECT_TRUE(contains(xml,
                         "<OneArea><Rect_Left>5</Rect_Left><Rect_Right>7</Rect_Right><Rect_Top>6</Rect_Top>"
                         "<Rect_Bottom>8</Rect_Bottom></OneArea></Areas></OneFiber>"));
    // The closing tags tie this fragment to the last of the three fibres, the one without
    // rectangles.
    EXPECT_TRUE(contains(
        xml, "<ExpectedCount>3</ExpectedCount><Areas Count=\"2\"/></OneFiber></Fibers></UV_Fibers>"));
}

}  // namespace
