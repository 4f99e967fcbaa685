// Document identification and devices in the XML result format: candidates with their forensic
// descriptions and previews, the internal candidate array, child documents, the description list,
// the document position and the device record with its camera identifier.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/raw_image.h"
#include "common/container/records_candidates.h"
#include "common/container/records_device.h"
#include "common/container/records_position.h"
#include "common/container/vendor_enums.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/processing/xml/xml_test_support.h"
#include "support/tools.h"

namespace {

using xml_test::childNames;
using xml_test::contains;
using xml_test::Parsed;
using xml_test::textOf;
using xml_test::writeXml;

// Writes candidate, child document, description, position and device records with writeXml and
// checks either the parsed child names or exact text. A candidate goes through three layouts, the
// candidates list, the internal array and the chosen candidate, which differ in what they put
// after UVExp. The names below are the children of a candidate that has no optional data, in their
// written order. Previews belong to smart pointers in the tests and the records only borrow them,
// so they must live until the last call that reads them. Serializer settings carry over from one
// call to the next within a test.
std::vector<std::string> const kCandidateChildren = {
    "DocumentName",      "ID",   "P", "Rotated180", "RotationAngle", "NecessaryLights", "RFID_Presence",
    "CheckAuthenticity", "UVExp"};

TEST(XmlDocumentLayouts, CandidateProbabilityIsCutTowardZero) {
    struct Case {
        double p;
        const char* text;
    };
    // The fraction is dropped, not rounded: 97.6 gives 97 where rounding would give 98, and -3.9
    // gives -3 where rounding down would give -4. A probability on a scale from 0 to 1 therefore
    // ends up as 0.
    Case const cases[] = {{0.97, "0"}, {97.6, "97"}, {-3.9, "-3"}, {100.0, "100"}};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        TOneCandidate candidate{};
        candidate.P = c.p;
        Parsed parsed(
            writeXml(serializer, ZAVO_ResultType_ChosenDocumentTypeCandidate, &candidate, sizeof candidate));
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(textOf(parsed.root()->FirstChildElement("Document_Candidate")->FirstChildElement("P")),
                  c.text);
    }
}

TEST(XmlDocumentLayouts, CandidateListWithDescriptionsAndPreviews) {
    auto preview = common::container::createRic(4, 2, 1);
    uint32_t ids[] = {5, 7};
    char description[] = "Passport";
    TFDSIDList fid{};
    // Four bytes take in the closing zero of the literal, so the code ends after its three
    // characters.
    std::memcpy(fid.ICAOCode, "D<<", 4);
    // The two ids are written twice: as plain ID elements right after the code, and again inside a
    // List element that carries this count.
    fid.Count = 2;
    fid.List = ids;
    fid.dType = 11;
    fid.dFormat = 2;
    fid.dMRZ = true;
    fid.dDescription = description;
    TOneCandidate candidates[2]{};
    char name[] = "German passport";
    candidates[0].DocumentName = name;
    candidates[0].ID = -12;
    // This comes out as 0, because the list form cuts the probability in the same way as the
    // chosen candidate.
    candidates[0].P = 0.97;
    candidates[0].Rotated180 = 1;
    candidates[0].RotationAngle = 90;
    candidates[0].NecessaryLights = 6;
    // The candidates list leaves this value out: in the expected text FID follows UVExp directly.
    // The internal array does write it, so the two layouts must not be merged without care.
    candidates[0].OVIExp = 5;
    candidates[0].FDSIDList = &fid;
    candidates[0].preview = preview.get();
    // Everything but the ID stays zero here, which leaves the second candidate without a name, an
    // identifier record or a preview.
    candidates[1].ID = 3;
    TCandidatesListContainer list{1, 2, candidates};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    std::string xml = writeXml(serializer, ZAVO_ResultType_DocumentTypesCandidates, &list, sizeof list);
    // The preview header of 1064 bytes is the 40-byte bitmap header plus 256 palette entries of 4
    // bytes each. The null year, country and state texts appear as empty elements, so their places
    // are kept.
    EXPECT_TRUE(contains(
        xml,
        "<DOC_DOCUMENT_TYPE_DATA><PageIndex>0</PageIndex><Document_Candidates_List><RecResult>1</RecResult>"
        "<Candidates Count=\"2\"><OneCandidate><DocumentName>German "
        "passport</DocumentName><ID>-12</ID><P>0</P>"
        "<Rotated180>1</Rotated180><RotationAngle>90</RotationAngle><NecessaryLights>6</NecessaryLights>"
        "<RFID_Presence>0</RFID_Presence><CheckAuthenticity>0</CheckAuthenticity><UVExp>0</UVExp><FID>"
        "<ICAOCode>D&lt;&lt;</ICAOCode><ID>5</ID><ID>7</ID><List Count=\"2\"><list>5</list><list>7</list>"
        "</List><Type>11</Type><Format>2</Format><MRZ>1</MRZ><Deprecated>0</Deprecated><Description>Passport"
        "</Description><Year/><CountryName/><StateCode/><StateName/></FID><PreviewHeader Length=\"1064\">"))
        << xml.substr(0, 1500);
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.ok());
    // The root's first child is PageIndex, so the sibling after it is the candidates list, and the
    // last child of Candidates is the candidate with only an ID.
    auto* second = parsed.root()
                       ->FirstChildElement()
                       ->NextSiblingElement()
                       ->FirstChildElement("Candidates")
                       ->LastChildElement();
    EXPECT_EQ(childNames(second), kCandidateChildren);
    // The null name still has its element, only with no text in it.
    EXPECT_EQ(textOf(second->FirstChildElement("DocumentName")), "");

    // Turning images off must remove the preview in either form, so the whole text is searched for
    // the common part of the names.
    serializer.writeImages = false;
    xml = writeXml(serializer, ZAVO_ResultType_DocumentTypesCandidates, &list, sizeof list);
    EXPECT_FALSE(contains(xml, "Preview"));
    serializer.writeImages = true;
    // Now the same preview is expected as one encoded file in place of the PreviewHeader and
    // PreviewData pair.
    serializer.compressImages = true;
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_PNG, 0);
    Parsed compressed(writeXml(serializer, ZAVO_ResultType_DocumentTypesCandidates, &list, sizeof list));
    auto* first = compressed.root()
                      ->FirstChildElement("Document_Candidates_List")
                      ->FirstChildElement("Candidates")
                      ->FirstChildElement();
    auto names = childNames(first);
    // The encoded preview has to be the last child, after the FID element, and may occur only
    // once.
    EXPECT_EQ(names.back(), "Preview_File_Image");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Preview_File_Image"), 1);

    // An empty list keeps both the result and a Candidates element with a count of 0, so a reader
    // finds the same structure as in a filled one.
    TCandidatesListContainer empty{0, 0, nullptr};
    EXPECT_TRUE(contains(writeXml(serializer, ZAVO_ResultType_DocumentTypesCandidates, &empty, sizeof empty),
                         "<Document_Candidates_List><RecResult>0</RecResult><Candidates Count=\"0\"/>"));
}

TEST(XmlDocumentLayouts, InternalCandidateArrayCountsWholeRecords) {
    auto preview = common::container::createRic(2, 2, 1);
    // Two records of 60 bytes and 10 bytes left over, so that a length can end inside a record as
    // well as on its edge.
    std::vector<unsigned char> payload(130, 0);
    TOneCandidate candidate{};
    candidate.ID = 44;
    candidate.OVIExp = 9;
    candidate.preview = preview.get();
    // The records are copied as plain bytes, pointers included. Both copies refer to the one
    // preview, which has to stay alive while the payload is read.
    std::memcpy(payload.data(), &candidate, sizeof candidate);
    candidate.ID = 45;
    std::memcpy(payload.data() + sizeof candidate, &candidate, sizeof candidate);
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    struct Case {
        uint32_t length;
        const char* count;
        size_t candidates;
    };
    // The count is the length divided by the record size of 60 without the remainder: 130 and 120
    // give 2, 119 gives 1 and 59 gives 0. The step from 119 to 120 would catch a partial record
    // being read.
    Case const cases[] = {{130, "2", 2}, {120, "2", 2}, {119, "1", 1}, {59, "0", 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        // The case's length is passed instead of the buffer's size, so the bytes behind it exist
        // but must not be counted.
        Parsed parsed(writeXml(serializer, ZAVO_ResultType_Internal_DocsList, payload.data(), c.length));
        ASSERT_TRUE(parsed.ok());
        EXPECT_STREQ(parsed.root()->Name(), "DOCS_LIST");
        auto* documents = parsed.root()->FirstChildElement("Documents");
        EXPECT_STREQ(documents->Attribute("Count"), c.count);
        auto const names = childNames(documents);
        EXPECT_EQ(names.size(), c.candidates);
        // The shortest length has no first element to look into.
        if (c.candidates > 0) {
            auto* one = documents->FirstChildElement();
            auto children = childNames(one);
            std::vector<std::string> expected = kCandidateChildren;
            // Here OVIExp stands between UVExp and the preview. The preview takes the raw form of
            // two elements, since this serializer does not compress images.
            expected.insert(expected.end(), {"OVIExp", "PreviewHeader", "PreviewData"});
            EXPECT_EQ(children, expected);
            EXPECT_EQ(textOf(one->FirstChildElement("OVIExp")), "9");
        }
    }
}

TEST(XmlDocumentLayouts, ChosenCandidateAndChildDocuments) {
    auto preview = common::container::createRic(2, 2, 1);
    TOneCandidate candidate{};
    candidate.preview = preview.get();
    // The second child's processed value has all bits set and is expected as -1, so it is written
    // as a signed number.
    TChildDocInfo children[2] = {{7, 0}, {8, 0xFFFFFFFFu}};
    TDocumentInfo main{3, 0, children};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    serializer.compressImages = true;
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_PNG, 0);
    struct Case {
        const char* name;
        TDocumentInfo* info;
        uint32_t childCount;
        std::vector<std::string> tail;
        std::vector<std::string> childNames;
    };
    // A null main document leaves ChildDocuments out, while a main document without children still
    // writes it with ChildCount alone. Unlike in the candidates list, the encoded preview is named
    // File_Image, and it stays last.
    Case const cases[] = {
        {"no main document", nullptr, 0, {"UVExp", "File_Image"}, {}},
        {"no children", &main, 0, {"UVExp", "ChildDocuments", "File_Image"}, {"ChildCount"}},
        {"two children",
         &main,
         2,
         {"UVExp", "ChildDocuments", "File_Image"},
         {"ChildCount", "ChildDocInfo", "ChildDocInfo"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases point to this one record, so its count has to be set before each write; the
        // children array always holds two entries.
        main.ChildCount = c.childCount;
        serializer.mainDocumentInfo = c.info;
        std::string const xml =
            writeXml(serializer, ZAVO_ResultType_ChosenDocumentTypeCandidate, &candidate, sizeof candidate);
        Parsed parsed(xml);
        ASSERT_TRUE(parsed.ok());
        auto* element = parsed.root()->FirstChildElement("Document_Candidate");
        auto names = childNames(element);
        // Without this check a shorter list would move the iterator below to a place before the
        // beginning of the vector.
        ASSERT_GE(names.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(c.tail.size()), names.end()),
                  c.tail);
        // With a null main document there is no ChildDocuments element whose children could be
        // listed.
        if (c.info != nullptr) {
            EXPECT_EQ(childNames(element->FirstChildElement("ChildDocuments")), c.childNames);
        }
        if (c.childCount == 2) {
            EXPECT_TRUE(contains(xml,
                                 "<ChildDocInfo><ChildID>8</ChildID><ChildProcessed>-1</ChildProcessed>"
                                 "</ChildDocInfo></ChildDocuments>"));
        }
    }
    // Sets the count again so that the next check does not depend on which case ran last. Here the
    // same record is the payload itself, not an addition to a candidate, and its ID is written as
    // well.
    main.ChildCount = 2;
    EXPECT_TRUE(contains(
        writeXml(serializer, ZAVO_ResultType_Internal_MainDocumentInfo, &main, sizeof main),
        "<DOC_MAIN_INFO><PageIndex>0</PageIndex><ID>3</ID><ChildCount>2</ChildCount><ChildDocInfo>"
        "<ChildID>7</ChildID><ChildProcessed>0</ChildProcessed></ChildDocInfo><ChildDocInfo><ChildID>8"
        "</ChildID><ChildProcessed>-1</ChildProcessed></ChildDocInfo></DOC_MAIN_INFO>"));
}

TEST(XmlDocumentLayouts, DescriptionListAndPosition) {
    TOCRDocInfo docs[1]{};
    // The texts sit in arrays inside the record, so they are copied in, and the cleared rest of
    // each array ends them.
    std::strcpy(docs[0].DocName, "ID card");
    docs[0].DocID = 101;
    std::strcpy(docs[0].DocTxtID, "DEU-BO-01");
    docs[0].DocFormat = 0;
    docs[0].NecessaryLights = 6;
    docs[0].nFields = 12;
    docs[0].RFID_Presence = 1;
    TListDocsInfo list{1, docs};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    EXPECT_TRUE(contains(
        writeXml(serializer, ZAVO_ResultType_DocumentsInfoList, &list, sizeof list),
        "<DOC_DOCUMENT_INFO_LIST_DATA><PageIndex>0</PageIndex><Document_Document_Info><DocName>ID card"
        "</DocName><DocID>101</DocID><DocTxtID>DEU-BO-01</DocTxtID><DocFormat>0</DocFormat>"
        "<NecessaryLights>6</NecessaryLights><nFields>12</nFields><RFID_Presence>1</RFID_Presence>"
        "</Document_Document_Info></DOC_DOCUMENT_INFO_LIST_DATA>"));

    // Nearly every number is different, so a swapped pair of fields changes the text. The corners
    // are the main risk: they go out as left top, left bottom, right top, right bottom, not around
    // the outline.
    TBoundsResult bounds{};
    bounds.docFormat = 1;
    bounds.Width = 800;
    bounds.Height = 600;
    bounds.Center = tagPOINT{400, 300};
    bounds.Angle = 1.25f;
    bounds.LeftTop = tagPOINT{1, 2};
    bounds.LeftBottom = tagPOINT{3, 4};
    bounds.RightTop = tagPOINT{5, 6};
    bounds.RightBottom = tagPOINT{7, 8};
    bounds.Inverse = -1;
    bounds.PerspectiveTr = 1;
    bounds.ResultStatus = 2;
    bounds.ObjArea = 90;
    bounds.ObjIntAngleDev = 3;
    bounds.Dpi = 11811;
    EXPECT_TRUE(
        contains(writeXml(serializer, ZAVO_ResultType_DocumentPosition, &bounds, sizeof bounds),
                 "<DOC_POSITION><PageIndex>0</PageIndex><docFormat>1</docFormat><Width>800</Width><Height>600"
                 "</Height><Center><x>400</x><y>300</y></Center><Angle>1.25</Angle><LeftTop><x>1</x><y>2</y>"
                 "</LeftTop><LeftBottom><x>3</x><y>4</y></LeftBottom><RightTop><x>5</x><y>6</y></RightTop>"
                 "<RightBottom><x>7</x><y>8</y></RightBottom><Inverse>-1</Inverse><PerspectiveTr>1"
                 "</PerspectiveTr><ResultStatus>2</ResultStatus><ObjArea>90</ObjArea><ObjIntAngleDev>3"
                 "</ObjIntAngleDev><Dpi>11811</Dpi></DOC_POSITION>"));
}

TEST(XmlDocumentLayouts, DeviceDescriptionAndCameraGuid) {
    // The first three groups are stored with the low byte first: 33 22 11 00 reads as 00112233, 55
    // 44 as 4455 and 77 66 as 6677. The last eight bytes keep their order.
    unsigned char const raw[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                   0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xfa};
    TQuorvexDeviceProperties device{};
    // Above 2147483647, so a signed 32-bit conversion would turn it into a negative number.
    device.DeviceType = 4000000000u;
    device.Lights = 6;
    char name[] = "Reader";
    device.Name = name;
    // The greatest unsigned 64-bit value; passing through a signed type or a double on the way
    // would change the digits.
    device.LabelSerialNumber = 18446744073709551615ull;
    device.CameraSerialNumber = 42;
    std::memcpy(&device.CameraGuid, raw, sizeof raw);
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    std::string const xml = writeXml(serializer, ZAVO_ResultType_DeviceInfo, &device, sizeof device);
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(childNames(parsed.root()),
              (std::vector<std::string>{"PageIndex", "DeviceType", "Lights", "SerialNumber", "Features",
                                        "DeviceCtrl", "DirectShowName", "SystemUID", "Name",
                                        "AvailableVideoModes", "LabelSerialNumber", "LabelSerialNumberStr",
                                        "CameraSerialNumber", "CameraGuid"}));
    EXPECT_EQ(textOf(parsed.root()->FirstChildElement("DeviceType")), "4000000000");
    EXPECT_EQ(textOf(parsed.root()->FirstChildElement("LabelSerialNumber")), "18446744073709551615");
    // The record holds the identifier's integer fields in machine order, as Python's bytes_le reads them.
    auto const python = paravon_test::runTool(
        "/usr/bin/python3 -c \"import uuid; "
        "print(uuid.UUID(bytes_le=bytes.fromhex('33221100554477668899aabbccddeefa')))\"");
    ASSERT_TRUE(python.ok);
    // Python's print ends its line, hence the added line break. The digits must be lower case and
    // without braces, as Python writes them.
    EXPECT_EQ(textOf(parsed.root()->FirstChildElement("CameraGuid")) + "\n", python.output);

    // An identifier of all zeros counts as absent: the element is left out, which makes
    // CameraSerialNumber the last child.
    std::memset(&device.CameraGuid, 0, sizeof device.CameraGuid);
    Parsed zero(writeXml(serializer, ZAVO_ResultType_DeviceInfo, &device, sizeof device));
    EXPECT_EQ(childNames(zero.root()).back(), "CameraSerialNumber");
}

}  // namespace
