// Barcode keywords of a request and the reader's internal kind codes.
#include "rclhelp/barcode_kinds.h"

#include <json/value.h>

#include <map>
#include <utility>

#include "common/container/jsoncpp_convert.h"
#include "common/strings/string_utils.h"

namespace rclhelp::barcode {
namespace {

using KindMap = std::map<std::string, eBarCodeType>;

// The map is keyed by keyword, so a walk over it runs in alphabetical order of the keywords and
// not in the order written here: BCT_CODABAR comes first and BCT_UPCE last. That is the order in
// which BCT_ALL_1D adds its 13 kinds.
KindMap oneDimensional() {
    return {{"BCT_CODE128", BCT_CODE128}, {"BCT_CODE39", BCT_CODE39},   {"BCT_EAN8", BCT_EAN8},
            {"BCT_ITF", BCT_ITF},         {"BCT_STF", BCT_STF},         {"BCT_MTF", BCT_MTF},
            {"BCT_IATA", BCT_IATA},       {"BCT_CODABAR", BCT_CODABAR}, {"BCT_UPCA", BCT_UPCA},
            {"BCT_CODE93", BCT_CODE93},   {"BCT_UPCE", BCT_UPCE},       {"BCT_EAN13", BCT_EAN13},
            {"BCT_CODE11", BCT_CODE11}};
}

KindMap twoDimensional() {
    return {{"BCT_AZTEC", BCT_AZTEC},
            {"BCT_QRCODE", BCT_QRCODE},
            {"BCT_DATAMATRIX", BCT_DATAMATRIX},
            {"BCT_PDF417", BCT_PDF417},
            {"BCT_JABCODE", BCT_JABCODE}};
}

}  // namespace

void getBarcodesListFromDoBarcodes(std::string const& text, std::vector<eBarCodeType>& out) {
    // Clearing comes before the early returns, so a request without a usable list leaves `out`
    // empty instead of holding the kinds of a former call.
    out.clear();
    // Most requests name no barcode kinds at all: spare them the parse.
    if (text.find("doBarcodes") == std::string::npos) {
        return;
    }
    // `params` and `list` below are references into this value, so it has to outlive them. Being
    // const, it answers a lookup of an absent member with a null value instead of inserting one,
    // and the type checks then end the call.
    Json::Value const value = common::container::jsoncpp::convert(text);
    if (text.empty() || value.empty() || !value.isObject()) {
        return;
    }
    // Members are read only from objects: the library refuses a lookup by name anywhere else.
    Json::Value const& params = value["processParam"];
    if (!params.isObject()) {
        return;
    }
    Json::Value const& list = params["doBarcodes"];
    if (!list.isArray()) {
        return;
    }
    KindMap const oneD = oneDimensional();
    KindMap const twoD = twoDimensional();
    for (Json::Value const& entry : list) {
        // A request's array may hold anything; only what converts to a text can name a kind.
        if (entry.isObject() || entry.isArray()) {
            continue;
        }
        // Upper-casing makes the match case-insensitive: "bct_qrcode" gives BCT_QRCODE (14). A
        // number or a null converts to a text as well, but to one that is in neither map, so it
        // adds nothing.
        std::string const keyword = common::StringUtils::toUpper(entry.asString());
        if (keyword == "BCT_ALL_1D") {
            for (auto const& [name, kind] : oneD) {
                out.push_back(kind);
            }
        } else if (auto const found = oneD.find(keyword); found != oneD.end()) {
            out.push_back(found->second);
        } else if (auto const found2 = twoD.find(keyword); found2 != twoD.end()) {
            out.push_back(found2->second);
        }
    }
}

eBarCodeType convertBarcodeType(BarcodeTypes_Internal kind) {
    // The two numberings follow no common formula, hence a table: 16 gives BCT_PDF417 (5), while
    // 65536 gives BCT_CODE11 (18). Codes are compared whole, so a combination of bits such as 3 (1
    // and 2 together) matches no pair and yields BCT_UNKNOWN.
    static constexpr std::pair<int32_t, eBarCodeType> kPairs[] = {
        {0, BCT_UNKNOWN},        {1, BCT_CODE128},   {2, BCT_CODE39},  {4, BCT_EAN8},      {8, BCT_ITF},
        {16, BCT_PDF417},        {32, BCT_STF},      {64, BCT_MTF},    {128, BCT_IATA},    {256, BCT_CODABAR},
        {512, BCT_UPCA},         {1024, BCT_CODE93}, {2048, BCT_UPCE}, {8192, BCT_QRCODE}, {16384, BCT_AZTEC},
        {32768, BCT_DATAMATRIX}, {65536, BCT_CODE11}};
    for (auto const& [internal, type] : kPairs) {
        if (internal == static_cast<int32_t>(kind)) {
            return type;
        }
    }
    return BCT_UNKNOWN;
}

}  // namespace rclhelp::barcode
