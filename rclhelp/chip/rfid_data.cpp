// Chip data reached through a holder: the session's data files by application and file type, and
// the certificate details read from the chip-data serialiser's JSON. JSON from the serialiser is
// read with type checks, so a member of an unexpected kind reads as absent instead of throwing.
#include "rclhelp/chip/rfid_data.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/container/copy_conventions.h"
#include "common/container/json/rfid_serializer.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/jsoncpp_lookup.h"
#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"
#include "common/strings/base64.h"

namespace rclhelp::rfid {

namespace {

constexpr char const* kSecurityObjectsPath = "RFID_BINARY_DATA|RFID_Session_Data|SecurityObjects";
constexpr char const* kAuthenticationInfoPath = "RFID_BINARY_DATA|RFID_Authentication_Info";
constexpr char const* kCountryAttribute = "id-countryName (2.5.4.6)";
constexpr char const* kAuthenticationDateFormat = "YYMMDDhhmmssZ";
constexpr int kSignerCertificate = 3;
constexpr size_t kCountryLength = 3;

// One shared null that lives until the program ends, so `member` can return a reference to it for
// an absent member without the reference dangling.
Json::Value const& nullValue() {
    static Json::Value const value;
    return value;
}

// Looks a member up without throwing: a value that is not an object, and a name it lacks, both
// give the shared null. Calls can therefore be nested without checks between them, as a null
// passed in comes out as a null again. The returned reference points into `object`, which must
// stay alive while it is used.
Json::Value const& member(Json::Value const& object, char const* name) {
    if (!object.isObject()) {
        return nullValue();
    }
    Json::Value const* const found = object.find(name, name + std::char_traits<char>::length(name));
    return found != nullptr ? *found : nullValue();
}

// Numbers and booleans are turned into text; null, arrays and objects give an empty string,
// because converting an array or object with asString would throw.
std::string textOf(Json::Value const& value) {
    if (value.isString() || value.isNumeric() || value.isBool()) {
        return value.asString();
    }
    return {};
}

// A number outside the int range or a text such as "3" gives 0, which is none of the certificate
// types handled below.
int intOf(Json::Value const& value) {
    return value.isInt() ? value.asInt() : 0;
}

// Each element of `array` when it is an array.
template <class Visit>
void forEach(Json::Value const& array, Visit visit) {
    // Anything but an array counts as having no elements, so the nested walks over certificates
    // need no checks of their own.
    if (!array.isArray()) {
        return;
    }
    for (Json::Value const& element : array) {
        visit(element);
    }
}

// A null time leaves `out` as it was, so a value read from an earlier certificate survives a later
// one without that date. A time that is present replaces both halves of the pair, with empty texts
// for members it lacks.
void readValidity(Json::Value const& time, std::pair<std::string, std::string>& out) {
    if (!time.isNull()) {
        out = {textOf(member(time, "Data")), textOf(member(time, "Format"))};
    }
}

// The source here has a bare date without a format beside it, so the format is supplied from the
// constant. It is set only along with a date: an absent date makes both halves empty, so a caller
// never gets a format with nothing to apply it to.
void readAuthenticationDate(Json::Value const& date, std::pair<std::string, std::string>& out) {
    out.first = textOf(date);
    out.second = out.first.empty() ? std::string() : kAuthenticationDateFormat;
}

// Stops at the first record of the type and does not look at its payload, so a first record with a
// null payload is returned even when a later one has data.
TResultContainer const* firstBinaryData(const common::container::RclHolder& holder) {
    for (TResultContainer const* container : holder.getRcList()) {
        if (container->result_type == RFID_ResultType_RFID_BinaryData) {
            return container;
        }
    }
    return nullptr;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// The result points at the payload the container refers to; nothing is copied, and the caller must
// not free it.
TDocBinaryInfo* obtainBinaryInfo(const common::container::RclHolder& holder) {
    TResultContainer const* const container = firstBinaryData(holder);
    return container != nullptr ? static_cast<TDocBinaryInfo*>(container->buffer) : nullptr;
}

TRFID_Session* obtainSessionRFID(const common::container::RclHolder& holder) {
    TDocBinaryInfo const* const info = obtainBinaryInfo(holder);
    return info != nullptr ? findSessionRFID(*info) : nullptr;
}

// The parameter is a copy of the outer record, but its item array is still the caller's, so the
// returned session stays valid after the call for as long as the caller's data does.
TRFID_Session* findSessionRFID(TDocBinaryInfo info) {
    size_t const count = common::container::walkCount(info.nFields, info.pArrayFields);
    for (size_t i = 0; i < count; ++i) {
        TBinaryData const& item = info.pArrayFields[i];
        // Type and length must both match before the bytes are viewed as a session; an item of
        // type 701 with another length is passed over and the search goes on.
        if (item.FieldType == kSessionFieldType && item.Buf_Length == kSessionLength) {
            return reinterpret_cast<TRFID_Session*>(item.Buffer);
        }
    }
    return nullptr;
}

// Walks down from the binary items to the session, its applications and their files, and stops at
// the first usable file. Some findings end the whole search with -1 instead of moving on: a null
// session, a matching application without a file list, and a matching file of length 0. A matching
// file with null data is merely skipped, so a later file of the same type can still be returned.
int getRFIDBinaryData(const common::container::RclHolder& holder, eRFID_Application_Type application,
                      eRFID_DataFile_Type file, std::string& out) {
    TDocBinaryInfo const* const info = obtainBinaryInfo(holder);
    if (info == nullptr) {
        return -1;
    }
    size_t const count = common::container::walkCount(info->nFields, info->pArrayFields);
    for (size_t i = 0; i < count; ++i) {
        TBinaryData const& item = info->pArrayFields[i];
        if (item.FieldType != kSessionFieldType) {
            continue;
        }
        auto const* const session = reinterpret_cast<TRFID_Session const*>(item.Buffer);
        if (session == nullptr) {
            return -1;
        }
        for (TRFID_Application const* app : common::container::rfid::entries(session->Applications)) {
            if (app == nullptr || app->Type != application) {
                continue;
            }
            if (app->Files == nullptr) {
                return -1;
            }
            for (TRFID_DataFile const* dataFile : common::container::rfid::entries(app->Files)) {
                if (dataFile == nullptr || dataFile->Type != file || dataFile->Data == nullptr) {
                    continue;
                }
                if (dataFile->DataLength == 0) {
                    return -1;
                }
                // Stored data may be base64 text or raw bytes, and nothing in the record tells
                // which, so decoding is tried first. An empty result counts as a failure even when
                // the status is Success; the stored bytes are then handed out unchanged.
                common::base64::Decoder decoder(dataFile->Data, dataFile->DataLength,
                                                common::Base64Rfc4648::Standard);
                std::string decoded = decoder.toString();
                if (!decoded.empty() && decoder.lastDecodeStatus() == common::base64::Decoder::Success) {
                    // `out` is written only here and in the fallback, both after the last check
                    // that can fail, which keeps the caller's value intact on -1.
                    out = std::move(decoded);
                } else {
                    out.assign(reinterpret_cast<char const*>(dataFile->Data), dataFile->DataLength);
                }
                return 0;
            }
        }
    }
    return -1;
}

// Fills the six outputs from one of two places in the serialised JSON. The certificate chains
// under the security objects are preferred; the authentication info is read only when there is no
// such array. All outputs are cleared first, so each early return leaves them empty and no value
// of a former call remains.
void getValidityPeriodAndCountryNamesFromCertificate(const common::container::RclHolder& holder,
                                                     std::pair<std::string, std::string>& validFrom,
                                                     std::pair<std::string, std::string>& validTo,
                                                     std::string& issuerCountry, std::string& subjectCountry,
                                                     std::string& chainIssuerCountry,
                                                     std::string& chainSubjectCountry) {
    validFrom = {};
    validTo = {};
    issuerCountry.clear();
    subjectCountry.clear();
    chainIssuerCountry.clear();
    chainSubjectCountry.clear();

    TResultContainer const* const container = firstBinaryData(holder);
    IRFIDJson* const serializer = rfidserialize::getSerializer();
    if (container == nullptr || serializer == nullptr) {
        return;
    }
    // Owns the whole tree that the references below point into, so it must live until the last of
    // them has been read.
    Json::Value const root = common::container::jsoncpp::convert(serializer->ToJsonText(container));
    if (root.isNull() || !root.isObject()) {
        return;
    }

    Json::Value const& securityObjects = common::jsoncpp::getValue(root, kSecurityObjectsPath, true);
    if (securityObjects.isArray()) {
        // Each certificate of a type overwrites what an earlier one of that type gave, so the last
        // in array order decides. Countries are assigned even when empty, whereas a missing date
        // keeps the earlier one: with two certificates of type 3, the second lacking "Validity",
        // the dates come from the first and the countries from the second.
        forEach(securityObjects, [&](Json::Value const& securityObject) {
            forEach(member(securityObject, "SignerInfos"), [&](Json::Value const& signerInfo) {
                forEach(member(signerInfo, "CertificateChain"), [&](Json::Value const& certificate) {
                    int const type = intOf(member(certificate, "Type"));
                    if (type == kSignerCertificate) {
                        Json::Value const& validity = member(certificate, "Validity");
                        readValidity(member(validity, "NotBefore"), validFrom);
                        readValidity(member(validity, "NotAfter"), validTo);
                        issuerCountry = getCountryCodeFromAttributes(member(certificate, "Issuer"));
                        subjectCountry = getCountryCodeFromAttributes(member(certificate, "Subject"));
                    } else if (type == 1 || type == 2) {
                        chainIssuerCountry = getCountryCodeFromAttributes(member(certificate, "Issuer"));
                        chainSubjectCountry = getCountryCodeFromAttributes(member(certificate, "Subject"));
                    }
                });
            });
        });
        // An array of security objects settles the source even if it is empty or has no matching
        // certificate; the authentication info is not consulted then.
        return;
    }

    // This source describes a single signer, so the chain countries stay empty. Its names are
    // plain texts and not attribute lists, which is why getCountryCodeFromMember reads them here.
    Json::Value const& authentication = common::jsoncpp::getValue(root, kAuthenticationInfoPath, true);
    Json::Value const& signerInfo = member(member(authentication, "SignerInfos"), "SignerInfo");
    if (authentication.isNull() || signerInfo.isNull()) {
        return;
    }
    readAuthenticationDate(member(signerInfo, "ValidFrom"), validFrom);
    readAuthenticationDate(member(signerInfo, "ValidTo"), validTo);
    issuerCountry = getCountryCodeFromMember(member(signerInfo, "Issuer"));
    subjectCountry = getCountryCodeFromMember(member(signerInfo, "Subject"));
}

// The first country attribute ends the search, even when its value is missing and the result is
// therefore empty.
std::string getCountryCodeFromAttributes(const Json::Value& name) {
    Json::Value const& attributes = member(name, "Attributes");
    if (!attributes.isArray() || attributes.empty()) {
        return {};
    }
    for (Json::Value const& attribute : attributes) {
        if (textOf(member(attribute, "Type")) == kCountryAttribute) {
            return textOf(member(member(attribute, "Value"), "Data"));
        }
    }
    return {};
}

// Takes one comma-separated piece at a time, trims blanks around key and value, and returns at the
// first piece whose key is C in either case. "CN=Signer, C = de" gives "de": the first piece has a
// two-letter key, the second is trimmed to the key "C" and the value "de". The value keeps its
// case.
std::string getCountryCodeFromMember(const Json::Value& name) {
    std::string const text = textOf(name);
    size_t start = 0;
    // `start` may equal the size, as after a trailing comma; that piece is empty and matches
    // nothing. The last piece sets `end` to the size, so `start` becomes size + 1 and the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        size_t first = start;
        while (first < end && isSpace(text[first])) {
            ++first;
        }
        size_t const equals = text.find('=', first);
        // The search for '=' is not limited to the piece, so a hit beyond `end` belongs to a later
        // one. In "DE, C=FR" the first piece ends at 2 while '=' is found at 5, so it is skipped
        // as having no key.
        if (equals != std::string::npos && equals < end) {
            size_t keyEnd = equals;
            while (keyEnd > first && isSpace(text[keyEnd - 1])) {
                --keyEnd;
            }
            // The length test keeps keys such as "CN" out. The cast is needed because toupper is
            // undefined for a negative char.
            if (keyEnd - first == 1 && std::toupper(static_cast<unsigned char>(text[first])) == 'C') {
                size_t valueStart = equals + 1;
                while (valueStart < end && isSpace(text[valueStart])) {
                    ++valueStart;
                }
                size_t valueEnd = end;
                while (valueEnd > valueStart && isSpace(text[valueEnd - 1])) {
                    --valueEnd;
                }
                // Cuts at three characters, so "C=Utopia" gives "Uto". An empty value returns an
                // empty string and ends the search too.
                return text.substr(valueStart, std::min(kCountryLength, valueEnd - valueStart));
            }
        }
        start = end + 1;
    }
    return {};
}

}  // namespace rclhelp::rfid
