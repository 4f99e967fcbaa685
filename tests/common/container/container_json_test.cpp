// The container frame as JSON: header numbers and their defaults, the XML text, the payload member
// of every result type that has one (write, read, write gives the same text), the rows that are
// written in one form and read in another, the raw-image split at 16 bytes, the docs list, the
// bounds aliases, chip payloads without a serialiser, and ownership of what the reader builds
// (every container is released through the container model under LeakSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/container/container_copy.h"
#include "common/container/json/images/container_json.h"
#include "common/container/json/images/raw_image_json.h"
#include "common/container/json/rfid_serializer.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;

// The payload word by value: the container record is packed, so its pointer is not bound to a
// reference (gtest's macros take references).
void* payloadOf(const TResultContainer& container) {
    return container.buffer;
}

// A container read from text, released through the container model when it goes.
struct ReadContainer {
    // Zeroed before the reading, so the fields have defined values whatever FromJson leaves alone;
    // the header tests depend on this when they expect 0 for numbers the reader did not set.
    TResultContainer container{};
    bool result = false;
    // The parsed document is a local of this constructor and is gone when it returns, so whatever
    // the tests look at afterwards has to live in the container itself and not in the document.
    explicit ReadContainer(const std::string& text, common::container::RclHolder* holder = nullptr) {
        rapidjson::Document document = parse(text);
        // Kept apart from the container because the two can disagree: an unknown bounds member
        // reports false and still leaves a zeroed record behind, which the destructor has to
        // release.
        result = FromJson(document, container, holder);
    }
    ~ReadContainer() { common::container::Clear(&container); }
    // Copying would leave two owners of the same pointers, and the second destructor would release
    // them again.
    ReadContainer(const ReadContainer&) = delete;
    ReadContainer& operator=(const ReadContainer&) = delete;
};

// Returns an object that is still open: no closing brace and no trailing comma. The caller appends
// "," with a member and then "}", or just "}" for a container without payload. Light is fixed at 6
// and both indexes at 0, so only the type and the length differ between rows.
std::string header(int type, int bufLength = 0) {
    return "{\"result_type\":" + std::to_string(type) +
           ",\"light\":6,\"buf_length\":" + std::to_string(bufLength) + ",\"list_idx\":0,\"page_idx\":0";
}

// One row of the round-trip table. The text to read is header(type, bufLength), a comma, the
// payload and a closing brace, so the payload must be complete members without a leading or
// trailing comma.
struct RowCase {
    int type;
    std::string payload;  // member text appended after the header
    // 11 for the rows that carry "hello world" as bytes, since the writer takes the byte count
    // from the container. Record rows pass 0, and so does type 89, whose length the reader works
    // out from the number of list items.
    int bufLength;
    // Searched for as plain substrings, so each piece must match the writer's compact form
    // exactly: no spaces, and members in the order they are written.
    std::vector<std::string> expected;  // pieces the second writing must hold
    // The container model's copy keeps everything (graphic lists keep only fields with an image).
    bool copyKeepsAll = true;
};

// One populated payload per row of the frame's table (raw images have their own tests).
std::vector<RowCase> rowCases() {
    // Shared by all byte rows: 11 bytes before encoding, which is why those rows pass 11 as their
    // length.
    const std::string bytes = "\"aGVsbG8gd29ybGQ=\"";  // "hello world"
    std::vector<RowCase> cases;
    for (int type : {2, 27}) {
        cases.push_back(
            {type, "\"FileImageData\":" + bytes, 11, {"\"FileImageData\":" + bytes, "\"buf_length\":11"}});
    }
    const std::string visual =
        "{\"nFields\":1,\"pArrayFields\":[{\"FieldType\":25,\"wFieldType\":25,\"wLCID\":0,\"FieldRect\":"
        "{\"bottom\":40,\"left\":10,\"right\":90,\"top\":20},\"Buf_Text\":\"P<UTOERIKSSON\",\"FieldMask\":"
        "\"\","
        "\"Validity\":1,\"InComparison\":0}]}";
    // These types share one record and one member name, so a single text serves them all; only the
    // header's type differs.
    for (int type : {3, 17, 18, 26, 102}) {
        cases.push_back({type, "\"DocVisualExtendedInfo\":" + visual, 0, {"P<UTOERIKSSON", "\"nFields\":1"}});
    }
    cases.push_back(
        {5,
         "\"DocBarCodeInfo\":{\"nFields\":1,\"pArrayFields\":[{\"bcCodeResult\":0,\"bcType_DETECT\":7,"
         "\"bcAngle_DETECT\":1.5,\"bcType_DECODE\":3,\"bcTextFieldType\":9}]}",
         0,
         {"\"bcType_DETECT\":7", "\"bcAngle_DETECT\":1.5"}});
    const std::string graphics =
        "{\"nFields\":2,\"pArrayFields\":[{\"FieldType\":201,\"FieldRect\":{\"bottom\":4,\"left\":1,"
        "\"right\":3,"
        "\"top\":2},\"FieldName\":\"Portrait\"},{\"FieldType\":204,\"FieldName\":\"Signature\"}]}";
    // Neither field has an image here, and the container model's copy drops such fields. The last
    // value is therefore false: the copy is still made and released, but its text is not compared.
    for (int type : {6, 19, 32, 35, 38, 103}) {
        cases.push_back(
            {type, "\"DocGraphicsInfo\":" + graphics, 0, {"Portrait", "Signature", "\"nFields\":2"}, false});
    }
    cases.push_back(
        {7,
         "\"MRZTestQuality\":{\"StrCount\":1,\"Strings\":[{\"SymbolsCount\":2}],\"CHECK_SUMS\":1}",
         0,
         {"\"StrCount\":1", "\"CHECK_SUMS\":1"}});
    const std::string candidate =
        "{\"DocumentName\":\"Utopia passport\",\"ID\":-7,\"P\":0.75,\"Rotated180\":1,\"RotationAngle\":90,"
        "\"NecessaryLights\":6,\"RFID_Presence\":1,\"CheckAuthenticity\":3,\"UVExp\":4,\"OVIExp\":5,"
        "\"AuthenticityNecessaryLights\":24,\"FDSIDList\":{\"ICAOCode\":\"UTO\",\"Count\":2,\"List\":[11,12],"
        "\"dType\":1,\"dFormat\":2,\"dMRZ\":true,\"isDeprecated\":false,\"dDescription\":\"Passport\"}}";
    // The same candidate twice, so that the list form and the single form of type 9 below run over
    // identical fields and a difference between them shows up as a failure in one row only.
    cases.push_back({8,
                     "\"CandidatesList\":{\"RecResult\":1,\"Count\":2,\"Candidates\":[" + candidate + "," +
                         candidate + "]}",
                     0,
                     {"\"RecResult\":1", "Utopia passport", "\"ICAOCode\":\"UTO\""}});
    cases.push_back({9, "\"OneCandidate\":" + candidate, 0, {"\"ID\":-7", "\"P\":0.75", "\"List\":[11,12]"}});
    cases.push_back({10,
                     "\"ListDocsInfo\":{\"Count\":1,\"ArrayOfDocs\":[{\"DocName\":\"Utopia\",\"DocID\":5,"
                     "\"DocTxtID\":\"UTO-P\",\"DocFormat\":3}]}",
                     0,
                     {"\"DocTxtID\":\"UTO-P\""}});
    // The expected piece leaves the array open after 3, so the row also passes when the writer
    // puts more elements behind the three that were read.
    for (int type : {15, 22}) {
        cases.push_back(
            {type,
             "\"ListVerifiedFields\":{\"Count\":1,\"pFieldMaps\":[{\"FieldType\":5,\"wFieldType\":5,"
             "\"wLCID\":0,\"Matrix\":[1,2,3]}]}",
             0,
             {"\"Matrix\":[1,2,3"}});
    }
    const std::string authenticity =
        "{\"Count\":2,\"List\":[{\"Type\":1,\"Result\":1,\"Count\":1,\"List\":[{\"ElementResult\":1,"
        "\"ElementDiagnose\":2,\"ElementType\":3,\"Visibility\":1,\"CriticalFlag\":1}]},{\"Type\":8,"
        "\"Result\":2,"
        "\"Count\":0,\"List\":[]}]}";
    for (int type : {20, 34, 39}) {
        cases.push_back(
            {type, "\"AuthenticityCheckList\":" + authenticity, 0, {"\"ElementDiagnose\":2", "\"Type\":8"}});
    }
    cases.push_back({25, "\"MagneticStripeData\":" + bytes, 11, {"\"MagneticStripeData\":" + bytes}});
    const std::string database =
        "{\"recordsCount\":2,\"recordsJson\":\"[1,2]\",\"sqlRequest\":\"select\",\"recordsXml\":\"<r/>\"}";
    cases.push_back({28, "\"DatabaseCheck\":" + database, 0, {"\"DatabaseCheck\":{\"recordsCount\":2"}});
    cases.push_back(
        {40, "\"FaceDatabaseCheck\":" + database, 0, {"\"FaceDatabaseCheck\":{\"recordsCount\":2"}});
    cases.push_back({41,
                     "\"FingerprintDatabaseCheck\":" + database,
                     0,
                     {"\"FingerprintDatabaseCheck\":{\"recordsCount\":2"}});
    cases.push_back(
        {29, "\"FingerprintTemplateISOData\":" + bytes, 11, {"\"FingerprintTemplateISOData\":" + bytes}});
    // The list starts with null while Count says 2. The piece "List":[{ can only be found if the
    // written list opens with an object, so the null must not come back as null. This is also why
    // the test compares the first writing with the second and not with the input.
    cases.push_back(
        {30,
         "\"ImageQualityCheckList\":{\"Count\":2,\"result\":1,\"List\":[null,{\"type\":3,\"result\":1,"
         "\"featureType\":2,\"probability\":80,\"mean\":1.5,\"std_dev\":0.25}]}",
         0,
         {"\"List\":[{", "\"mean\":1.5"}});
    // The label number 12345678901234 is far above 4294967295, so it comes back unchanged only if
    // it is held in more than 32 bits all the way.
    cases.push_back(
        {31,
         "\"DeviceInfo\":{\"DeviceType\":3,\"Lights\":6,\"SerialNumber\":77,\"Name\":\"Reader\","
         "\"LabelSerialNumber\":12345678901234,\"CameraGuid\":\"00112233-4455-6677-8899-aabbccddeeff\"}",
         0,
         {"\"Name\":\"Reader\"", "\"CameraGuid\":\"00112233-4455-6677-8899-aabbccddeeff\"",
          "\"LabelSerialNumber\":12345678901234"}});
    cases.push_back({33,
                     "\"Status\":{\"overallStatus\":1,\"optical\":0,\"detailsOptical\":{\"overallStatus\":1,"
                     "\"mrz\":1},\"rfid\":2,\"portrait\":1,\"stopList\":0}",
                     0,
                     {"\"overallStatus\":1,\"optical\":0", "\"stopList\":0"}});
    cases.push_back(
        {36,
         "\"Text\":{\"status\":1,\"validityStatus\":1,\"comparisonStatus\":2,\"fieldList\":[{\"fieldType\":"
         "25,\"lcid\":0,\"status\":1,\"valueList\":[]}],\"availableSourceList\":[{\"containerType\":3,"
         "\"source\":\"MRZ\",\"validityStatus\":1}]}",
         0,
         {"\"comparisonStatus\":2", "\"fieldType\":25"}});
    cases.push_back(
        {37,
         "\"Images\":{\"fieldList\":[{\"fieldType\":201,\"valueList\":[]}],\"availableSourceList\":[{"
         "\"containerType\":6,\"source\":\"VISUAL\"}]}",
         0,
         {"\"fieldType\":201", "\"containerType\":6"}});
    // Byte rows whose member name differs per type. The outer list decides which names are tested
    // and the table below gives the type for each.
    for (const char* name :
         {"DocLivenessBinaryData", "PDFImagesTextJson", "ProcessParams", "FieldsSplitInfo", "SamplePath",
          "DistCalibrationInfo", "ColorCalibrationInfo", "CheckImagesResult", "ImageInputParam"}) {
        // Static, so it is built on the first call only. A name added to the outer list needs a
        // pair here as well: without one the inner loop finds no match and no case is added, and
        // the test does not complain.
        static const std::vector<std::pair<std::string, int>> types = {
            {"DocLivenessBinaryData", 42}, {"PDFImagesTextJson", 46},  {"ProcessParams", 47},
            {"FieldsSplitInfo", 52},       {"SamplePath", 71},         {"DistCalibrationInfo", 90},
            {"ColorCalibrationInfo", 91},  {"CheckImagesResult", 110}, {"ImageInputParam", 111}};
        for (const auto& [member, type] : types) {
            if (member == name) {
                cases.push_back({type, "\"" + member + "\":" + bytes, 11, {"\"" + member + "\":" + bytes}});
            }
        }
    }
    for (int type : {48, 64, 109}) {
        cases.push_back({type, "\"ByteArray\":" + bytes, 11, {"\"ByteArray\":" + bytes}});
    }
    const std::string bounds =
        "{\"docFormat\":3,\"Width\":800,\"Height\":600,\"Center\":{\"x\":400,\"y\":300},\"Angle\":1.5,"
        "\"LeftTop\":{\"x\":1,\"y\":2},\"LeftBottom\":{\"x\":3,\"y\":4},\"RightTop\":{\"x\":5,\"y\":6},"
        "\"RightBottom\":{\"x\":7,\"y\":8},\"Inverse\":1,\"PerspectiveTr\":255,\"ResultStatus\":2,"
        "\"ObjArea\":90,"
        "\"ObjIntAngleDev\":3,\"Dpi\":300}";
    // One bounds text under three types. Each type is read here from the name it is written with;
    // names taken from other types are tried in BoundsNames.
    cases.push_back(
        {61, "\"MrzPosition\":" + bounds, 0, {"\"MrzPosition\":{\"docFormat\":3", "\"PerspectiveTr\":255"}});
    cases.push_back({62, "\"BarcodePosition\":" + bounds, 0, {"\"BarcodePosition\":{\"docFormat\":3"}});
    cases.push_back(
        {85, "\"DocumentPosition\":" + bounds, 0, {"\"DocumentPosition\":{\"docFormat\":3", "\"Dpi\":300"}});
    // Here the member is a string and is taken as encoded bytes. The other accepted form, an
    // object, is covered in AsymmetricRows.
    cases.push_back({68, "\"DocumentJsonDesc\":" + bytes, 11, {"\"DocumentJsonDesc\":" + bytes}});
    cases.push_back(
        {70,
         "\"BindResult\":{\"nLayers\":1,\"pArrayResults\":[{\"shiftX\":3,\"shiftY\":-4,\"countPosition\":"
         "1,\"position\":[{\"probability\":90.0,\"rect\":{\"bottom\":4,\"left\":1,\"right\":3,\"top\":2}}]}]"
         "}",
         0,
         {"\"shiftY\":-4", "\"probability\":90.0"}});
    cases.push_back(
        {82,
         "\"DeviceType\":{\"devType\":4,\"cameraIndex\":1,\"flip\":1,\"devId\":9,\"uvBackgroundCompensated\":"
         "true,\"colorCalibrated\":true,\"calibrationVersion\":2}",
         0,
         {"\"uvBackgroundCompensated\":true", "\"colorCalibrated\":true", "\"devId\":9"}});
    // The value must not be 0: the number sits in the payload word itself, and the test asserts
    // that this word is not null after reading.
    cases.push_back({83, "\"PreOrientation\":4", 0, {"\"PreOrientation\":4"}});
    // Shares the member name "DocumentPosition" with type 85 but holds a different record, so the
    // reader has to choose by type and not by name.
    cases.push_back(
        {86,
         "\"DocumentPosition\":{\"area\":0.5,\"docType\":3,\"ugol\":1.25,\"rezerv2\":2.0,\"corners\":[{\"x\":"
         "1.0,\"y\":2.0},{\"x\":3.0,\"y\":4.0},{\"x\":5.0,\"y\":6.0},{\"x\":7.0,\"y\":8.5}]}",
         0,
         {"\"ugol\":1.25", "{\"x\":7.0,\"y\":8.5}"}});
    cases.push_back({87,
                     "\"ResultMRZDetector\":{\"MRZRowsNum\":1,\"MRZFormat\":3,\"MRZRows\":[{\"length\":2}]}",
                     0,
                     {"\"MRZRowsNum\":1"}});
    // The header passes length 0 and the writing must say 120: the reader sets the length from the
    // list, two records of 60 bytes each.
    cases.push_back({89,
                     "\"DocsList\":[" + candidate + "," + candidate + "]",
                     0,
                     {"\"buf_length\":120", "\"DocsList\":[{\"DocumentName\":\"Utopia passport\""}});
    cases.push_back(
        {97,
         "\"FaceDetection\":{\"Count\":1,\"CountFalseDetection\":2,\"Res\":[{\"LightType\":6,\"Probability\":"
         "97}],\"Reserved1\":3,\"Reserved2\":4}",
         0,
         {"\"Probability\":97", "\"Reserved2\":4"}});
    cases.push_back(
        {98,
         "\"MainDocumentInfo\":{\"ID\":12,\"ChildCount\":2,\"ChildDocumentsList\":[{\"ID\":1,\"Processed\":"
         "1},{\"ID\":2,\"Processed\":0}]}",
         0,
         {"\"ChildDocumentsList\":[{\"ID\":1,\"Processed\":1},{\"ID\":2,\"Processed\":0}]"}});
    // All twelve numbers of the array are distinct and the last is negative, so a lost element, a
    // changed order or a dropped sign each changes the text.
    cases.push_back(
        {99,
         "\"PhotoPosition\":{\"Error_status\":1,\"Reserved2\":2,\"Reserved3\":3,\"FieldRect\":{\"bottom\":4,"
         "\"left\":1,\"right\":3,\"top\":2},\"Side_status\":{\"bottom\":8,\"left\":5,\"right\":7,\"top\":6},"
         "\"Quad\":[1,2,3,4,5,6,7,8,9,10,11,-12]}",
         0,
         {"\"Quad\":[1,2,3,4,5,6,7,8,9,10,11,-12]", "\"Side_status\":{\"bottom\":8"}});
    return cases;
}

// Runs each row through read, write, read, write. The two writings must be equal, while the input
// is only checked through the expected pieces, because the writer may normalise what it was given.
TEST(ContainerJson, EveryPayloadRowSurvivesWriteReadWrite) {
    for (const RowCase& row : rowCases()) {
        // Adds the type to any failure message; without it a failure in the shared loop would not
        // tell which row it came from.
        SCOPED_TRACE(row.type);
        const std::string text = header(row.type, row.bufLength) + "," + row.payload + "}";
        ReadContainer first(text);
        // The assertions up to the first writing leave the test on failure, since a container
        // without type or payload makes the later comparisons meaningless. The containers read so
        // far are still released by their destructors.
        ASSERT_TRUE(first.result);
        ASSERT_EQ(first.container.result_type, row.type);
        ASSERT_NE(payloadOf(first.container), nullptr);
        const std::string written = ToJson(first.container);
        for (const std::string& piece : row.expected) {
            EXPECT_NE(written.find(piece), std::string::npos) << piece << " in " << written;
        }
        // Read from the text just written and not from the row, so that names and forms chosen by
        // the writer are shown to be ones the reader takes.
        ReadContainer second(written);
        ASSERT_TRUE(second.result);
        EXPECT_EQ(ToJson(second.container), written);
        // A deep copy through the container model writes the same text: the reader allocated the
        // way copy and release expect.
        TResultContainer copy{};
        // The copy gets its own blocks and the second container stays the owner of the originals,
        // so both are released, each once.
        common::container::Duplicate(&second.container, 0, copy);
        if (row.copyKeepsAll) {
            EXPECT_EQ(ToJson(copy), written);
        }
        // The copy is a bare container without an owner, so it is released by hand. The checks
        // between the copy and this line are EXPECT and not ASSERT, because leaving early would
        // skip the release and leak.
        common::container::Clear(&copy);
    }
}

// Header numbers are written as unsigned 32-bit values whatever their sign in the record: a list
// index of -1 becomes 4294967295 and turns into -1 again when read back. Type 21 is used because
// it brings no payload member into the text.
TEST(ContainerJson, HeaderNumbers) {
    TResultContainer container{};
    container.result_type = 21;
    container.light = 0x80000000u;
    container.list_idx = -1;
    container.page_idx = 255;
    EXPECT_EQ(ToJson(container),
              "{\"result_type\":21,\"light\":2147483648,\"buf_length\":0,\"list_idx\":4294967295,\"page_"
              "idx\":255}");
    ReadContainer back(ToJson(container));
    EXPECT_TRUE(back.result);
    EXPECT_EQ(back.container.list_idx, -1);
    EXPECT_EQ(back.container.light, 0x80000000u);
    EXPECT_EQ(back.container.page_idx, 255);

    // What the reader makes of missing, null and wrongly typed numbers. Only whole numbers from 0
    // to 4294967295 count: -1, 4294967296, 2.0 and "6" all read as 0, while 4294967295 lands in
    // the signed page index as -1. A missing light depends on the type: it is 6 for types 2 and
    // 16, but 0 for type 21.
    struct Case {
        const char* text;
        bool result;
        int32_t type;
        uint32_t light;
        int32_t listIndex;
        int32_t pageIndex;
    };
    // A missing or null "result_type" reads as 1 with light 6, and a raw-image type whose object
    // holds no image then becomes an empty container (type 0) and the reading reports false.
    const Case cases[] = {
        {"{}", false, 0, 0, 0, 0},
        {"[]", false, 0, 0, 0, 0},
        {"{\"light\":3}", false, 0, 3, 0, 0},
        {"{\"result_type\":null}", false, 0, 6, 0, 0},
        {"{\"result_type\":2}", true, 2, 6, 0, 0},
        {"{\"result_type\":16}", false, 0, 6, 0, 0},
        {"{\"result_type\":23,\"light\":null}", false, 0, 6, 0, 0},
        {"{\"result_type\":21}", true, 21, 0, 0, 0},
        {"{\"result_type\":\"5\"}", true, 0, 0, 0, 0},
        {"{\"result_type\":21,\"list_idx\":-1}", true, 21, 0, 0, 0},
        {"{\"result_type\":21,\"list_idx\":4294967296}", true, 21, 0, 0, 0},
        {"{\"result_type\":21,\"list_idx\":2.0,\"page_idx\":4294967295}", true, 21, 0, 0, -1},
        {"{\"result_type\":21,\"light\":\"6\"}", true, 21, 0, 0, 0},
    };
    // The return value does not tell whether the numbers were good: type "5" given as a string
    // reads as type 0 and still reports true. It is the raw-image types without an image that
    // report false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReadContainer read(c.text);
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.container.result_type, c.type);
        EXPECT_EQ(read.container.light, c.light);
        EXPECT_EQ(read.container.list_idx, c.listIndex);
        EXPECT_EQ(read.container.page_idx, c.pageIndex);
        // No case carries a payload, and the rows that fail must not leave a half-built one behind
        // either.
        EXPECT_EQ(payloadOf(read.container), nullptr);
    }
}

// The length bounds the text on writing: the first 10 characters of the block are "<r>abc</r>", so
// "tail" must not appear. The length itself is not written, and the reader sets it again from the
// text it finds.
TEST(ContainerJson, XmlText) {
    char xml[] = "<r>abc</r>tail";
    TResultContainer container{};
    container.result_type = 21;
    container.XML_buffer = xml;
    container.XML_length = 10;
    const std::string text = ToJson(container);
    EXPECT_NE(text.find("\"XML_buffer\":\"<r>abc</r>\""), std::string::npos) << text;
    EXPECT_EQ(text.find("XML_length"), std::string::npos);
    // Nothing in the text gives the length, so the 10 checked below is counted by the reader.
    ReadContainer back(text);
    ASSERT_NE(back.container.XML_buffer, nullptr);
    EXPECT_STREQ(back.container.XML_buffer, "<r>abc</r>");
    EXPECT_EQ(back.container.XML_length, 10u);

    // An empty text keeps "XML_length"; a text with a NUL is cut there.
    ReadContainer empty("{\"result_type\":21,\"XML_length\":7,\"XML_buffer\":\"\"}");
    // An empty text allocates nothing, and the 7 from the document stays as it is. With a text
    // present the given length is replaced: 70 becomes 2 in the next case, the characters before
    // the NUL.
    EXPECT_EQ(empty.container.XML_buffer, nullptr);
    EXPECT_EQ(empty.container.XML_length, 7u);
    ReadContainer cut("{\"result_type\":21,\"XML_length\":70,\"XML_buffer\":\"ab\\u0000cd\"}");
    ASSERT_NE(cut.container.XML_buffer, nullptr);
    EXPECT_STREQ(cut.container.XML_buffer, "ab");
    EXPECT_EQ(cut.container.XML_length, 2u);
}

// An image record keeps its exposure in XML_length, which may exceed its text: the writer stops at
// the text's end and never reads the block behind it.
TEST(ContainerJson, XmlTextEndsAtItsZeroWhateverXmlLengthSays) {
    // The text written is the shorter of the length and the distance to the zero: "<r/>" with 5000
    // gives four characters, "<r>abc</r>" with 3 gives "<r>". Whether the member appears at all
    // depends on the length alone: an empty text with 40 is written as "", a full text with 0 is
    // left out.
    struct Case {
        const char* name;
        const char* text;
        uint32_t length;
        const char* written;  // null: no member
    } const cases[] = {
        {"exposure far beyond the text", "<r/>", 5000, "\"XML_buffer\":\"<r/>\""},
        {"exposure one past the zero", "<r/>", 6, "\"XML_buffer\":\"<r/>\""},
        {"length inside the text", "<r>abc</r>", 3, "\"XML_buffer\":\"<r>\""},
        {"empty text with an exposure", "", 40, "\"XML_buffer\":\"\""},
        {"no length", "<r/>", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A block exactly as long as the text and its zero, as the deep copy makes them.
        const size_t size = std::strlen(c.text) + 1;
        // A heap block of exactly this size, 5 bytes for "<r/>", puts the first byte after the
        // zero outside the allocation, where a memory checker can notice a read. A string literal
        // would not give that boundary as dependably.
        std::unique_ptr<char[]> xml(new char[size]);
        std::memcpy(xml.get(), c.text, size);
        TResultContainer container{};
        container.result_type = 1;
        // The container only borrows the block. It must not go through Clear here, because the
        // unique_ptr frees it at the end of each pass.
        container.XML_buffer = xml.get();
        container.XML_length = c.length;
        const std::string text = ToJson(container);
        if (c.written == nullptr) {
            EXPECT_EQ(text.find("XML_buffer"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(c.written), std::string::npos) << text;
        }
    }
}

// A null container gives an empty string, which is not a JSON text, so a caller that joins such
// results has to expect it. A container whose record is null gives a complete object with just the
// header numbers.
TEST(ContainerJson, NullPointerAndNullBuffer) {
    EXPECT_EQ(ToJson(static_cast<const TResultContainer*>(nullptr)), "");
    TResultContainer container{};
    container.result_type = 33;  // a record row with no record
    EXPECT_EQ(ToJson(&container),
              "{\"result_type\":33,\"light\":0,\"buf_length\":0,\"list_idx\":0,\"page_idx\":0}");
}

// Rows that are written in one form and read in another.
TEST(ContainerJson, AsymmetricRows) {
    // 81: written as "TDocInfo", read from "DocInfo": the second reading gets a zeroed record.
    ReadContainer docInfo(header(81) +
                          ",\"DocInfo\":{\"m_pDocName\":\"Utopia\",\"m_DocID\":4,\"m_DocType\":9,"
                          "\"m_nFields\":0,\"m_pFields\":[]}}");
    ASSERT_NE(payloadOf(docInfo.container), nullptr);
    // Points into the container read above and is valid as long as that container lives; further
    // down the same variable is aimed at the second reading.
    const auto* info = static_cast<const TDocInfo*>(payloadOf(docInfo.container));
    EXPECT_STREQ(info->m_pDocName, "Utopia");
    EXPECT_EQ(info->m_DocType, 9);
    const std::string written = ToJson(docInfo.container);
    EXPECT_NE(written.find("\"TDocInfo\":{\"m_pDocName\":\"Utopia\",\"m_DocID\":4"), std::string::npos)
        << written;
    // The type number is read but not written, so it is lost on a round trip even apart from the
    // differing member names.
    EXPECT_EQ(written.find("m_DocType"), std::string::npos);
    ReadContainer again(written);
    // The reader allocates the record although it found no "DocInfo" member, so code that gets
    // this type sees a zeroed record and not a null payload.
    ASSERT_NE(payloadOf(again.container), nullptr);
    info = static_cast<const TDocInfo*>(payloadOf(again.container));
    // The name is an empty string and not null: EXPECT_STREQ would fail for a null pointer against
    // "".
    EXPECT_STREQ(info->m_pDocName, "");
    EXPECT_EQ(info->m_DocID, 0);

    // 76: written as a number, read as bytes: reads back without payload.
    TResultContainer depth{};
    depth.result_type = 76;
    // The number 3 is stored in the pointer word itself and is not an address, so this payload
    // must never be dereferenced or freed. The same holds for any container of this type.
    depth.buffer = reinterpret_cast<void*>(uintptr_t{3});
    const std::string depthText = ToJson(depth);
    EXPECT_NE(depthText.find("\"LexAnalysisDepth\":3"), std::string::npos) << depthText;
    ReadContainer depthBack(depthText);
    EXPECT_EQ(payloadOf(depthBack.container), nullptr);
    EXPECT_EQ(depthBack.container.buf_length, 0u);
    // Bytes are not kept either: the container model holds this type as a bare word and would
    // never free a byte block.
    ReadContainer depthBytes(header(76, 1) + ",\"LexAnalysisDepth\":\"Mw==\"}");
    // Dropping the bytes is not an error: the reading reports true, and the length given as 1 is
    // set back to 0 so that it agrees with the missing payload.
    EXPECT_TRUE(depthBytes.result);
    EXPECT_EQ(payloadOf(depthBytes.container), nullptr);
    EXPECT_EQ(depthBytes.container.buf_length, 0u);

    // 68: an object is kept as its compact text.
    ReadContainer description(header(68, 0) + ",\"DocumentJsonDesc\":{\"a\": [1, 2]}}");
    ASSERT_NE(payloadOf(description.container), nullptr);
    // The header gave 0, so the length comes from the compact text: the input has 13 characters,
    // two of them spaces, which leaves 11.
    EXPECT_EQ(description.container.buf_length, 11u);
    // Building the string from a bare pointer relies on a zero after the 11 counted characters, so
    // the reader must store one that the length does not include.
    EXPECT_EQ(std::string(static_cast<const char*>(payloadOf(description.container))), "{\"a\":[1,2]}");
    const std::string descriptionText = ToJson(description.container);
    // The object form exists in reading only. The writer puts the kept text out as encoded bytes,
    // and a later reading takes the byte form from then on.
    EXPECT_NE(descriptionText.find("\"DocumentJsonDesc\":\"eyJhIjpbMSwyXX0=\""), std::string::npos);
    ReadContainer keptLength(header(68, 40) + ",\"DocumentJsonDesc\":{}}");
    // A length other than 0 in the header is kept as given, here 40 for a text of two characters;
    // it is filled in from the text only when the header says 0.
    EXPECT_EQ(keptLength.container.buf_length, 40u);

    // 105: written by the chip serialiser only, read from "OriginalRFIDGraphicsInfo".
    ReadContainer chipImages(header(105) +
                             ",\"OriginalRFIDGraphicsInfo\":{\"nFields\":1,\"pArrayFields\":[{"
                             "\"FieldType\":201,\"GraphicsType\":1,\"Buffer\":\"AAEC\"}]}}");
    ASSERT_NE(payloadOf(chipImages.container), nullptr);
    const auto* graphics = static_cast<const TOriginalRFIDGraphicsInfo*>(payloadOf(chipImages.container));
    EXPECT_EQ(graphics->nFields, 1u);
    const std::string chipText = ToJson(chipImages.container);
    // No serialiser is registered in this test, so the record is left out of the text even though
    // it is present in the container.
    EXPECT_EQ(chipText.find("RFIDGraphicsInfo"), std::string::npos) << chipText;
    // The name that the chip serialiser's output goes under is not one the reader looks for: the
    // record is allocated, but it keeps zero fields although the text says 1.
    ReadContainer writtenName(header(105) + ",\"TOriginalRFIDGraphicsInfo\":{\"nFields\":1}}");
    ASSERT_NE(payloadOf(writtenName.container), nullptr);
    EXPECT_EQ(static_cast<const TOriginalRFIDGraphicsInfo*>(payloadOf(writtenName.container))->nFields, 0u);
}

// Payloads that cannot be told from "nothing". For type 83 the number is the payload word, so 0
// equals a null pointer and is not written; a byte payload of length 0 is written as null and
// reads back without a block.
TEST(ContainerJson, WordRowsAndEmptyBytes) {
    TResultContainer orientation{};
    orientation.result_type = 83;
    EXPECT_EQ(ToJson(orientation).find("PreOrientation"), std::string::npos);
    ReadContainer zero(ToJson(orientation));
    EXPECT_EQ(payloadOf(zero.container), nullptr);
    // The header is fine and just the number is negative. It is rejected as a whole and not
    // wrapped into a large unsigned value.
    ReadContainer notNumber(header(83) + ",\"PreOrientation\":-4}");
    EXPECT_EQ(payloadOf(notNumber.container), nullptr);

    unsigned char byte = 7;
    TResultContainer empty{};
    empty.result_type = 47;
    // Not null on purpose: with a null pointer this would be a missing payload, while the case
    // meant here is a block whose length is 0.
    empty.buffer = &byte;
    const std::string text = ToJson(empty);
    EXPECT_NE(text.find("\"ProcessParams\":null"), std::string::npos) << text;
    ReadContainer back(text);
    EXPECT_EQ(payloadOf(back.container), nullptr);
    EXPECT_EQ(back.container.buf_length, 0u);
    // The header claims 9 bytes but the member is a number. The length must go back to 0, or a
    // later writing would read 9 bytes from a null pointer.
    ReadContainer notText(header(47, 9) + ",\"ProcessParams\":5}");
    EXPECT_EQ(payloadOf(notText.container), nullptr);
    EXPECT_EQ(notText.container.buf_length, 0u);
}

TEST(ContainerJson, DocsList) {
    // Both records and the name live on the stack and the container merely points at them, so it
    // is written but never released through the container model.
    TOneCandidate candidates[2]{};
    char name[] = "first";
    candidates[0].DocumentName = name;
    candidates[0].ID = 1;
    candidates[1].ID = 2;
    TResultContainer container{};
    container.result_type = 89;
    container.buffer = candidates;
    // One byte short of a record. The number of items is the length divided by 60 and rounded
    // down, so 59 gives none and the member is left out, while 120 below gives two.
    container.buf_length = 59;
    EXPECT_EQ(ToJson(container).find("DocsList"), std::string::npos);
    container.buf_length = 120;
    const std::string text = ToJson(container);
    EXPECT_NE(text.find("\"DocsList\":[{\"DocumentName\":\"first\",\"ID\":1"), std::string::npos) << text;
    EXPECT_NE(text.find("},{\"ID\":2"), std::string::npos) << text;

    ReadContainer three(header(89) + ",\"DocsList\":[{\"ID\":1},{\"ID\":2},{\"ID\":3}]}");
    // Three records of 60 bytes, counted from the array; the header said 0.
    EXPECT_EQ(three.container.buf_length, 180u);
    ASSERT_NE(payloadOf(three.container), nullptr);
    // Reads the last of the three, which shows that the records lie one after another in a single
    // block.
    EXPECT_EQ(static_cast<const TOneCandidate*>(payloadOf(three.container))[2].ID, 3);
    // An empty list and a missing one both end without a block, although the header promised 120
    // bytes in each case.
    ReadContainer none(header(89, 120) + ",\"DocsList\":[]}");
    EXPECT_EQ(payloadOf(none.container), nullptr);
    ReadContainer missing(header(89, 120) + "}");
    EXPECT_EQ(payloadOf(missing.container), nullptr);
    EXPECT_EQ(missing.container.buf_length, 0u);
}

TEST(ContainerJson, BoundsNames) {
    // Bounds are accepted under names that belong to other types, for example "BarcodePosition"
    // under type 85, which is why the member is not tied to the type in this table.
    struct Case {
        int type;
        const char* member;
        bool result;
        int32_t width;
    };
    const Case cases[] = {
        {61, "BoundsResult", true, 10}, {61, "DocumentPosition", true, 10},
        {62, "MrzPosition", true, 10},  {85, "BarcodePosition", true, 10},
        {85, "Other", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        ReadContainer read(header(c.type) + ",\"" + c.member + "\":{\"Width\":10}}");
        EXPECT_EQ(read.result, c.result);
        // The record exists even in the failing case, where no known name was found; the return
        // value is the only sign that its zeros were not read from the text.
        ASSERT_NE(payloadOf(read.container), nullptr);
        EXPECT_EQ(static_cast<const TBoundsResult*>(payloadOf(read.container))->Width, c.width);
    }
    // The first present name wins; a null member is passed over.
    ReadContainer order(header(61) +
                        ",\"BoundsResult\":{\"Width\":4},\"MrzPosition\":null,"
                        "\"BarcodePosition\":{\"Width\":3}}");
    // The order that counts is the reader's list of names and not the text: "BoundsResult" comes
    // first in the text with 4, yet the 3 of "BarcodePosition" is taken.
    EXPECT_EQ(static_cast<const TBoundsResult*>(payloadOf(order.container))->Width, 3);
}

TEST(ContainerJson, ChipBlocksWithoutSerializer) {
    // The registration is shared by the whole program. A test that registered a serialiser and did
    // not take it back would make the checks below fail, so that is caught here first.
    ASSERT_EQ(rfidserialize::getSerializer(), nullptr);
    TBinaryData block{};
    TDocBinaryInfo blocks{};
    blocks.nFields = 1;
    blocks.pArrayFields = &block;
    TResultContainer container{};
    container.result_type = 101;
    container.buffer = &blocks;
    // The record is there and holds one field, but without a serialiser the writer leaves the
    // member out entirely and does not put a null in its place.
    EXPECT_EQ(ToJson(container),
              "{\"result_type\":101,\"light\":0,\"buf_length\":0,\"list_idx\":0,\"page_idx\":0}");
    container.result_type = 104;
    EXPECT_EQ(ToJson(container).find("TDocBinaryInfo"), std::string::npos);

    // The reader needs no serialiser. A record is expected in every case that reports true, and
    // the number of fields comes from the array: "nFields":9 next to an array of one item gives 1.
    struct Case {
        const char* payload;
        bool result;
        bool record;
        int32_t fields;
    };
    // The list may stand directly under the member or inside it under either inner name. A
    // "TDocBinaryInfo" that is present but null ends the search, so the "RFID_RAW_DATA" beside it
    // is not tried; the bounds names behave differently and pass over a null.
    const Case cases[] = {
        {"", true, true, 0},
        {",\"TDocBinaryInfo\":[{\"FieldType\":3,\"Buffer\":\"AAE=\"},{\"FieldType\":4}]", true, true, 2},
        {",\"RFID_RAW_DATA\":{\"pArrayFields\":[{\"FieldType\":3}]}", true, true, 1},
        {",\"TDocBinaryInfo\":{\"nFields\":9,\"RFID_RAW_DATA\":[{}]}", true, true, 1},
        {",\"TDocBinaryInfo\":[]", true, true, 0},
        {",\"TDocBinaryInfo\":null,\"RFID_RAW_DATA\":[{}]", false, false, 0},
        {",\"TDocBinaryInfo\":{\"nFields\":2}", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        ReadContainer read(header(101) + c.payload + "}");
        EXPECT_EQ(read.result, c.result);
        // Asserted because the record is dereferenced below; the comparison also covers the cases
        // in which none may be built.
        ASSERT_EQ(payloadOf(read.container) != nullptr, c.record);
        if (c.record) {
            const auto* info = static_cast<const TDocBinaryInfo*>(payloadOf(read.container));
            EXPECT_EQ(info->nFields, c.fields);
            // Among the cases with a record, only the one with no member at all has a null array.
            // An empty array in the text gives 0 fields but a pointer that is not null, so the
            // count and not the pointer tells whether there are fields.
            EXPECT_NE(info->pArrayFields == nullptr, c.payload[0] != '\0');
        }
    }
    // Type 104 differs from 101: the same member is ignored without an error, and no record is
    // made.
    ReadContainer chipOnly(header(104) + ",\"TDocBinaryInfo\":[{}]}");
    EXPECT_TRUE(chipOnly.result);
    EXPECT_EQ(payloadOf(chipOnly.container), nullptr);
}

// Stands in for the chip serialiser and notes the type of each container it is given. It answers
// with the type times ten, so 101 gives 1010 and each written text shows which call produced it.
class RecordingSerializer : public IRFIDJson {
public:
    rapidjson::Value ToJson(TResultContainer const& container, Allocator&) override {
        seen.push_back(container.result_type);
        return rapidjson::Value(static_cast<int>(container.result_type) * 10);
    }
    std::string ToJsonText(TResultContainer const*) override { return {}; }
    std::vector<int> seen;
};

TEST(ContainerJson, RegisteredSerializerWritesChipPayloads) {
    RecordingSerializer serializer;
    // Registers the address of a local object, so the registration has to be taken back before
    // this function ends.
    rfidserialize::setSerialzer(&serializer);
    // Gives the containers a payload pointer that is not null. The recording serialiser looks only
    // at the type, so the word is never read as a chip record.
    int word = 0;
    std::string texts[3];
    const int types[3] = {101, 104, 105};
    for (int i = 0; i < 3; ++i) {
        TResultContainer container{};
        container.result_type = types[i];
        container.buffer = &word;
        texts[i] = ToJson(container);
    }
    // Taken back before any check runs, so no failure below can leave the pointer to the local
    // object registered for later tests.
    rfidserialize::setSerialzer(nullptr);
    EXPECT_EQ(serializer.seen, (std::vector<int>{101, 104, 105}));
    // Types 101 and 104 are written under the same member name, so a reader can tell them apart
    // only by the "result_type" in the header.
    EXPECT_NE(texts[0].find("\"TDocBinaryInfo\":1010"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("\"TDocBinaryInfo\":1040"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("\"TOriginalRFIDGraphicsInfo\":1050"), std::string::npos) << texts[2];
}

// The three database checks share one record but not one name. Type 29 does have a payload member,
// yet gives an empty name here, so an empty result does not mean that a type has no payload.
TEST(ContainerJson, MemberNamesOfDatabaseChecks) {
    EXPECT_EQ(GetJsonMemberName(28), "DatabaseCheck");
    EXPECT_EQ(GetJsonMemberName(40), "FaceDatabaseCheck");
    EXPECT_EQ(GetJsonMemberName(41), "FingerprintDatabaseCheck");
    EXPECT_EQ(GetJsonMemberName(29), "");
    // The name has to fit the type: type 40 does not take the member of type 28. The record is
    // still allocated, with a count of 0 in place of the 2 in the text.
    ReadContainer wrongName(header(40) + ",\"DatabaseCheck\":{\"recordsCount\":2}}");
    ASSERT_NE(payloadOf(wrongName.container), nullptr);
    EXPECT_EQ(static_cast<const TDatabaseCheck*>(payloadOf(wrongName.container))->recordsCount, 0u);
}

// A 24-bit image with a pattern, in a container of 16 bytes.
common::container::RawImagePtr patternImage(int width, int height) {
    common::container::RawImagePtr image = common::container::createRic(width, height, 3);
    // Rows start a stride apart, and a stride can be longer than width * 3. The pattern is
    // therefore placed by stride and the row's own bytes are the only ones filled.
    const int stride = common::container::getImageStride(width, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 3; ++x) {
            // The mask brings the sum into one byte: x = 95 and y = 15 give 665 + 195 = 860,
            // stored as 92. The differing factors make neighbouring bytes and rows differ.
            image->bits[y * stride + x] = static_cast<unsigned char>((x * 7 + y * 13) & 0xff);
        }
    }
    return image;
}

TEST(ContainerJson, RawImageSplitAtSixteenBytes) {
    common::container::RawImagePtr image = patternImage(32, 16);
    TResultContainer container{};
    container.result_type = 1;
    container.light = 128;
    container.page_idx = 1;
    // Borrowed from the smart pointer, which stays the owner; this container is reused for every
    // type below and is never released through the container model.
    container.buffer = image.get();
    // For raw-image types the length decides what the payload word points at: 16 means an image
    // record, more means the bytes of an image file. A wrong length here would make the writer
    // treat the record as file bytes.
    container.buf_length = 16;
    const std::string text = ToJson(container);
    EXPECT_NE(text.find("\"RawImageContainer\":{\"image\":"), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.find("FileImageData"), std::string::npos);
    // The raw-image types, all written from the same container with just the type changed, so any
    // difference in the result comes from how the type is handled.
    for (int type : {1, 16, 23, 24, 66}) {
        SCOPED_TRACE(type);
        container.result_type = type;
        ReadContainer back(ToJson(container));
        EXPECT_TRUE(back.result);
        EXPECT_EQ(back.container.result_type, type);
        EXPECT_EQ(back.container.light, 128u);
        EXPECT_EQ(back.container.buf_length, 16u);
        ASSERT_NE(payloadOf(back.container), nullptr);
        const auto* read = static_cast<const TRawImageContainer*>(payloadOf(back.container));
        ASSERT_NE(read->bmi, nullptr);
        ASSERT_NE(read->bits, nullptr);
        EXPECT_EQ(read->bmi->bmiHeader.biWidth, 32);
        EXPECT_EQ(read->bmi->bmiHeader.biHeight, 16);
        // The image is re-encoded on every writing (lossy), all else is written the same.
        const std::string again = ToJson(back.container);
        // Cuts the text before the encoded image, which leaves the header and the opening of the
        // image object for an exact comparison.
        const auto prefix = [](const std::string& s) { return s.substr(0, s.find("\"image\":")); };
        EXPECT_EQ(prefix(again), prefix(ToJson(container)));
    }

    // 17 bytes and more: file bytes, which the raw-image reader does not take: an empty container.
    unsigned char file[20] = {0xff, 0xd8, 0xff};
    TResultContainer bytes{};
    bytes.result_type = 1;
    bytes.buffer = file;
    // 20 bytes, above the split at 16, so the same type as before is now written under the file
    // member.
    bytes.buf_length = sizeof(file);
    const std::string fileText = ToJson(bytes);
    EXPECT_NE(fileText.find("\"FileImageData\":\""), std::string::npos) << fileText;
    EXPECT_EQ(fileText.find("RawImageContainer"), std::string::npos);
    ReadContainer fileBack(fileText);
    EXPECT_FALSE(fileBack.result);
    EXPECT_EQ(fileBack.container.result_type, 0);
    EXPECT_EQ(payloadOf(fileBack.container), nullptr);
}

TEST(ContainerJson, RawImageFlatFormAndMissingImage) {
    common::container::RawImagePtr image = patternImage(8, 8);
    Allocator allocator;
    // The image object without its container. Its members are then put next to "result_type" in
    // one flat object, a form the container writer does not produce but the reader accepts.
    rapidjson::Value imageObject = ToJson(*image, allocator);
    rapidjson::Value flat(rapidjson::kObjectType);
    flat.AddMember("result_type", 16, allocator);
    for (auto& member : imageObject.GetObject()) {
        // Name and value are copied because AddMember moves what it is given, which would empty
        // the object while the loop is still walking it. The copies live in the allocator, so it
        // has to outlive the flat object.
        flat.AddMember(rapidjson::Value(member.name, allocator), rapidjson::Value(member.value, allocator),
                       allocator);
    }
    ReadContainer read(compact(flat));
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.container.result_type, 16);
    // The flat object has no "light" member, so this is the reader's default for raw-image types.
    EXPECT_EQ(read.container.light, 6u);
    ASSERT_NE(payloadOf(read.container), nullptr);
    EXPECT_EQ(static_cast<const TRawImageContainer*>(payloadOf(read.container))->bmi->bmiHeader.biWidth, 8);

    ReadContainer missing("{\"result_type\":1,\"light\":6}");
    EXPECT_FALSE(missing.result);
    EXPECT_EQ(missing.container.result_type, 0);
    // The image member is present but its content cannot be decoded. The outcome is the same as
    // for a missing image: type 0 and no payload, not a record with null parts.
    ReadContainer undecodable("{\"result_type\":1,\"ImageData\":{\"image\":\"AAAA\"}}");
    EXPECT_EQ(undecodable.container.result_type, 0);
    EXPECT_EQ(payloadOf(undecodable.container), nullptr);
}

TEST(ContainerJson, RawImageWithHolderKeepsParametersAndPage) {
    common::container::RawImagePtr image = patternImage(16, 8);
    TResultContainer container{};
    container.result_type = 1;
    container.light = 24;
    container.page_idx = 2;
    container.buffer = image.get();
    container.buf_length = 16;
    const std::string text = ToJson(container);

    // Declared before the container that is read with it, so it is destroyed after that container.
    common::container::RclHolder holder;
    ReadContainer read(text, &holder);
    EXPECT_TRUE(read.result);
    // Uses page 2, unlike the 0 of a fresh container, so the check fails if reading with a holder
    // drops the page number from the header.
    EXPECT_EQ(read.container.page_idx, 2);
    ASSERT_NE(payloadOf(read.container), nullptr);
    // A plain image file brings nothing else into the holder.
    EXPECT_TRUE(holder.getRcList().empty());
}

}  // namespace
