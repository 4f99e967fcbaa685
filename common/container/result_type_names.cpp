// Result-type names from the catalogue, beside it so the text layer below needs no link to the
// container model.
#include "common/container/result_type_names.h"

#include "common/container/result_types.h"
#include "common/strings/code_names.h"

namespace common {

std::string GetResultTypeName(unsigned long code) {
    // Rows of the catalogue without a name are codes the library does not define.
    if (code <= static_cast<unsigned long>(container::maxResultType)) {
        const auto* row = container::findResultType(static_cast<long long>(code));
        if (row != nullptr && !row->name.empty()) {
            return std::string(row->name);
        }
    }
    return generateNameForUnknown("ResultType", code);
}

}  // namespace common
