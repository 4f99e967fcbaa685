// Symbolic names of the recognition library's command, notification and result-type codes, for
// logs and diagnostic dumps. A code without a name reads "<Unknown Kind> = 0x" and its hex digits.
#pragma once

#include <string>

namespace common {

std::string GetCommandName(unsigned long code);
std::string GetNotificationName(unsigned long code);
// Names from the result-type catalogue (common/container/result_types.h).
std::string GetResultTypeName(unsigned long code);

// "<Unknown ", kind, "> = 0x", and the code in lower-case hex, at least eight digits.
std::string generateNameForUnknown(std::string const& kind, unsigned long code);

}  // namespace common
