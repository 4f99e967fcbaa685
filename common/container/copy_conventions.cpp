// The C-string copy and release shared by the result records.
#include "common/container/copy_conventions.h"

#include <cstring>

namespace common::container {

char* Duplicate(char const* text) {
    if (text == nullptr) {
        return nullptr;
    }
    size_t const length = std::strlen(text);
    auto* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

char* Delete(char* text) {
    delete[] text;
    return nullptr;
}

}  // namespace common::container
