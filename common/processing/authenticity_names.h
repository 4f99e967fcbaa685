// The names of the authenticity check types (one bit of the check mask each, plus a few fixed
// values), as diagnostics and check orderings print them.
#pragma once

#include <string>

#include "common/container/vendor_enums.h"

// The name of a check type; "unknown" for values without one.
std::string to_string(eZAVO_Authenticity type);
std::string AuthToString(eZAVO_Authenticity type);
