// Document-signer certificates: from a storage module on the real module bus that answers command
// 12526 with a DER certificate made by openssl (the lookup text is only a key to it), and from the
// chip session's JSON handed out by a test chip-data serialiser.
#include "common/processing/document_signer_certificates.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_device.h"
#include "common/modularity/module_orchestrator.h"
#include "common/modularity/recording_module.h"
#include "support/chip_json_serializer.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using common::container::RclHolder;
using Wanted = std::vector<std::pair<eRFID_Application_Type, eRFID_DataFile_Type>>;

// A certificate made by openssl: its DER bytes and their base64 text, both written by openssl.
struct OpensslCertificate {
    std::vector<unsigned char> der;
    // A single line without a final newline, as openssl's -A option writes it, so it can be used
    // directly as a JSON value.
    std::string base64;
};

// Each call creates a new key and a self-signed certificate, so two calls with the same subject
// give different bytes. The subject is placed inside single quotes in a shell command and must not
// contain one.
OpensslCertificate makeCertificate(std::string const& subject) {
    paravon_test::TempDir dir;
    // The commands are chained with &&, so a failure stops the rest. The first two write to files,
    // which leaves the base64 text of the last as the captured output.
    auto const made = paravon_test::runTool(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
        dir.file("key.pem") + " -out " + dir.file("cert.pem") + " -subj '" + subject +
        "' -days 30 2>/dev/null && openssl x509 -in " + dir.file("cert.pem") + " -outform DER -out " +
        dir.file("cert.der") + " && openssl base64 -A -in " + dir.file("cert.der"));
    // A fatal assertion cannot be used in a function that returns a value, so after a failure the
    // caller still gets a certificate, possibly with empty contents.
    EXPECT_TRUE(made.ok);
    std::string const der = paravon_test::readFile(dir.file("cert.der"));
    EXPECT_FALSE(der.empty());
    return {std::vector<unsigned char>(der.begin(), der.end()), made.output};
}

OpensslCertificate const& signer() {
    // Created on first use and then kept for the whole process. The tests compare bytes obtained
    // from separate calls, which works only because the certificate is not made anew each time.
    static OpensslCertificate const certificate = makeCertificate("/C=DE/O=Gov/CN=DS");
    return certificate;
}

OpensslCertificate const& otherSigner() {
    // A second, different certificate lets a test tell which of two candidates was chosen.
    static OpensslCertificate const certificate = makeCertificate("/C=FR/O=Gouv/CN=DS2");
    return certificate;
}

// A certificate storage on the module bus: it knows certificates by exact lookup key only.
class StorageModule {
public:
    // answer is the code the module returns, independent of whether the key is found, so a test
    // can combine a stored certificate with a failing call.
    explicit StorageModule(std::map<std::string, std::vector<unsigned char>> certificates, int answer = 0)
        : module_(std::make_shared<paravon_test::RecordingModule>(
              std::vector<eProcessGlCommands>{ePC_RFID_CertificateStorage})),
          certificates_(std::move(certificates)) {
        module_->answers[ePC_RFID_CertificateStorage] = answer;
        module_->outText = nullptr;
        // Depends on the module recording a call before it runs this callback, because the lookup
        // key is read from the latest recorded call. The callback captures this, so the object
        // must stay at its address; copying is disabled below.
        module_->onProcess = [this](int) {
            std::string const key = module_->calls.back().data != nullptr ? module_->calls.back().data : "";
            auto const found = certificates_.find(key);
            // Cleared first, so that an unknown key does not return the list left by an earlier
            // hit.
            module_->outList = nullptr;
            if (found != certificates_.end()) {
                // The record points at the bytes held in certificates_ and does not own them. The
                // map is not changed after construction, so the pointer stays valid while this
                // object lives.
                record_ =
                    paravon_test::resultRecord(ZAVO_ResultType_Internal_ByteArray, found->second.data());
                // DER is binary and may contain zero bytes, so the length has to travel with the
                // pointer.
                record_.buf_length = static_cast<uint32_t>(found->second.size());
                list_ = {1, &record_};
                module_->outList = &list_;
            }
        };
        EXPECT_TRUE(
            common::modularity::getOrchestrator().internalAddModule(module_, kId, "CertificateStorage", {}));
    }
    // Removes the module from the bus, whose callback would otherwise refer to a destroyed object.
    // It also frees the identifier for the next storage a test creates.
    ~StorageModule() { common::modularity::getOrchestrator().dropModule(kId); }
    StorageModule(StorageModule const&) = delete;
    StorageModule& operator=(StorageModule const&) = delete;

    paravon_test::RecordingModule& module() { return *module_; }

private:
    static constexpr unsigned long kId = 12526;
    std::shared_ptr<paravon_test::RecordingModule> module_;
    std::map<std::string, std::vector<unsigned char>> certificates_;
    // Members and not locals of the callback, because outList hands out their addresses and the
    // caller reads them after the callback has returned.
    TResultContainer record_{};
    TResultContainerList list_{};
};

// A recognisable content that is neither empty nor a certificate, so a test can tell an output
// left alone from one that was cleared.
std::vector<unsigned char> const kKept{1, 2, 3};

// The first call must come before the storage is constructed, since it covers a bus without such a
// module. The empty lookup is then tried with a module present, and the empty call list shows that
// the module was not even asked.
TEST(CertificateStorage, WithoutLookupOrModuleTheOutputStays) {
    std::vector<unsigned char> out = kKept;
    rfid::cert::getCertificateFromStorage("DE-DS-1", out);  // no module
    EXPECT_EQ(out, kKept);
    StorageModule storage({{"DE-DS-1", signer().der}});
    rfid::cert::getCertificateFromStorage("", out);
    EXPECT_EQ(out, kKept);
    EXPECT_TRUE(storage.module().calls.empty());
}

TEST(CertificateStorage, AnswersOfTheModule) {
    struct Case {
        char const* name;
        std::string lookup;
        int answer;
        std::vector<unsigned char> expected;
    };
    // Once the module has been asked, the output is replaced in each case: by the certificate on
    // success, by nothing otherwise. The last two rows use a known key, so the module does supply
    // a list, and the non-zero answer alone must cause it to be ignored.
    std::vector<Case> const cases = {
        {"known key", "DE-DS-1", 0, signer().der},
        {"unknown key", "DE-DS-2", 0, {}},
        {"a path is just another unknown key", "../../etc/ssl/certs/DE-DS-1", 0, {}},
        {"not handled", "DE-DS-1", 1, {}},
        {"a failure code of the module", "DE-DS-1", 5, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new storage per case starts with no recorded calls, which the count of one below
        // relies on.
        StorageModule storage({{"DE-DS-1", signer().der}}, c.answer);
        std::vector<unsigned char> out = kKept;
        rfid::cert::getCertificateFromStorage(c.lookup, out);
        EXPECT_EQ(out, c.expected);
        // Fatal, because the next two lines read the first call.
        ASSERT_EQ(storage.module().calls.size(), 1u);
        EXPECT_EQ(storage.module().calls[0].command, ePC_RFID_CertificateStorage);
        EXPECT_EQ(std::string(storage.module().calls[0].data), c.lookup);
    }
}

// A chip session in the serialiser's JSON form: applications of (type, files of (type, Data)).
struct File {
    int type;
    Json::Value data;  // null for a file without a certificate
};
struct Application {
    int type;
    std::vector<File> files;
};

// An application {1, {{14, "x"}}} becomes an entry with Type 1 and a Files array whose single file
// has Type 14 and "x" under SecurityObject_Certificates, Certificate_Data, Data.
std::string sessionJson(std::vector<Application> const& applications) {
    Json::Value root(Json::objectValue);
    // Indexing creates the missing objects on the way down. The reference stays valid because
    // nothing else in root is changed while the list is filled.
    Json::Value& list = root["RFID_BINARY_DATA"]["RFID_Session_Data"]["Applications"] =
        Json::Value(Json::arrayValue);
    for (Application const& a : applications) {
        Json::Value application(Json::objectValue);
        // Zero stands for an application whose Type member is left out altogether.
        if (a.type != 0) {
            application["Type"] = a.type;
        }
        application["Files"] = Json::Value(Json::arrayValue);
        for (File const& f : a.files) {
            Json::Value file(Json::objectValue);
            file["Type"] = f.type;
            // A null value omits the whole certificate branch, which differs from a branch holding
            // an empty string.
            if (!f.data.isNull()) {
                file["SecurityObject_Certificates"]["Certificate_Data"]["Data"] = f.data;
            }
            application["Files"].append(file);
        }
        list.append(application);
    }
    return common::container::jsoncpp::convert(root);
}

// The member order matters: records takes the address of info, and holder refers to records
// without copying. Members are destroyed in reverse order, so nothing referred to goes away first.
// Do not copy an instance or resize records.
struct ChipRecords {
    TDocBinaryInfo info{};
    std::vector<TResultContainer> records{paravon_test::resultRecord(RFID_ResultType_RFID_BinaryData, &info)};
    RclHolder holder;
    ChipRecords() { holder.addNoCopy(records); }
};

// The numbers equal the Type values used in the session JSON of these tests, so {kEPassport,
// kSecurityObject} matches a file of type 14 in an application of type 1.
constexpr auto kEPassport = static_cast<eRFID_Application_Type>(1);
constexpr auto kEId = static_cast<eRFID_Application_Type>(2);
constexpr auto kSecurityObject = static_cast<eRFID_DataFile_Type>(14);
constexpr auto kOtherSecurityObject = static_cast<eRFID_DataFile_Type>(22);

TEST(SessionCertificate, SearchOrder) {
    std::string const first = signer().base64;
    std::string const second = otherSigner().base64;
    // The pairs (1, 14) and (2, 22). They act as a filter; their order gives no priority.
    Wanted const both{{kEPassport, kSecurityObject}, {kEId, kOtherSecurityObject}};
    struct Case {
        char const* name;
        std::vector<Application> session;
        Wanted wanted;
        std::vector<unsigned char> expected;
    };
    // The search follows the session's order: with application 2 listed before application 1, the
    // second certificate wins although its pair is wanted last. A matching file without usable
    // Data does not end the search. In the "matched as a whole" row, 22 sits in application 1 and
    // 14 in application 2, so neither combination is wanted. Where nothing is found, the output is
    // emptied, not left at kKept.
    std::vector<Case> const cases = {
        {"one match", {{1, {{14, first}}}}, both, signer().der},
        {"the first application wins", {{1, {{14, first}}}, {2, {{22, second}}}}, both, signer().der},
        {"the first application wins whatever the wanted order",
         {{2, {{22, second}}}, {1, {{14, first}}}},
         both,
         otherSigner().der},
        {"empty Data is passed over", {{1, {{14, ""}, {14, second}}}}, both, otherSigner().der},
        {"Data that is no base64 is passed over",
         {{1, {{14, "not base64!"}, {14, first}}}},
         both,
         signer().der},
        {"Data of another kind is passed over", {{1, {{14, 42}, {14, first}}}}, both, signer().der},
        {"the next application after an empty one",
         {{1, {{14, ""}}}, {2, {{22, second}}}},
         both,
         otherSigner().der},
        {"a file without certificate data", {{1, {{14, Json::Value()}}}}, both, {}},
        {"an application without type", {{0, {{14, first}}}}, both, {}},
        {"no wanted pair", {{1, {{14, first}}}}, {}, {}},
        {"pairs are matched as a whole", {{1, {{22, first}}}, {2, {{14, second}}}}, both, {}},
        {"no applications", {}, both, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ChipRecords chip;
        // Not passed to the call; its existence during the call is what makes it available, so it
        // must be constructed first and stay in scope.
        paravon_test::ChipJsonSerializer serializer(sessionJson(c.session));
        std::vector<unsigned char> out = kKept;
        rfid::cert::getDSCertificateFromSession(chip.holder, c.wanted, out);
        EXPECT_EQ(out, c.expected);
        // One serialisation per search, even when several files or applications are examined.
        EXPECT_EQ(serializer.calls, 1);
    }
}

TEST(SessionCertificate, WithoutChipDataOrSerializer) {
    Wanted const wanted{{kEPassport, kSecurityObject}};
    std::string const json = sessionJson({{1, {{14, signer().base64}}}});
    {
        // No chip binary-data record: the serialiser is not asked.
        paravon_test::ChipJsonSerializer serializer(json);
        RclHolder empty;
        std::vector<unsigned char> out = kKept;
        rfid::cert::getDSCertificateFromSession(empty, wanted, out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(serializer.calls, 0);
    }
    {
        // The serialiser of the previous block is gone here, so the chip record is present with
        // nothing to turn it into JSON.
        ChipRecords chip;
        std::vector<unsigned char> out = kKept;
        rfid::cert::getDSCertificateFromSession(chip.holder, wanted, out);  // no serialiser
        EXPECT_TRUE(out.empty());
    }
    // The texts go from unparsable, through a root of the wrong kind, to objects where the
    // Applications or Files array is expected. Each must give an empty output and no exception.
    for (char const* text :
         {"", "not json", "[1,2]", R"({"RFID_BINARY_DATA":{"RFID_Session_Data":{"Applications":{}}}})",
          R"({"RFID_BINARY_DATA":{"RFID_Session_Data":{"Applications":[{"Type":1,"Files":{}}]}}})"}) {
        SCOPED_TRACE(text);
        ChipRecords chip;
        paravon_test::ChipJsonSerializer serializer(text);
        std::vector<unsigned char> out = kKept;
        rfid::cert::getDSCertificateFromSession(chip.holder, wanted, out);
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
