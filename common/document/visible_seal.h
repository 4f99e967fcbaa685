// Tests on the decoded bytes of one barcode: whether they are a visible digital seal (the binary
// form with its 0xDC magic, or the JSON form of a non-constrained seal), and whether they carry a
// signature that has to be checked before the content can be trusted.
#pragma once

#include <vector>

namespace common::vds {

// A seal in text form is a JSON object with "data" and "sig" whose "data" has "hdr" and "msg";
// in binary form at least two bytes, 0xDC and then 0x02 or 0x03.
bool isVDS(const std::vector<unsigned char>& bytes);

// True for six ";"-separated parts whose fourth decodes (base64) to a text with "AUT" first at
// index 2 and a "<"; for "IDB1" texts without spaces whose fifth character is "A" to "D"; for
// "DC0" texts longer than 22 characters; and for at least 20 bytes beginning 0xDC 0x04.
bool needBarcodeSignatureCheck(const std::vector<unsigned char>& bytes);

}  // namespace common::vds
