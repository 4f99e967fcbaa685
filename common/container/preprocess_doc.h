// The pre-processing rule of a document: its names, identifiers and zone, the lights it needs or
// may use, and the result types whose presence counts as success.
#pragma once

#include <string>
#include <vector>

#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

struct PreProcessDoc {
    bool uncropped = false;
    std::string docName;
    std::string docIDs;
    std::string docMrz;
    bool mrzPresent = false;
    std::vector<eZAVO_Lights> lightsOptional;
    std::vector<eZAVO_Lights> lightsRequired;
    std::vector<eZAVO_ResultType> successResults;
    bool stopOnSuccess = false;
    bool moveBack = false;

    // True without wanted result types; otherwise every wanted type needs a container of that
    // type with a payload in the list.
    bool IsSuccess(const TResultContainerPointersList& list) const;
    bool NeedsResultType(eZAVO_ResultType type) const;
    bool operator==(const PreProcessDoc& other) const = default;
};
