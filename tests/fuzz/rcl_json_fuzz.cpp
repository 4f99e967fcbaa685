// Feeds arbitrary text to the result-container JSON reader (RclHolder::fromJson), the reader of
// container lists clients send with their requests. Any crash, sanitizer report or leak is a
// finding; a refused text is not.
#include <cstdint>
#include <string>

#include "common/container/rcl_holder.h"
#include "imaging/thread_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    {
        common::container::RclHolder holder;
        holder.fromJson(std::string(reinterpret_cast<const char*>(data), size));
    }
    // Images the reader decoded on the way and dropped again are released through the registry.
    imaging::CleanupCurrentThreadResources();
    return 0;
}
