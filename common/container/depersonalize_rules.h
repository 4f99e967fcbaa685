// The rules of de-personalisation: which documents a rule applies to, which of their text and
// graphic fields are made unreadable, and fixed areas (millimetres) per document format. Rules
// arrive as JSON; a fresh rule hides nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/container/geometry.h"

#pragma pack(push, 4)

// One fixed area of a document format.
struct _AreaToHide {
    uint32_t format;  // the document format the area applies to
    tagRECT area;     // millimetres
};

#pragma pack(pop)

static_assert(sizeof(_AreaToHide) == 20);

struct _FieldToHide {
    std::string country;  // empty: any
    std::string doc;      // empty: any
    int32_t docId = 0;    // 0: any
    bool allTextFields = false;
    std::vector<unsigned int> textFieldTypes;
    bool allGraphicFields = false;
    std::vector<unsigned int> graphicFieldTypes;
    std::vector<_AreaToHide> areas;
};
