// The XML result writer's core: the declaration-and-comment document, empty payloads, attaching
// texts to containers (and never over an image's exposure), the page index and information block
// with its environment switch, and the locale-independent text of numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "common/container/vendor_enums.h"
#include "common/processing/xml/xml_elements.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/container/raw_image.h"
#include "common/container/records_barcode.h"
#include "common/container/records_graphics.h"
#include "common/processing/xml/xml_test_support.h"
#include "imaging/failing_array_new.h"
#include "imaging/loading_test_support.h"
#include "support/tools.h"

namespace {

using xml_test::childNames;
using xml_test::Parsed;
using xml_test::textOf;
using xml_test::writeXml;

// The whole output for a type without a layout. The page index test also uses it as the required
// start of every document, so it must match the declaration and comment byte for byte, with no
// line break between them.
constexpr char kBare[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--Quorvex Reader result file-->";
// Environment variable that decides how much of the Info block is written. Tests that depend on it
// set or clear it through ScopedEnv, so a value in the developer's own shell cannot change their
// result.
constexpr char kFlag[] = "QUORVEX_RETURN_SYSTEMINFO";

TEST(XmlSerializer, TypesWithoutLayoutGiveDeclarationAndCommentOnly) {
    XmlSerializerInternal serializer;
    unsigned char const bytes[] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        int type;
        const void* payload;
        uint32_t length;
    };
    // The last four rows carry real bytes, so their bare result comes from the type alone and not
    // from missing data. The first three show that an empty buffer is no failure for a type that
    // has nothing to lay out.
    Case const cases[] = {
        {"doc format, empty buffer", ZAVO_ResultType_Internal_DocFormat, nullptr, 0},
        {"rotated doc format, empty buffer", ZAVO_ResultType_Internal_DocFormatRotated, nullptr, 0},
        {"original resolution, empty buffer", ZAVO_ResultType_Internal_OriginalResolutionPPM, nullptr, 0},
        {"type 4 with bytes", 4, bytes, sizeof bytes},
        {"type 0 with bytes", 0, bytes, sizeof bytes},
        {"type 99 with bytes", 99, bytes, sizeof bytes},
        {"negative type", -1, bytes, sizeof bytes},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeXml(serializer, c.type, c.payload, c.length), kBare);
    }
}

TEST(XmlSerializer, EmptyPayloadOfATypeThatNeedsOneWritesNothing) {
    XmlSerializerInternal serializer;
    // The vector starts with content so that a failed call which clears it or appends to it would
    // show up.
    std::vector<char> out = {'k', 'e', 'p', 't'};
    EXPECT_FALSE(
        serializer.makeXML(common::type::span<unsigned char const>(), ZAVO_ResultType_RawImage, 0, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "kept");

    // Since the call is expected to fail, this buffer stays the test's to free. The successful
    // case in the next test is the reverse: there the writer frees the former text.
    char* former = new char[3]{'a', 'b', '\0'};
    TResultContainer container = xml_test::containerOf(ZAVO_ResultType_MagneticStripe, nullptr, 0);
    container.XML_buffer = former;
    container.XML_length = 2;
    EXPECT_FALSE(serializer.makeXML(container));
    EXPECT_EQ(container.XML_buffer, former);
    EXPECT_EQ(container.XML_length, 2u);
    delete[] former;
}

TEST(XmlSerializer, AttachingReplacesTheTextAndFreesTheFormerOne) {
    XmlSerializerInternal serializer;
    unsigned char const bytes[] = {'f', 'o', 'o'};
    TResultContainer container = xml_test::containerOf(ZAVO_ResultType_MagneticStripe, bytes, sizeof bytes);
    // Freed by the writer; AddressSanitizer reports a leak or a mismatched free otherwise.
    container.XML_buffer = new char[5]{'o', 'l', 'd', '!', '\0'};
    // The length counts the four characters of "old!" and not the terminator, the same convention
    // that is checked on the new text below.
    container.XML_length = 4;

    EXPECT_EQ(serializer.serialize(container), 0);
    ASSERT_NE(container.XML_buffer, nullptr);
    // Building the string from the bare pointer stops at the first zero byte. Equal sizes
    // therefore show both that the text holds no embedded zero and that XML_length leaves the
    // terminator out.
    std::string const text(container.XML_buffer);
    EXPECT_EQ(container.XML_length, text.size());
    EXPECT_EQ(container.XML_buffer[container.XML_length], '\0');
    EXPECT_EQ(text, writeXml(serializer, ZAVO_ResultType_MagneticStripe, bytes, sizeof bytes));
    // Base64 of the three bytes of "foo": 0x66 0x6F 0x6F fill exactly four characters, so there is
    // no padding.
    EXPECT_NE(text.find("<Data>Zm9v</Data>"), std::string::npos) << text;
    delete[] container.XML_buffer;
}

TEST(XmlSerializer, CallerSlotsReceiveTheTextForTheGivenPage) {
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    unsigned char const bytes[] = {'f'};
    // The container is built with 3 while the call below passes 7, so finding 7 in PageIndex shows
    // that the argument is what gets written.
    TResultContainer const container = xml_test::containerOf(ZAVO_ResultType_MagneticStripe, bytes, 1, 3);
    unsigned char* text = nullptr;
    unsigned int length = 0;
    ASSERT_TRUE(serializer.makeXML(container, &text, &length, 7));
    ASSERT_NE(text, nullptr);
    std::string const written(reinterpret_cast<char*>(text));
    EXPECT_EQ(length, written.size());
    EXPECT_NE(written.find("<PageIndex>7</PageIndex>"), std::string::npos) << written;
    // The text handed out through the slot belongs to the caller and is an array, so it needs
    // delete[].
    delete[] text;

    // Both slots are required: with either one null the call reports failure, even though the
    // container itself was accepted above.
    EXPECT_FALSE(serializer.makeXML(container, nullptr, &length, 0));
    EXPECT_FALSE(serializer.makeXML(container, &text, nullptr, 0));
}

// Page images keep their exposure in the length word: attaching a text there would replace it.
TEST(XmlSerializer, ImageRecordsKeepTheirExposure) {
    XmlSerializerInternal serializer;
    auto image = common::container::createRic(2, 2, 1);
    for (int type :
         {static_cast<int>(ZAVO_ResultType_RawImage), static_cast<int>(ZAVO_ResultType_RawUncroppedImage)}) {
        SCOPED_TRACE(type);
        TResultContainer container = xml_test::containerOf(type, image.get(), sizeof(TRawImageContainer));
        // For these types this is the exposure and not a text length, which is why it is non-zero
        // while XML_buffer is null.
        container.XML_length = 3;
        // The two entry points report the refusal differently: serialize returns 0, its success
        // value, while makeXML returns false. Either way the container must come out unchanged.
        EXPECT_EQ(serializer.serialize(container), 0);
        EXPECT_FALSE(serializer.makeXML(container));
        EXPECT_EQ(container.XML_length, 3u);
        EXPECT_EQ(container.XML_buffer, nullptr);
    }
    // The vector form still gives the page image's text.
    EXPECT_NE(writeXml(serializer, ZAVO_ResultType_RawImage, image.get(), sizeof(TRawImageContainer))
                  .find("<DOC_RAW_IMAGE_DATA>"),
              std::string::npos);
}

TEST(XmlSerializer, FailuresWhileBuildingAreCaughtAndLogged) {
    using common::log::level;
    XmlSerializerInternal serializer;
    // 4096 characters put the copy of the mask above the 4000 given to ArrayNewFailure. The string
    // is built before the failure is armed, so the test's own allocation is not hit.
    std::string mask(4096, 'm');
    TDocBarCodeField field{};
    field.bcFieldMask = mask.data();
    // The payload is a chain of pointers: info points to field, and field points into mask. All
    // three must outlive every makeXML call in this test.
    TDocBarCodeInfo info{1, &field};
    // The span covers only the bytes of the info structure. The field and its mask are reached
    // through the pointers inside it and are not part of the length.
    common::type::span<unsigned char const> const data(reinterpret_cast<unsigned char const*>(&info),
                                                       sizeof info);
    struct Case {
        const char* name;
        bool foreign;
        const char* logged;
    };
    // Both kinds of exception must stay inside makeXML. The log names the standard one, while the
    // foreign one can only be reported as unknown.
    Case const cases[] = {{"standard", false, "make_xml EXCEPTION: std::bad_alloc"},
                          {"foreign", true, "make_xml EXCEPTION: unknown"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> out = {'k'};
        // A new capture for each case keeps the line logged by the first out of the comparison for
        // the second.
        imaging_test::LogCapture capture;
        {
            // The document copies the long mask text into an array of its own.
            imaging_test::ArrayNewFailure failure(4000, c.foreign);
            EXPECT_FALSE(serializer.makeXML(data, ZAVO_ResultType_BarCodes, 0, out));
            // Proves that an allocation really failed. Without this check, a false result with
            // some other cause would pass unnoticed.
            EXPECT_GT(failure.failures(), 0);
        }
        // The inner block has ended, so the allocations made by these comparisons are no longer
        // affected by the failure.
        EXPECT_EQ(out, std::vector<char>{'k'});
        EXPECT_EQ(capture.lines("MakeXML", level::Debug), std::vector<std::string>{c.logged});
    }
    // The same payload without the failure.
    std::vector<char> out;
    // The control run: the same bytes succeed here, so the false results above came from the
    // failed allocation and not from a bad payload.
    EXPECT_TRUE(serializer.makeXML(data, ZAVO_ResultType_BarCodes, 0, out));
    // Reading out.data() as a C string relies on makeXML ending the vector's content with a zero
    // byte.
    EXPECT_NE(std::string(out.data()).find("<bcFieldMask>" + mask + "</bcFieldMask>"), std::string::npos);
}

TEST(XmlSerializer, WithoutInfoThePageIndexComesFirst) {
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    unsigned char const bytes[] = {1};
    // A count of zero with a null array is a valid payload: the root element and its page index
    // are still written.
    TDocGraphicsInfo const graphics{0, nullptr};
    TDocBarCodeInfo const barcodes{0, nullptr};
    auto image = common::container::createRic(1, 1, 1);
    struct Case {
        int type;
        const void* payload;
        uint32_t length;
        const char* root;
    };
    // The type picks the root name, not the payload: the same graphics structure appears under
    // five different roots, while the file image and EOS image types share one.
    Case const cases[] = {
        {ZAVO_ResultType_RawImage, image.get(), sizeof(TRawImageContainer), "DOC_RAW_IMAGE_DATA"},
        {ZAVO_ResultType_FileImage, bytes, 1, "DOC_FILE_IMAGE_DATA"},
        {ZAVO_ResultType_EOSImage, bytes, 1, "DOC_FILE_IMAGE_DATA"},
        {ZAVO_ResultType_BarCodes, &barcodes, sizeof barcodes, "DOC_BARCODE_DATA"},
        {ZAVO_ResultType_Graphics, &graphics, sizeof graphics, "DOC_VISUAL_GRAPH_DATA"},
        {ZAVO_ResultType_BarCodes_ImageData, &graphics, sizeof graphics, "DOC_BARCODE_GRAPH_DATA"},
        {ZAVO_ResultType_MagneticStripe, bytes, 1, "DOC_MAGSTRIPE_DATA"},
        {ZAVO_ResultType_FingerprintTemplateISO, bytes, 1, "DOC_FINGERPRINTTEMPLATEISO_DATA"},
        {ZAVO_ResultType_LivePortrait, &graphics, sizeof graphics, "DOC_LIVE_PORTRAIT_GRAPH_DATA"},
        {ZAVO_ResultType_ExtPortrait, &graphics, sizeof graphics, "DOC_EXT_PORTRAIT_GRAPH_DATA"},
        {ZAVO_ResultType_FingerPrints, &graphics, sizeof graphics, "DOC_FINGERPRINTS_GRAPH_DATA"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.root);
        std::string const text = writeXml(serializer, c.type, c.payload, c.length, 2);
        // With start position 0, rfind can match only at the very beginning, so this is a prefix
        // test.
        ASSERT_EQ(text.rfind(kBare, 0), 0u) << text;
        Parsed parsed(text);
        ASSERT_TRUE(parsed.ok());
        EXPECT_STREQ(parsed.root()->Name(), c.root);
        auto const names = childNames(parsed.root());
        // Must stop the test here, because calling front() on an empty vector is undefined.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), "PageIndex");
        EXPECT_EQ(textOf(parsed.root()->FirstChildElement("PageIndex")), "2");
        EXPECT_EQ(parsed.root()->FirstChildElement("Info"), nullptr);
    }
}

TEST(XmlSerializer, InfoBlockFollowsTheSystemInfoSwitch) {
    struct Case {
        const char* name;
        const char* value;  // null: unset
        std::vector<std::string> children;
    };
    // Listed in document order, since the comparison below is between vectors and so checks the
    // sequence as well as the names.
    std::vector<std::string> const all = {
        "DateTime",     "TransactionID",          "SDKVersion", "Version", "DeviceType",
        "DeviceNumber", "DeviceLabelSerialNumber"};
    // Unset, "TRUE" and "1" give the full block. Other values such as "0" or "yes" reduce it to
    // the time and the transaction, so the details are written unless the variable turns them off.
    Case const cases[] = {
        {"unset", nullptr, all},
        {"TRUE", "TRUE", all},
        {"1", "1", all},
        {"0", "0", {"DateTime", "TransactionID"}},
        {"yes", "yes", {"DateTime", "TransactionID"}},
        {"empty", "", {"DateTime", "TransactionID"}},
    };
    // One serializer serves all the cases and its output still changes between them, so the
    // variable has to be read at each write and not kept from construction.
    XmlSerializerInternal serializer;
    xml_test::useFixedClock(serializer);
    serializer.transactionId = "T-1";
    // The wide values hold characters outside ASCII to check the conversion to UTF-8: U+00E9 must
    // come out as the two bytes C3 A9, and U+00FC as C3 BC.
    serializer.sdkVersion = L"6.9.\u00e9";
    serializer.deviceType = L"Reader \u00fc";
    serializer.deviceNumber = "0x0042";
    // The angle brackets must be escaped in the document for the parser to give back the same text
    // below.
    serializer.deviceLabelSerialNumber = "LBL<1>";
    unsigned char const bytes[] = {1};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_test::ScopedEnv flag(kFlag, c.value);
        Parsed parsed(writeXml(serializer, ZAVO_ResultType_MagneticStripe, bytes, 1));
        ASSERT_TRUE(parsed.ok());
        auto* info = parsed.root()->FirstChildElement("Info");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(childNames(info), c.children);
        EXPECT_EQ(textOf(info->FirstChildElement("DateTime")), "2021-07-04T09:05:03.000");
        EXPECT_EQ(textOf(info->FirstChildElement("TransactionID")), "T-1");
        // In the short form these elements do not exist, so their values are checked only when the
        // full list is expected. SDKVersion and Version both carry sdkVersion.
        if (c.children.size() > 2) {
            EXPECT_EQ(textOf(info->FirstChildElement("SDKVersion")), "6.9.\xc3\xa9");
            EXPECT_EQ(textOf(info->FirstChildElement("Version")), "6.9.\xc3\xa9");
            EXPECT_EQ(textOf(info->FirstChildElement("DeviceType")), "Reader \xc3\xbc");
            EXPECT_EQ(textOf(info->FirstChildElement("DeviceNumber")), "0x0042");
            EXPECT_EQ(textOf(info->FirstChildElement("DeviceLabelSerialNumber")), "LBL<1>");
        }
    }
}

TEST(XmlSerializer, EmptyOptionalInfoValuesAreLeftOut) {
    paravon_test::ScopedEnv flag(kFlag, nullptr);
    XmlSerializerInternal serializer;
    xml_test::useFixedClock(serializer);
    unsigned char const bytes[] = {1};
    // Only TransactionID, Version and DeviceLabelSerialNumber disappear when they have no value.
    // SDKVersion, DeviceType and DeviceNumber stay as empty elements. The single byte 1 becomes
    // "AQ==", with two padding characters.
    std::string const text = writeXml(serializer, ZAVO_ResultType_MagneticStripe, bytes, 1, 255);
    EXPECT_EQ(text,
              std::string(kBare) +
                  "<DOC_MAGSTRIPE_DATA><PageIndex>255</PageIndex><Info><DateTime>2021-07-04T09:05:03.000</"
                  "DateTime><SDKVersion></SDKVersion><DeviceType></DeviceType><DeviceNumber></"
                  "DeviceNumber></Info><Document_MagneticStripe Length=\"1\"><Data>AQ==</Data></"
                  "Document_MagneticStripe></DOC_MAGSTRIPE_DATA>");
}

TEST(XmlSerializer, DateTimeIsUniversalTime) {
    // Tokyo is nine hours ahead of universal time, so a writer using local time would give
    // 09:00:00 for the epoch instead of 00:00:00.
    paravon_test::ScopedTimeZone zone("Asia/Tokyo");
    XmlSerializerInternal serializer;
    serializer.setClock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(0)); });
    unsigned char const bytes[] = {1};
    Parsed parsed(writeXml(serializer, ZAVO_ResultType_MagneticStripe, bytes, 1));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(textOf(parsed.root()->FirstChildElement("Info")->FirstChildElement("DateTime")),
              "1970-01-01T00:00:00.000");
}

TEST(XmlElements, NumbersPrintTheSameInEveryLocale) {
    struct Case {
        float value;
        const char* text;
    };
    // The texts carry up to eight significant digits of the stored float, not of the literal. For
    // example, 123456789.0f is held as 123456792 and prints as 1.2345679e+08, and 1e-5f lies just
    // below its literal and prints as 9.9999997e-06.
    Case const cases[] = {{1.5f, "1.5"},
                          {0.1f, "0.1"},
                          {-2.25f, "-2.25"},
                          {123456789.0f, "1.2345679e+08"},
                          {1e-5f, "9.9999997e-06"},
                          {0.0f, "0"},
                          {3.14159274f, "3.1415927"}};
    char const* former = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the string returned by setlocale may be overwritten by the next call
    // to it.
    std::string const saved = former == nullptr ? "C" : former;
    // Returns null where the German locale is not installed. The test then still checks the
    // digits, but no longer proves independence from a decimal comma.
    bool const switched = std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(common::xml::formatFloat(c.value), c.text);
        char printed[64];
        // snprintf follows the current locale and would print "1,5" under the German one, so the
        // reference text has to be made under "C".
        std::setlocale(LC_NUMERIC, "C");
        std::snprintf(printed, sizeof printed, "%.8g", static_cast<double>(c.value));
        if (switched) {
            // Switches back so that the second formatFloat call, and the first one of the next
            // round, run with the decimal comma in force.
            std::setlocale(LC_NUMERIC, "de_DE.utf8");
        }
        EXPECT_EQ(common::xml::formatFloat(c.value), printed);
    }
    // The locale belongs to the whole process, so leaving it changed would affect tests that run
    // later.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(common::xml::formatInt(-7), "-7");
    // The largest 32-bit and 64-bit unsigned values: passing through a signed type of the same
    // width would print -1.
    EXPECT_EQ(common::xml::formatUnsigned(4294967295u), "4294967295");
    EXPECT_EQ(common::xml::formatUnsignedLong(18446744073709551615ull), "18446744073709551615");
}

TEST(XmlElements, HelpersBuildTheirElements) {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = AddElement(&doc, "r", &doc);
    // A null narrow text adds no text node, so the element closes itself as <nullText/>. An empty
    // text, like a null wide one, gives separate opening and closing tags.
    AddElement(&doc, "nullText", static_cast<char const*>(nullptr), root);
    AddElement(&doc, "emptyText", "", root);
    AddElement(&doc, "nullWide", static_cast<wchar_t const*>(nullptr), root);
    AddElement(&doc, "markup", "a<b&c>", root);
    AddElement(&doc, "pt", tagPOINT{-1, 2}, root);
    AddElement(&doc, "rc", tagRECT{1, 2, 3, 4}, root);
    // Above 2147483647, the largest signed 32-bit value, so a conversion to int on the way would
    // not print this number.
    AddElement(&doc, "big", 3000000000ul, root);
    tinyxml2::XMLElement* attributes = AddElement(&doc, "attrs", root);
    AddAttributeToElement("Count", -2L, attributes);
    AddAttributeToElement("Name", L"x\u00e9", attributes);
    AddAttributeToElement("Null", static_cast<wchar_t const*>(nullptr), attributes);
    // The expected text holds no trace of "ignored": this call must leave no attribute behind.
    AddAttributeToElement("", "ignored", attributes, true);
    // CDATA keeps the "<" as it is, whereas the same character in the markup element above is
    // escaped as &lt;.
    AddCDataToElement(&doc, "c<d", attributes);
    // The second argument selects compact output, without line breaks or indentation, so the text
    // can be compared exactly.
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    std::string const text = printer.CStr();
    EXPECT_EQ(
        text,
        "<r><nullText/><emptyText></emptyText><nullWide></nullWide><markup>a&lt;b&amp;c&gt;</markup>"
        "<pt><x>-1</x><y>2</y></pt><rc><left>1</left><top>2</top><right>3</right><bottom>4</bottom></rc>"
        "<big>3000000000</big><attrs Count=\"-2\" Name=\"x\xc3\xa9\" Null=\"\"><![CDATA[c<d]]></attrs></r>");
    xml_test::expectWellFormed(text);
}

// A CDATA section ends at the first "]]>", so a text holding one is split over two sections;
// Python's XML parser must read back exactly the text that was written.
TEST(XmlElements, CDataTextHoldingTheEndMarkerReadsBackWhole) {
    // Besides a plain marker, these cover a marker that is the whole text, two in a row, and one
    // with an extra bracket before it. The last, "]]", holds no marker but touches the section's
    // own end: "]]" followed by "]]>" must still read back as two brackets.
    char const* const texts[] = {"a]]>b", "]]>", "]]>]]>", "x]]]>>y", "]]"};
    for (char const* written : texts) {
        SCOPED_TRACE(written);
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* root = AddElement(&doc, "r", &doc);
        AddCDataToElement(&doc, written, root);
        tinyxml2::XMLPrinter printer(nullptr, true);
        doc.Print(&printer);
        // Declared inside the loop, so each text gets its own directory, which has to exist until
        // the tool below has read the file.
        paravon_test::TempDir dir;
        paravon_test::writeFile(dir.file("cdata.xml"), std::string(printer.CStr()));
        // The parser joins neighbouring CDATA sections into one text, which hides the split. The
        // script uses sys.stdout.write because print would add a line break and spoil the exact
        // comparison.
        auto const read = paravon_test::runTool(
            "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET; "
            "sys.stdout.write(ET.parse(sys.argv[1]).getroot().text)\" '" +
            dir.file("cdata.xml") + "'");
        ASSERT_TRUE(read.ok) << printer.CStr();
        EXPECT_EQ(read.output, written);
    }
}

}  // namespace
