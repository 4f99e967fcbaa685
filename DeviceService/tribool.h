// The tri-state value of the service's status read-outs. Clients see false, true and null; any
// value other than 0 and 1 reads as not known.
#pragma once

#include <cstdint>

enum TriBool : int32_t {
    TriBool_False = 0,
    TriBool_True = 1,
    TriBool_Unknown = 2,
};
