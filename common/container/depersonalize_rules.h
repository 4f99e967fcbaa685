// Rules for making personal data on page images unreadable: which documents a rule applies to
// (country, document code, document id) and what it hides (text fields, graphic fields, the
// machine-readable zone, fixed areas of a document format). Plain data, read from JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/container/geometry.h"

// A fixed area of a document format, in millimetres from the page's bottom-left corner, y upward.
struct _AreaToHide {
    int32_t format = 0;
    tagRECT area{};
};

// One rule. Empty strings, a document id of 0 and empty lists mean "any" / "nothing".
struct _FieldToHide {
    std::string country;
    std::string doc;
    int32_t docId = 0;
    bool allTextFields = false;
    std::vector<int> textFieldTypes;  // compared with the low 16 bits of a text field's type
    bool allGraphicFields = false;
    std::vector<int> graphicFieldTypes;  // compared with a graphic field's whole type
    std::vector<_AreaToHide> areas;
};
