// Field types and languages of the text and graphic results: their display names from the
// resource tables, a field's type set together with its name, full field types (an LCID in the
// high 16 bits), script classes of LCIDs, check-digit and checksum field pairs, and the codes
// that portrait kinds and barcode types map to.
#pragma once

#include <string>
#include <utility>

#include "common/container/records_graphics.h"
#include "common/container/records_text.h"
#include "common/container/vendor_enums.h"

namespace common {

// A field type with its language, ordered by type, then by language (both signed).
struct typeLcid {
    int32_t type;
    int32_t lcid;

    bool operator==(typeLcid const& other) const { return type == other.type && lcid == other.lcid; }
    bool operator<(typeLcid const& other) const {
        return type < other.type || (type == other.type && lcid < other.lcid);
    }
};

}  // namespace common

namespace common::field {

// Display names from "TextFieldName.json" (its members "TextFieldName" and "GraphicFieldName")
// and "LcidName.json", each table read once per process on its first successful read; "<unknown>"
// for a number the table lacks or while the table cannot be read (it is then looked for again on
// the next call). Safe to call from any thread.
std::string textFieldName(eVisualFieldType type);
std::string graphicFieldName(eGraphicFieldType type);
std::string lcidName(int lcid);

// Stores the whole type and names the field: `name`, or when it is empty the name of the type's
// low 16 bits. A name of 256 bytes or more leaves FieldName as it was.
void setFieldType(TDocVisualExtendedField& field, eVisualFieldType type, std::string const& name);
void setFieldType(TDocGraphicField& field, eGraphicFieldType type);

// (lcid << 16) | (type & 0xFFFF).
int getFullFieldType(eVisualFieldType type, eLcids lcid);
// (field type, LCID) of a full field type.
std::pair<int, int> splitFullFieldType(int fullType);

// The result type whose images a portrait kind is taken from: chip 103, live and detection input
// 32, external 35, any other kind 6.
eZAVO_ResultType getContTypeFromPortraitType(eInputFaceType type);

bool isHebrew(int lcid);
bool isKorean(int lcid);
bool isUrdu(int lcid);
bool isFarsi(int lcid);
// Arabic script, Urdu and Farsi included.
bool isArabic(int lcid);

// The one-character IATA code of a barcode type; empty for a type without one.
std::string convertBarcodeTypeToIATA(int barcodeType);

// The 21 field types that hold a check digit.
bool isCheckdigitFieldType(eVisualFieldType type);
// The check-digit types and the checksum types they pair with.
bool isChecksumFieldType(eVisualFieldType type);
// The checksum type paired with a check-digit type, else -1.
int convertTypeCheckdigitToChecksum(eVisualFieldType type);

}  // namespace common::field
