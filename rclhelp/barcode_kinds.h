// The barcode kinds a processing request restricts reading to (its "doBarcodes" keywords), and the
// reader's one-bit-per-kind internal codes mapped onto the same kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum eBarCodeType : int32_t {
    BCT_UNKNOWN = 0,
    BCT_CODE128 = 1,
    BCT_CODE39 = 2,
    BCT_EAN8 = 3,
    BCT_ITF = 4,
    BCT_PDF417 = 5,
    BCT_STF = 6,
    BCT_MTF = 7,
    BCT_IATA = 8,
    BCT_CODABAR = 9,
    BCT_UPCA = 10,
    BCT_CODE93 = 11,
    BCT_UPCE = 12,
    BCT_EAN13 = 13,
    BCT_QRCODE = 14,
    BCT_AZTEC = 15,
    BCT_DATAMATRIX = 16,
    BCT_CODE11 = 18,
    BCT_JABCODE = 19
};

// The reader's own kind codes, one bit per kind.
enum BarcodeTypes_Internal : int32_t {};

namespace rclhelp::barcode {

// The kinds listed under "processParam"."doBarcodes" of a request text, in array order with
// duplicates kept; "BCT_ALL_1D" stands for every one-dimensional kind. Unknown words, entries
// that are not texts and texts that do not parse give nothing.
void getBarcodesListFromDoBarcodes(std::string const& text, std::vector<eBarCodeType>& out);
// 0 for a code without a pair (4096 among them).
eBarCodeType convertBarcodeType(BarcodeTypes_Internal kind);

}  // namespace rclhelp::barcode
