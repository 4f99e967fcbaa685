// Feeds arbitrary text to the raw-image JSON reader: the explicit form (a header block and the
// pixel bytes, plain or zlib-compressed) and the file form (base64 of an image file). Any crash,
// sanitizer report or leak is a finding; a refused text is not.
#include <cstdint>

#include <rapidjson/document.h>

#include "common/container/json/bounded_parse.h"
#include "common/container/json/images/raw_image_json.h"
#include "common/container/raw_image.h"
#include "imaging/thread_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    rapidjson::Document document;
    if (common::container::json::ParseBounded(document, reinterpret_cast<const char*>(data), size)
            .IsError()) {
        return 0;
    }
    TRawImageContainer image{};
    common::container::json::FromJson(document, image, nullptr);
    common::container::Delete(image);
    imaging::CleanupCurrentThreadResources();
    return 0;
}
