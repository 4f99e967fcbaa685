// Visible digital seal and signed-barcode tests over raw barcode bytes. The rules are tried in a
// fixed order and the first that answers true decides; none of them throws on arbitrary bytes.
#include "common/document/visible_seal.h"

#include <locale>
#include <string>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/strings/base64.h"
#include "common/strings/string_algorithms.h"

namespace common::vds {

namespace {

constexpr unsigned char kSealMagic = 0xDC;

bool hasMember(Json::Value const& value, char const* name) {
    return value.isObject() && value.isMember(name);
}

bool isSealText(std::string const& text) {
    Json::Value const root = common::container::jsoncpp::convert(text);
    if (!root.isObject() || root.empty() || !hasMember(root, "data") || !hasMember(root, "sig")) {
        return false;
    }
    Json::Value const& data = root["data"];
    return hasMember(data, "hdr") && hasMember(data, "msg");
}

// Six parts whose fourth carries the signature block of the issuing authority ("..AUT..<").
bool isAuthoritySignedText(std::string const& text) {
    std::vector<std::string> parts = common::string_utils::split(text, ';');
    if (parts.size() != 6) {
        return false;
    }
    std::string signature = parts[3];
    common::string_utils::trim(signature, std::locale());
    std::string const decoded =
        common::base64::Decoder(signature, common::Base64Rfc4648::Standard).toString();
    return !decoded.empty() && decoded.find("AUT") == 2 && decoded.find('<') != std::string::npos;
}

bool isSignedIdbText(std::string const& text) {
    if (text.size() < 5 || text.compare(0, 4, "IDB1") != 0 || text.find(' ') != std::string::npos) {
        return false;
    }
    char const kind = text[4];
    return kind >= 'A' && kind <= 'D';
}

}  // namespace

bool isVDS(const std::vector<unsigned char>& bytes) {
    if (isSealText(std::string(bytes.begin(), bytes.end()))) {
        return true;
    }
    return bytes.size() >= 2 && bytes[0] == kSealMagic && (bytes[1] & 0xFE) == 0x02;
}

bool needBarcodeSignatureCheck(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) {
        return false;
    }
    std::string const text(bytes.begin(), bytes.end());
    if (isAuthoritySignedText(text) || isSignedIdbText(text)) {
        return true;
    }
    if (text.size() > 22 && text.compare(0, 3, "DC0") == 0) {
        return true;
    }
    return bytes.size() >= 20 && bytes[0] == kSealMagic && bytes[1] == 0x04;
}

}  // namespace common::vds
