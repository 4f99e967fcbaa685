// The C-string copy and release shared by the result records. The copy is the string
// utilities' own, so the two names make one and the same block.
#include "common/container/copy_conventions.h"

#include "common/strings/string_utils.h"

namespace common::container {

char* Duplicate(char const* text) {
    return StringUtils::duplicateNullTerminatedString(text);
}

char* Delete(char* text) {
    delete[] text;
    return nullptr;
}

}  // namespace common::container
