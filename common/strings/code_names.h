// Symbolic names of the recognition library's command and notification codes, for logs and
// diagnostic dumps (result-type names: common/container/result_type_names.h). A code without a name reads
// "<Unknown Kind> = 0x" and its hex digits.
#pragma once

#include <string>

namespace common {

std::string GetCommandName(unsigned long code);
std::string GetNotificationName(unsigned long code);

// "<Unknown ", kind, "> = 0x", and the code in lower-case hex, at least eight digits.
std::string generateNameForUnknown(std::string const& kind, unsigned long code);

}  // namespace common
