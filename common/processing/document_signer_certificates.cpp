// Document-signer certificates from the storage module and from the chip session's JSON. The
// storage answers 0 when it handled the lookup (1 means no module took the call), and "Data" that
// is no valid base64 counts as absent, so the search goes on to the next candidate.
#include "common/processing/document_signer_certificates.h"

#include <json/value.h>

#include "common/container/json/rfid_serializer.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/jsoncpp_lookup.h"
#include "common/container/rcl_holder.h"
#include "common/modularity/module_gateway.h"
#include "common/strings/base64.h"
#include "rclhelp/payload_access.h"

namespace rfid::cert {

namespace {

// The "|" parts the member names that lead from the root of the session JSON down to the array of
// applications.
constexpr char const* kApplicationsPath = "RFID_BINARY_DATA|RFID_Session_Data|Applications";

// The value is static because member() hands out references: a null value built inside a call
// would be gone before the caller could read it.
Json::Value const& nullValue() {
    static Json::Value const value;
    return value;
}

// Any value that is not an object gives the shared null, and null is itself no object, so calls
// can be nested without checks: a missing outer member simply makes the inner lookup null too. The
// result points into `object`, which must outlive it.
Json::Value const& member(Json::Value const& object, char const* name) {
    if (!object.isObject()) {
        return nullValue();
    }
    Json::Value const* const found = object.find(name, name + std::char_traits<char>::length(name));
    return found != nullptr ? *found : nullValue();
}

// 0 stands for "no usable type": a missing member, a text such as "5" or a number beyond the range
// of int all give it, and the search skips such entries.
int typeOf(Json::Value const& object) {
    Json::Value const& type = member(object, "Type");
    return type.isInt() ? type.asInt() : 0;
}

// The certificate bytes of a "Data" text; empty for an empty text or one that is no base64.
std::vector<unsigned char> decodeCertificate(Json::Value const& certificateData) {
    Json::Value const& data = member(certificateData, "Data");
    if (!data.isString() || data.asString().empty()) {
        return {};
    }
    common::base64::Decoder decoder(data.asString(), common::Base64Rfc4648::Standard);
    std::vector<unsigned char> bytes = decoder.toBytes();
    // The status belongs to the decoding that toBytes() has just done, so it is read afterwards.
    // Bytes from a failed decoding are dropped rather than returned in part.
    if (decoder.lastDecodeStatus() != common::base64::Decoder::Success) {
        return {};
    }
    return bytes;
}

}  // namespace

void getCertificateFromStorage(std::string const& lookup, std::vector<unsigned char>& out) {
    if (lookup.empty() || !moduleprocessgl::isCommandSupported(ePC_RFID_CertificateStorage)) {
        return;
    }
    // Emptied before the call, so that bytes from an earlier lookup cannot pass for the answer
    // when the module does not finish with ePCR_Done.
    out.clear();
    common::container::RclHolder answer;
    if (moduleprocessgl::process(ePC_RFID_CertificateStorage, lookup, answer) == ePCR_Done) {
        std::vector<uint8_t> bytes;
        rclhelp::getFirstByteArray(answer, bytes);
        out.assign(bytes.begin(), bytes.end());
    }
}

void getDSCertificateFromSession(
    common::container::RclHolder const& results,
    std::vector<std::pair<eRFID_Application_Type, eRFID_DataFile_Type>> const& wanted,
    std::vector<unsigned char>& out) {
    out.clear();
    std::vector<TResultContainer*> const chipData = results.getRcList(RFID_ResultType_RFID_BinaryData);
    if (chipData.empty()) {
        return;
    }
    Json::Value root;
    // Without a serialiser `root` stays null and the check below ends the search with `out` empty.
    if (IRFIDJson* const serializer = rfidserialize::getSerializer()) {
        root = common::container::jsoncpp::convert(serializer->ToJsonText(chipData.front()));
    }
    if (root.isNull() || !root.isObject()) {
        return;
    }
    // This refers into `root`, so `root` has to live until the loops are done.
    Json::Value const& applications = common::jsoncpp::getValue(root, kApplicationsPath, true);
    if (!applications.isArray()) {
        return;
    }
    for (Json::Value const& application : applications) {
        int const applicationType = typeOf(application);
        Json::Value const& files = member(application, "Files");
        if (applicationType == 0 || !files.isArray()) {
            continue;
        }
        for (Json::Value const& file : files) {
            int const fileType = typeOf(file);
            Json::Value const& certificateData =
                member(member(file, "SecurityObject_Certificates"), "Certificate_Data");
            if (fileType == 0 || certificateData.isNull()) {
                continue;
            }
            for (auto const& [wantedApplication, wantedFile] : wanted) {
                if (static_cast<uint32_t>(applicationType) != static_cast<uint32_t>(wantedApplication) ||
                    static_cast<uint32_t>(fileType) != static_cast<uint32_t>(wantedFile)) {
                    continue;
                }
                out = decodeCertificate(certificateData);
                // `out` doubles as the "found" flag: bytes in it end all three loops, while a
                // matching file whose data does not decode leaves it empty and the search moves
                // on.
                if (!out.empty()) {
                    break;
                }
            }
            if (!out.empty()) {
                break;
            }
        }
        if (!out.empty()) {
            return;
        }
    }
}

}  // namespace rfid::cert
