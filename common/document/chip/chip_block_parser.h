// The data block read from the chip of a Chinese resident identity card, turned into result
// containers: a text result of nine fields (UCS-2 text at fixed offsets) and, when the photo can be
// decoded, a graphics result. Block layout: 7 header bytes, 256 text bytes, 1024 photo bytes.
#pragma once

#include <string>

#include "common/container/records_text.h"
#include "legacy/doc_graphic_info.h"
#include "legacy/recognized_text_doc.h"

namespace common::container {
class RclHolder;
}

namespace common::chipparser {

inline constexpr size_t kHeaderSize = 7;
inline constexpr size_t kTextSize = 256;
inline constexpr size_t kPhotoSize = 1024;
inline constexpr size_t kBlockSize = kHeaderSize + kTextSize + kPhotoSize;

// Parse results.
inline constexpr int kParsed = 0;
inline constexpr int kBlockTooShort = 1;  // nothing added: the text block is incomplete
inline constexpr int kPhotoMissing = 2;   // the text result was added, the photo is cut short
inline constexpr int kPhotoNotDecoded = 1;

// Decodes `block` from base64 (the text itself is the block when that yields no bytes), adds the
// text result (type 17) and, when the photo decodes, the graphics result (type 6) to `holder` as
// copies the holder owns. A block shorter than the layout answers without reading past its end.
int Parse_CHN_ID_Data(std::string& block, common::container::RclHolder& holder);

// Cuts `length` bytes at `offset` out of the text block (fewer at its end), converts them and
// appends a field of `fieldType` to `doc`. 1, appending nothing, when `offset` lies beyond the
// block; else 0.
int processField(int fieldType, int offset, int length, std::string& textBlock, CRecognizedTextDoc& doc);

// Fills a zeroed field record: type and name, language 2052 for the text fields of the table,
// origin 800, comparison on, the value as trimmed UTF-8 and the table's mask. The text and mask
// are allocated by the record conventions, so the container release functions free them.
void initTextField(int fieldType, std::wstring& value, TDocVisualExtendedField& out);

// One character per 2-byte little-endian unit; a trailing odd byte is dropped.
std::wstring getWField(const std::string& ucs2);
// "0", "1" and "2" by the national sex codes; empty for anything else.
std::wstring getSex(std::string code);
// The ethnic group of a two-digit national code; empty for a code not in the table.
std::wstring getNationality(std::string code);

// Decodes the chip's photo (base64 of the stored bytes) into `field`. The chip keeps the photo in
// a compressed form no decoder here reads, so this answers kPhotoNotDecoded and leaves the field.
int readImageData(std::string& base64Photo, CDocGraphicField& field);

}  // namespace common::chipparser
