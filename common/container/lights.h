// Illuminations of the document reader: their names, the white and infrared families in order
// of preference, the search for the best page image of a wanted light, and the fixed groups of
// result types that other components handle as one.
#pragma once

#include <string>
#include <vector>

#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace quorvex::light {

// White_Full, White_Front, White_Side, White_Top, Transmitted, White_Special.
std::vector<eZAVO_Lights> whiteGroup();
// IR_Full, IR_Front, IR_Side, IR_Top, Transmitted_IR, IR_870_Obl.
std::vector<eZAVO_Lights> irGroup();
// The infrared group followed by White_Gray.
std::vector<eZAVO_Lights> irExGroup();
// The white group followed by the infrared group.
std::vector<eZAVO_Lights> whiteAndIrGroup();

// The first list followed by the second, duplicates kept.
std::vector<eZAVO_Lights> unite(std::vector<eZAVO_Lights> const& first,
                                std::vector<eZAVO_Lights> const& second);
bool contains(std::vector<eZAVO_Lights> const& lights, eZAVO_Lights light);

// The white or infrared group the light belongs to; any other light is a group of its own.
std::vector<eZAVO_Lights> lightGroup(eZAVO_Lights light);

// Whether the record's whole light word is a white light; `container` is not null.
bool IsWhite(TResultContainer* container);

// The name of a single light (or of White_Holo); "<unknown>" for anything else.
std::string LightToString(eZAVO_Lights light);

// The raw image of the page image (result type 1) that best stands for `light`: the exact light
// first, then the light's family in group order, widened by the flags. Null when none fits.
// The image belongs to the list's owner.
TRawImageContainer* findImageUsingLightGroup(TResultContainerList const& list, eZAVO_Lights light,
                                             bool grayForIr, bool grayForWhite, bool irForWhite,
                                             bool whiteForIr);

}  // namespace quorvex::light

namespace common::container {

// Document information: 15, 36, 37, 33, 16, 98, 51, 95, 75, 82, 111.
std::vector<int> documentInfoContainerTypes();
// Chip reading: 101, 102, 103, 104, 105, 48, 109.
std::vector<int> rfidContainerTypes();
// Machine-readable zone: 3, 7, 87, 66, 61.
std::vector<int> mrzContainerTypes();
// Common processing: 35, 32, 38, 34.
std::vector<int> processCommonContainerTypes();

bool isRfidContainer(int type);

}  // namespace common::container
