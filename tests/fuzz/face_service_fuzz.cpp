// Feeds arbitrary text to the readers of the face service's answers (comparison, portrait detection
// and liveness), as the service answers for a document with a document, a chip and a live portrait
// and a depth map, and arbitrary bytes to the reader of the face-service binary form. The first
// byte picks the reader. Any crash, sanitizer report or leak is a finding; an answer that cannot be
// read is not.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/container/json/images/face_service_json.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_graphics.h"
#include "imaging/thread_resources.h"

namespace {

constexpr int32_t kPortraitField = 201;
constexpr int kThreshold = 75;

// Three portraits of a few grey levels and a depth map: what the readers match the answers against.
// The holder owns its records for the whole run.
common::container::RclHolder& documentHolder() {
    static common::container::RclHolder holder;
    return holder;
}

void addPortrait(int32_t resultType, int level) {
    common::container::RawImagePtr image = common::container::createRic(16, 20, 1);
    std::memset(image->bits, level, image->bmi->bmiHeader.biSizeImage);
    TDocGraphicField field{};
    field.FieldType = kPortraitField;
    field.image = *image;
    TDocGraphicsInfo graphics{1, &field};
    TResultContainer container{};
    container.result_type = resultType;
    container.buf_length = sizeof(TDocGraphicsInfo);
    container.buffer = &graphics;
    documentHolder().addCopy(container);
}

common::container::ServiceDataSerialization& serialization() {
    static common::container::ServiceDataSerialization* data = [] {
        addPortrait(ZAVO_ResultType_Graphics, 90);
        addPortrait(RFID_ResultType_RFID_ImageData, 110);
        addPortrait(ZAVO_ResultType_LivePortrait, 130);
        static std::string depth = "{\"dataDepth\":\"AAECAwQFBgcICQ==\",\"depthScale\":0.5}";
        TResultContainer map{};
        map.result_type = ZAVO_ResultType_Internal_ByteArray;
        map.buf_length = static_cast<uint32_t>(depth.size());
        map.buffer = depth.data();
        documentHolder().addCopy(map);
        return new common::container::ServiceDataSerialization(documentHolder(), false, false);
    }();
    return *data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) {
        return 0;
    }
    common::container::ServiceDataSerialization& service = serialization();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        common::container::RclHolder results;
        switch (data[0] % 4) {
            case 0:
                service.ParsePortraitComparisonResponse(text, results, kThreshold, eCheckDiagnose(0));
                break;
            case 1:
                service.ParsePortraitDetectResponse(text, results);
                break;
            case 2:
                service.ParseDepthResponse(text, results, eCheckDiagnose(0));
                break;
            default: {
                std::vector<unsigned char> bytes(data + 1, data + size);
                common::container::ServiceDataSerialization read(bytes);
                read.Serialize();
                break;
            }
        }
    }
    // Images the readers decoded on the way are released through the registry.
    imaging::CleanupCurrentThreadResources();
    return 0;
}
