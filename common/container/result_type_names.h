// Symbolic names of result-type codes for logs and diagnostic dumps, read from the result-type
// catalogue; a code without a name reads like the other unknown codes (common/strings/code_names.h).
#pragma once

#include <string>

namespace common {

std::string GetResultTypeName(unsigned long code);

}  // namespace common
