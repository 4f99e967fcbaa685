// What the chip-reading library leaves in a holder's chip binary-data result (type 104): the
// binary record, the session record, the bytes of one data file of one application, and the
// validity and countries of the signing certificates. A certificate the chip carried is only data
// here: trusting it is the chip status's business (it checks the chain to the signing authority).
#pragma once

#include <string>
#include <utility>

#include <json/value.h>

#include "common/container/records_device.h"
#include "common/container/records_rfid.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp::rfid {

// Binary-data item of the session record: field type and record length.
inline constexpr int32_t kSessionFieldType = 701;
inline constexpr int32_t kSessionLength = 348;

// The payload of the first type-104 record (null when that payload is null), or null.
TDocBinaryInfo* obtainBinaryInfo(const common::container::RclHolder& holder);
// The session of the first 701/348 item of that payload, or null.
TRFID_Session* obtainSessionRFID(const common::container::RclHolder& holder);
TRFID_Session* findSessionRFID(TDocBinaryInfo info);

// The bytes of the first data file of type `file` with data in an application of type
// `application`: base64-decoded when they are valid base64, else as stored. 0 when found; -1,
// `out` unchanged, otherwise (a stored length of 0 and a null session record are -1 as well).
int getRFIDBinaryData(const common::container::RclHolder& holder, eRFID_Application_Type application,
                      eRFID_DataFile_Type file, std::string& out);

// Validity (date text, format text) and issuer and subject countries of the document-signer
// certificate, and the countries of the chain's other certificates, from the JSON that the
// registered chip-data serialiser writes for the type-104 record; all empty without one.
void getValidityPeriodAndCountryNamesFromCertificate(const common::container::RclHolder& holder,
                                                     std::pair<std::string, std::string>& validFrom,
                                                     std::pair<std::string, std::string>& validTo,
                                                     std::string& issuerCountry, std::string& subjectCountry,
                                                     std::string& chainIssuerCountry,
                                                     std::string& chainSubjectCountry);

// The "Value"."Data" text of the first attribute typed exactly "id-countryName (2.5.4.6)" in the
// name's "Attributes"; empty when there is none.
std::string getCountryCodeFromAttributes(const Json::Value& name);
// The country of a distinguished name written as text: the value (at most 3 characters) of the
// "C=" attribute wherever it stands among the comma-separated attributes; empty without one.
std::string getCountryCodeFromMember(const Json::Value& name);

}  // namespace rclhelp::rfid

// The two name readers are free functions of the library.
using rclhelp::rfid::getCountryCodeFromAttributes;
using rclhelp::rfid::getCountryCodeFromMember;
