// Chip data reached through a holder: the binary-data record and session, data files by
// application and file type (stored raw or as base64), and certificate details read from a test
// chip-data serialiser whose certificates are made by openssl.
#include "rclhelp/chip/rfid_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"
#include "common/processing/chip_session_fixture.h"
#include "support/chip_json_serializer.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::container::RclHolder;
using paravon_test::ChipFixture;

// These are the numbers the tests hand to the fixture, so a search for kEPassport meets
// application(1, ...) and one for kDG2 meets dataFile(chip, 2, ...).
constexpr auto kEPassport = static_cast<eRFID_Application_Type>(1);
constexpr auto kIdApplication = static_cast<eRFID_Application_Type>(2);
constexpr auto kDG1 = static_cast<eRFID_DataFile_Type>(1);
constexpr auto kDG2 = static_cast<eRFID_DataFile_Type>(2);

// A data file whose bytes the fixture keeps.
ChipFixture::Block dataFile(ChipFixture& chip, uint32_t type, std::string const& bytes) {
    ChipFixture::Block file = chip.dataFile(type);
    // The extra byte keeps the block from having size 0 when there are no bytes to store.
    ChipFixture::Block data = chip.block(bytes.size() + 1);
    std::memcpy(data, bytes.data(), bytes.size());
    // The length is a four-byte value at offset 24 and the data pointer follows directly at 28.
    // Both offsets have to agree with the record layout that the tested code reads.
    ChipFixture::put<uint32_t>(file, 24, static_cast<uint32_t>(bytes.size()));
    // An empty file is stored as length 0 with a null pointer, which gives a file that is present
    // in the list but has no data.
    ChipFixture::put<ChipFixture::Block>(file, 28, bytes.empty() ? nullptr : data);
    return file;
}

// Binary-data items over records the test keeps, in a holder that borrows them.
struct ChipResult {
    // The record made by finish() points to info, and info points into this vector. Items must
    // therefore be added before finish(), since a later push_back may move them, and the object
    // has to stay in place afterwards. The holder is declared last so that it goes away before the
    // things it borrows.
    std::vector<TBinaryData> items;
    TDocBinaryInfo info{};
    std::vector<TResultContainer> records;
    RclHolder holder;

    // The length is given apart from the record, so a test can describe a record with a length
    // that does not fit it. The record itself stays with the caller.
    void add(int32_t type, int32_t length, void* record) {
        TBinaryData item{};
        item.FieldType = type;
        item.Buf_Length = length;
        item.Buffer = static_cast<unsigned char*>(record);
        items.push_back(item);
    }
    // Meant to be called once per object, after the last add(); another call would put a second
    // binary-data record into the same holder.
    RclHolder& finish() {
        info = {static_cast<int32_t>(items.size()), items.empty() ? nullptr : items.data()};
        records.push_back(paravon_test::resultRecord(RFID_ResultType_RFID_BinaryData, &info));
        holder.addNoCopy(records);
        return holder;
    }
};

// A session is recognised by field type and length together. Of the three items, the first has
// type 701 but length 300, the second has another type, and the third, 701 with length 348, is the
// one returned.
TEST(RclhelpRfid, BinaryRecordAndSession) {
    ChipFixture chip;
    ChipFixture::Block session = chip.session();
    ChipFixture::Block shortSession = chip.block(300);
    {
        ChipResult result;
        result.add(701, 300, shortSession);  // a session type with the wrong length is not taken
        result.add(900, 352, chip.block(352));
        result.add(701, 348, session);
        RclHolder& holder = result.finish();
        // The address of info itself is expected, so the holder's payload is handed out and not a
        // copy of it.
        EXPECT_EQ(rclhelp::rfid::obtainBinaryInfo(holder), &result.info);
        EXPECT_EQ(static_cast<void*>(rclhelp::rfid::obtainSessionRFID(holder)), static_cast<void*>(session));
        EXPECT_EQ(static_cast<void*>(rclhelp::rfid::findSessionRFID(result.info)),
                  static_cast<void*>(session));
        // Either half of an empty list is enough to find nothing: a count of 3 without an array,
        // or a count of 0 although the array does hold a session.
        EXPECT_EQ(rclhelp::rfid::findSessionRFID(TDocBinaryInfo{3, nullptr}), nullptr);
        EXPECT_EQ(rclhelp::rfid::findSessionRFID(TDocBinaryInfo{0, result.items.data()}), nullptr);
    }
    {
        // The first type-104 record decides, even with a null payload.
        TDocBinaryInfo later{};
        std::vector<TResultContainer> records{
            paravon_test::resultRecord(ZAVO_ResultType_BarCodes, nullptr),
            paravon_test::resultRecord(RFID_ResultType_RFID_BinaryData, nullptr),
            paravon_test::resultRecord(RFID_ResultType_RFID_BinaryData, &later)};
        RclHolder holder;
        holder.addNoCopy(records);
        // Skipping the null payload and going on would give the address of later, so null shows
        // that the search ended at the first record of the type.
        EXPECT_EQ(rclhelp::rfid::obtainBinaryInfo(holder), nullptr);
        EXPECT_EQ(rclhelp::rfid::obtainSessionRFID(holder), nullptr);
    }
    RclHolder empty;
    EXPECT_EQ(rclhelp::rfid::obtainBinaryInfo(empty), nullptr);
    EXPECT_EQ(rclhelp::rfid::obtainSessionRFID(empty), nullptr);
}

// Runs the search for a file through items, applications and files, and then the choice between
// decoding and returning the stored bytes. In the failing cases the result is -1 and the output
// text has to keep its old content.
TEST(RclhelpRfid, DataFileBytes) {
    ChipFixture chip;
    std::string const dg1 = "P<UTOERIKSSON<<ANNA<MARIA";
    // The length is passed because the bytes include a zero; built from the plain literal, the
    // string would end after four bytes.
    std::string const binary("\x61\x5B\x5F\x1F\x00\xFF", 6);
    // The 25 bytes of dg1 make eight full groups of three and one byte left over, hence 36
    // characters with two padding signs at the end.
    std::string const base64Text = "UDxVVE9FUklLU1NPTjw8QU5OQTxNQVJJQQ==";  // base64 of dg1, by Python

    // Wraps the applications in a new session whose memory belongs to the fixture, so the result
    // can be stored in the case table without being released there.
    auto sessionWith = [&](std::vector<ChipFixture::Block> const& applications) {
        ChipFixture::Block s = chip.session();
        ChipFixture::setApplications(s, chip.list(applications));
        return s;
    };

    struct Case {
        char const* name;
        // The order matters, because the items are searched from front to back.
        std::vector<std::pair<int32_t, ChipFixture::Block>> items;  // (field type, session)
        eRFID_Application_Type application;
        eRFID_DataFile_Type file;
        int result;
        std::string out;
    };
    std::string const untouched = "untouched";
    // The cases separate what ends the search from what is passed over. A null session ends it,
    // and so does a matching application without a file list, even if a later one has the file. A
    // session without applications, an empty file list, null entries and other applications are
    // passed over. As for the content, dg1 contains "<", which is outside the base64 alphabet, so
    // it comes back as stored, while base64Text comes back decoded.
    std::vector<Case> const cases = {
        {"stored as base64",
         {{701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 1, base64Text)}))})}},
         kEPassport,
         kDG1,
         0,
         dg1},
        {"stored raw",
         {{701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 2, binary)}))})}},
         kEPassport,
         kDG2,
         0,
         binary},
        {"text that only looks like base64 in part",
         {{701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 1, dg1)}))})}},
         kEPassport,
         kDG1,
         0,
         dg1},
        {"stored length 0",
         {{701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 1, "")}))})}},
         kEPassport,
         kDG1,
         -1,
         untouched},
        {"null first session stops the search",
         {{701, nullptr}, {701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 1, dg1)}))})}},
         kEPassport,
         kDG1,
         -1,
         untouched},
        {"session without applications passed over",
         {{701, chip.session()},
          {701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 1, dg1)}))})}},
         kEPassport,
         kDG1,
         0,
         dg1},
        {"application without a file list stops",
         {{701, sessionWith({chip.application(1, 1, nullptr),
                             chip.application(1, 1, chip.list({dataFile(chip, 1, dg1)}))})}},
         kEPassport,
         kDG1,
         -1,
         untouched},
        {"empty file list goes on to the next application",
         {{701, sessionWith({chip.application(1, 1, chip.list({})),
                             chip.application(1, 1, chip.list({dataFile(chip, 1, dg1)}))})}},
         kEPassport,
         kDG1,
         0,
         dg1},
        {"null entries and other applications skipped",
         {{701, sessionWith({nullptr, chip.application(2, 1, chip.list({dataFile(chip, 1, binary)})),
                             chip.application(1, 1, chip.list({nullptr, dataFile(chip, 1, dg1)}))})}},
         kEPassport,
         kDG1,
         0,
         dg1},
        {"the other application",
         {{701, sessionWith({chip.application(2, 1, chip.list({dataFile(chip, 1, binary)}))})}},
         kIdApplication,
         kDG1,
         0,
         binary},
        {"no such file",
         {{701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 1, dg1)}))})}},
         kEPassport,
         kDG2,
         -1,
         untouched},
        {"next session item",
         {{701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 1, dg1)}))})},
          {701, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 2, binary)}))})}},
         kEPassport,
         kDG2,
         0,
         binary},
        {"items of other types are not sessions",
         {{900, sessionWith({chip.application(1, 1, chip.list({dataFile(chip, 1, dg1)}))})}},
         kEPassport,
         kDG1,
         -1,
         untouched},
        {"no items", {}, kEPassport, kDG1, -1, untouched},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChipResult result;
        for (auto const& [type, session] : c.items) {
            // The length is the same for each item, so the field type and the session pointer
            // alone decide whether an item counts.
            result.add(type, 348, session);
        }
        std::string out = untouched;
        EXPECT_EQ(rclhelp::rfid::getRFIDBinaryData(result.finish(), c.application, c.file, out), c.result);
        EXPECT_EQ(out, c.out);
    }
    RclHolder empty;
    std::string out = untouched;
    EXPECT_EQ(rclhelp::rfid::getRFIDBinaryData(empty, kEPassport, kDG1, out), -1);
    EXPECT_EQ(out, untouched);

    // Has Python encode dg1 again, so that the constant above cannot drift away from the text it
    // stands for. The comparison adds a line break because print writes one. The text goes into a
    // quoted literal inside a quoted shell argument, so it must not contain quotes or backslashes.
    auto const python = paravon_test::runTool(
        "/usr/bin/python3 -c 'import base64; print(base64.b64encode(b\"" + dg1 + "\").decode())'");
    ASSERT_TRUE(python.ok);
    EXPECT_EQ(python.output, base64Text + "\n");
}

// The key C has to start a part of the name, so "DC=example" and the "C=" inside "O=Cyber C=Ops"
// do not count. Its case and blanks around the equals sign do not matter. The value keeps its case
// and is cut after three characters: "DEUX" gives "DEU". Values that are not texts give an empty
// country.
TEST(RclhelpRfid, CountryOfANameText) {
    struct Case {
        Json::Value name;
        std::string country;
    };
    Case const cases[] = {
        {"C=DE, O=Gov, CN=DS", "DE"},
        {"CN=DS,O=Gov,C=DE", "DE"},  // the country last, as RFC 2253 writes it
        {"CN=DS, C=DE", "DE"},
        {"C=DEUX, O=X", "DEU"},
        {"O=Gov, C = FR ,CN=DS", "FR"},
        {"c=de,o=gov", "de"},
        {"DC=example,DC=org,CN=DS", ""},
        {"CN=DS, O=Cyber C=Ops", ""},
        {"CN=DS", ""},
        {"", ""},
        {Json::Value(), ""},
        {Json::Value(42), ""},
        {Json::Value(Json::objectValue), ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name.toStyledString());
        EXPECT_EQ(getCountryCodeFromMember(c.name), c.country);
    }
}

// A self-signed certificate made by openssl; its names as RFC 2253 text, and its validity dates.
struct Certificate {
    std::string subject;
    std::string issuer;
    std::string notBefore;
    std::string notAfter;
};

// The arguments are put into a shell command. The subject is in single quotes and must not contain
// one itself; the file paths are not quoted and must be free of blanks.
Certificate makeCertificate(paravon_test::TempDir const& dir, std::string const& name,
                            std::string const& subject, int days) {
    std::string const cert = dir.file(name + ".pem");
    // The option -nodes leaves the key without a passphrase, so openssl does not stop to ask for
    // one.
    auto const made = paravon_test::runTool(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
        dir.file(name + ".key") + " -out " + cert + " -subj '" + subject + "' -days " + std::to_string(days) +
        " 2>/dev/null");
    // EXPECT is used because the ASSERT macros need a function that returns void. After a failure
    // the function goes on and returns whatever fields it could read.
    EXPECT_TRUE(made.ok);
    auto const shown = paravon_test::runTool("openssl x509 -in " + cert +
                                             " -noout -subject -issuer -startdate -enddate -nameopt RFC2253");
    EXPECT_TRUE(shown.ok);
    Certificate result;
    std::istringstream lines(shown.output);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so "subject=CN=DS,O=Gov,C=DE" gives the key "subject"
        // and a value that keeps its own equals signs.
        auto const equals = line.find('=');
        std::string const key = line.substr(0, equals);
        std::string const value = line.substr(equals + 1);
        if (key == "subject") {
            result.subject = value;
        } else if (key == "issuer") {
            result.issuer = value;
        } else if (key == "notBefore") {
            result.notBefore = value;
        } else if (key == "notAfter") {
            result.notAfter = value;
        }
    }
    return result;
}

// A name in the serialiser's attribute form, from its RFC 2253 text.
Json::Value attributesOf(std::string const& rfc2253) {
    Json::Value name(Json::objectValue);
    Json::Value& attributes = name["Attributes"] = Json::Value(Json::arrayValue);
    std::istringstream parts(rfc2253);
    // Splits at each comma without regard to escapes, so names used here must not have a comma
    // inside a value. The attributes keep the order of the text, which puts the country last for
    // the names of these tests.
    for (std::string part; std::getline(parts, part, ',');) {
        std::string const key = part.substr(0, part.find('='));
        Json::Value attribute(Json::objectValue);
        // The country is found by this full type text, number included. Keys other than the three
        // listed are passed on as they are.
        attribute["Type"] = key == "C"    ? "id-countryName (2.5.4.6)"
                            : key == "O"  ? "id-organizationName (2.5.4.10)"
                            : key == "CN" ? "id-commonName (2.5.4.3)"
                                          : key;
        attribute["Value"]["Data"] = part.substr(part.find('=') + 1);
        attributes.append(attribute);
    }
    return name;
}

Json::Value certificateJson(int type, Certificate const& certificate) {
    Json::Value json(Json::objectValue);
    // Type 0 stands for a certificate whose Type member is left out altogether, not one with the
    // value 0.
    if (type != 0) {
        json["Type"] = type;
    }
    json["Validity"]["NotBefore"]["Data"] = certificate.notBefore;
    json["Validity"]["NotBefore"]["Format"] = "openssl";
    json["Validity"]["NotAfter"]["Data"] = certificate.notAfter;
    json["Validity"]["NotAfter"]["Format"] = "openssl";
    json["Issuer"] = attributesOf(certificate.issuer);
    json["Subject"] = attributesOf(certificate.subject);
    return json;
}

// The fields start as "x" so that a value cleared by the call can be told from one it did not
// touch.
struct Details {
    std::pair<std::string, std::string> validFrom{"x", "x"};
    std::pair<std::string, std::string> validTo{"x", "x"};
    std::string issuer = "x", subject = "x", chainIssuer = "x", chainSubject = "x";

    void read(RclHolder const& holder) {
        rclhelp::rfid::getValidityPeriodAndCountryNamesFromCertificate(holder, validFrom, validTo, issuer,
                                                                       subject, chainIssuer, chainSubject);
    }
};

// Ties the hand-written name forms to real openssl output. The subject goes in as
// /C=DE/O=Gov/CN=DS and comes out reversed, with the country last, and both the text reader and
// the attribute reader have to find DE in it.
TEST(RclhelpRfid, OpensslNameGivesItsCountry) {
    paravon_test::TempDir dir;
    Certificate const signer = makeCertificate(dir, "ds", "/C=DE/O=Gov/CN=DS", 30);
    EXPECT_EQ(signer.subject, "CN=DS,O=Gov,C=DE");
    EXPECT_EQ(getCountryCodeFromMember(Json::Value(signer.subject)), "DE");
    EXPECT_EQ(getCountryCodeFromAttributes(attributesOf(signer.subject)), "DE");
}

TEST(RclhelpRfid, CountryOfAttributes) {
    struct Case {
        char const* name;
        char const* json;
        std::string country;
    };
    Case const cases[] = {
        {"exact type",
         R"j({"Attributes":[{"Type":"id-commonName (2.5.4.3)","Value":{"Data":"DS"}},
             {"Type":"id-countryName (2.5.4.6)","Value":{"Data":"UTO"}}]})j",
         "UTO"},
        {"other spelling of the type", R"j({"Attributes":[{"Type":"countryName","Value":{"Data":"DE"}}]})j",
         ""},
        {"first match",
         R"j({"Attributes":[{"Type":"id-countryName (2.5.4.6)","Value":{"Data":"FR"}},
             {"Type":"id-countryName (2.5.4.6)","Value":{"Data":"DE"}}]})j",
         "FR"},
        {"no value", R"j({"Attributes":[{"Type":"id-countryName (2.5.4.6)"}]})j", ""},
        {"value of another shape", R"j({"Attributes":[{"Type":"id-countryName (2.5.4.6)","Value":["DE"]}]})j",
         ""},
        {"attributes not an array", R"j({"Attributes":{"Type":"id-countryName (2.5.4.6)"}})j", ""},
        {"no attributes", R"j({"Attributes":[]})j", ""},
        {"no object", "[1]", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getCountryCodeFromAttributes(common::container::jsoncpp::convert(std::string(c.json))),
                  c.country);
    }
    EXPECT_EQ(getCountryCodeFromAttributes(Json::Value()), "");
}

// Follows certificates from the serialiser's JSON to the six output values. A certificate of type
// 3 fills the validity dates, issuer and subject; one of type 1 fills the two chain countries.
TEST(RclhelpRfid, CertificatesThroughTheSerializer) {
    paravon_test::TempDir dir;
    Certificate const csca = makeCertificate(dir, "csca", "/C=UT/O=Utopia/CN=CSCA", 3650);
    Certificate const first = makeCertificate(dir, "ds1", "/C=DE/O=Gov/CN=DS", 30);
    Certificate const second = makeCertificate(dir, "ds2", "/C=FR/O=Gouv/CN=DS2", 90);
    // The runs of 30 and 90 days have to end on different dates, or the later check could not tell
    // which signer certificate was used.
    ASSERT_NE(first.notAfter, second.notAfter);

    Json::Value root(Json::objectValue);
    // Creates the nested members on the way and keeps a reference to the array inside root, so
    // what is appended to it below becomes part of root.
    Json::Value& objects = root["RFID_BINARY_DATA"]["RFID_Session_Data"]["SecurityObjects"] =
        Json::Value(Json::arrayValue);
    Json::Value signerInfo(Json::objectValue);
    signerInfo["CertificateChain"].append(certificateJson(1, csca));
    signerInfo["CertificateChain"].append(certificateJson(3, first));
    signerInfo["CertificateChain"].append(certificateJson(0, first));  // no type: skipped
    Json::Value secondInfo(Json::objectValue);
    // The second signer has no certificate of type 1. The chain countries therefore have to
    // survive from the first signer while the other values are overwritten.
    secondInfo["CertificateChain"].append(certificateJson(3, second));
    Json::Value object(Json::objectValue);
    object["SignerInfos"].append(signerInfo);
    object["SignerInfos"].append(secondInfo);
    objects.append(object);

    ChipResult result;
    // The record has no items, which is enough here: its presence leads to the serialiser, and the
    // certificates come from the JSON.
    RclHolder& holder = result.finish();
    {
        Details details;
        details.read(holder);  // no serialiser registered: everything cleared
        EXPECT_EQ(details.validFrom, std::make_pair(std::string(), std::string()));
        EXPECT_EQ(details.issuer + details.subject + details.chainIssuer + details.chainSubject, "");
    }
    // Constructing the serialiser is what makes it available to the call, since it is not passed
    // on. It has to come after the block above, which needs none to be registered.
    paravon_test::ChipJsonSerializer serializer(common::container::jsoncpp::convert(root));
    Details details;
    details.read(holder);
    EXPECT_EQ(serializer.calls, 1);
    // The second document-signer certificate wins.
    EXPECT_EQ(details.validFrom, std::make_pair(second.notBefore, std::string("openssl")));
    EXPECT_EQ(details.validTo, std::make_pair(second.notAfter, std::string("openssl")));
    // The certificates are self-signed, so issuer and subject name the same country: FR from the
    // second signer and UT for the chain.
    EXPECT_EQ(details.issuer, "FR");
    EXPECT_EQ(details.subject, "FR");
    EXPECT_EQ(details.chainIssuer, "UT");
    EXPECT_EQ(details.chainSubject, "UT");

    // Without a binary-data record the serialiser is not asked.
    RclHolder empty;
    Details none;
    // The count stays at 1 because this holder gives nothing to serialise, yet the outputs are
    // cleared from "x" to empty all the same.
    none.read(empty);
    EXPECT_EQ(serializer.calls, 1);
    EXPECT_EQ(none.issuer, "");
}

// Covers the other JSON shape, in which one SignerInfo holds the dates and names as plain texts.
// It is also reached when SecurityObjects is present but not an array. The date format is added by
// the reader and stays empty when the date is empty.
TEST(RclhelpRfid, AuthenticationInfoForm) {
    struct Case {
        char const* name;
        char const* json;
        std::pair<std::string, std::string> validFrom;
        std::pair<std::string, std::string> validTo;
        std::string issuer;
        std::string subject;
    };
    // In the case with members of other kinds, the type "3" is a text and does not count as 3. The
    // second certificate does have type 3, but its validity is an array and its issuer is a plain
    // text where attributes are needed, so nothing is read from it.
    Case const cases[] = {
        {"dates and names",
         R"j({"RFID_BINARY_DATA":{"RFID_Authentication_Info":{"SignerInfos":{"SignerInfo":{
             "ValidFrom":"240101000000Z","ValidTo":"340101000000Z",
             "Issuer":"C=DE, O=Gov, CN=CSCA","Subject":"CN=DS,O=Gov,C=DE"}}}}})j",
         {"240101000000Z", "YYMMDDhhmmssZ"},
         {"340101000000Z", "YYMMDDhhmmssZ"},
         "DE",
         "DE"},
        {"empty ValidFrom has no format",
         R"j({"RFID_BINARY_DATA":{"RFID_Authentication_Info":{"SignerInfos":{"SignerInfo":{
             "ValidFrom":"","ValidTo":"340101000000Z","Issuer":"C=UTO"}}}}})j",
         {"", ""},
         {"340101000000Z", "YYMMDDhhmmssZ"},
         "UTO",
         ""},
        {"no signer info",
         R"j({"RFID_BINARY_DATA":{"RFID_Authentication_Info":{"SignerInfos":{}}}})j",
         {},
         {},
         "",
         ""},
        {"security objects of another shape fall back",
         R"j({"RFID_BINARY_DATA":{"RFID_Session_Data":{"SecurityObjects":{}},
             "RFID_Authentication_Info":{"SignerInfos":{"SignerInfo":{"Issuer":"C=DE"}}}}})j",
         {},
         {},
         "DE",
         ""},
        {"members of other kinds read as absent",
         R"j({"RFID_BINARY_DATA":{"RFID_Session_Data":{"SecurityObjects":[{"SignerInfos":[{"CertificateChain":[
             {"Type":"3"},{"Type":3,"Validity":[1],"Issuer":"C=DE"}]}]}]}}})j",
         {},
         {},
         "",
         ""},
        {"not JSON", "certificate", {}, {}, "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChipResult result;
        RclHolder& holder = result.finish();
        // Made anew for each case and gone at the end of the iteration, so a case does not see the
        // JSON of the one before.
        paravon_test::ChipJsonSerializer serializer(c.json);
        Details details;
        details.read(holder);
        EXPECT_EQ(details.validFrom, c.validFrom);
        EXPECT_EQ(details.validTo, c.validTo);
        EXPECT_EQ(details.issuer, c.issuer);
        EXPECT_EQ(details.subject, c.subject);
        // No case here has a certificate of type 1, so both chain countries have to be cleared
        // from their starting "x".
        EXPECT_EQ(details.chainIssuer, "");
        EXPECT_EQ(details.chainSubject, "");
    }
}

}  // namespace
