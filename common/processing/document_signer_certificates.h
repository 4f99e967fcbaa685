// The bytes of a document-signer certificate that a chip check needs: from a certificate storage
// reached over the module bus by a lookup text, or as the chip itself carried it in its session.
// A certificate from the chip is only data: it proves nothing until it chains to the issuing
// country's signing authority, which the chip status judges, so callers must not trust it as is.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/container/records_rfid.h"
#include "common/container/vendor_enums.h"

namespace common::container {
class RclHolder;
}

namespace rfid::cert {

// Asks the storage module (command 12526) for the certificate keyed by `lookup`; the text goes to
// the module as it is and is never read here. Without a lookup text or a module for the command
// `out` stays as it was; otherwise it is emptied and receives the bytes of the first byte-array
// record of the module's answer when the module handled the call.
void getCertificateFromStorage(std::string const& lookup, std::vector<unsigned char>& out);

// The certificate (base64-decoded) of the first file that matches a wanted (application type, file
// type) pair, in application, file and wanted order, read from the chip-data serialiser's JSON of
// the first chip binary-data record. `out` is emptied first and stays empty when none is found.
void getDSCertificateFromSession(
    common::container::RclHolder const& results,
    std::vector<std::pair<eRFID_Application_Type, eRFID_DataFile_Type>> const& wanted,
    std::vector<unsigned char>& out);

}  // namespace rfid::cert
