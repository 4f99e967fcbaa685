// The face-service data exchange: the gathered portraits and metadata, and their scrambled
// binary form (records of image bytes and the metadata text, XOR-ed with the blob key and then
// reversed).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <json/value.h>

#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {

class RclHolder;

// One face found by the detection service: the cropped face as image file bytes and its rectangle
// (x, y, width, height).
struct FaceDetectionResult {
    FaceDetectionResult() = default;
    // Members of another kind are left at zero or empty.
    explicit FaceDetectionResult(Json::Value const& value);

    std::vector<unsigned char> crop;
    int32_t roi[4] = {0, 0, 0, 0};
};

// The blob key: 8 ASCII characters. It starts as the default below and may be replaced from the
// configuration setting "salt" before any binary form is written or read.
inline constexpr const char* kDefaultSalt = "q7Lp2xVd";
extern std::string salt;
// Replaces the key; a text that is not exactly 8 characters is refused (false, key unchanged).
bool setSalt(std::string const& key);

// Face types in the order of the binary form's first and second image groups.
extern const std::vector<eInputFaceType> serializedImagesOrder;            // 1, 2, 3
extern const std::vector<eInputFaceType> serializedAdditionalImagesOrder;  // 5, 6, 7

class ServiceDataSerialization {
public:
    // (face type, raw image (not owned), encoded image bytes, flip flag, age)
    using ImageEntry =
        std::tuple<eInputFaceType, TRawImageContainer*, std::vector<unsigned char>, bool, int32_t>;

    ServiceDataSerialization();
    explicit ServiceDataSerialization(std::vector<unsigned char>& bytes);
    // Gathers the holder's portraits, personal and device data and depth map. The entries' raw
    // images borrow from the holder. `flip` becomes every entry's flip flag; `pageFields` adds the
    // page portrait fields. (Defined with the holder-level code: programs that call it or the
    // response readers link common_container_face_service.)
    ServiceDataSerialization(RclHolder const& holder, bool flip, bool pageFields);
    ~ServiceDataSerialization();
    ServiceDataSerialization(ServiceDataSerialization const&) = delete;
    ServiceDataSerialization& operator=(ServiceDataSerialization const&) = delete;

    void Clear();
    std::vector<unsigned char> Serialize();
    bool Deserialize(std::vector<unsigned char>& bytes);

    // The request texts; the empty text means there is nothing to send.
    std::string GeneratePortraitComparisonRequest();
    std::string GeneratePortraitDetectRequest();
    std::string GenerateDepthRequest();

    // The service's answers, added to `holder` as results; each returns 0. `diagnose` is reported
    // when the service gives none (0: work it out). The results show the entries' raw images.
    int ParsePortraitComparisonResponse(std::string const& text, RclHolder& holder, int threshold,
                                        eCheckDiagnose diagnose);
    int ParsePortraitDetectResponse(std::string const& text, RclHolder& holder);
    int ParseDepthResponse(std::string const& text, RclHolder& holder, eCheckDiagnose diagnose);

    bool IsWithDepth() const { return !depthData.empty(); }
    size_t ImagesCount() const { return images.size(); }
    // Asks the comparison for a search with the given JSON object text.
    void setSearch(std::string& text);
    bool IsChild(int ageLimit, int extraYears) const;
    // (first face, second face, security feature type, live flag) of a pair, in either order.
    using ResultConfig = std::tuple<eInputFaceType, eInputFaceType, eZAVO_SecurityFeatureType, bool>;
    bool getResultConfig(eInputFaceType a, eInputFaceType b, ResultConfig& config) const;

    static std::vector<unsigned char> serialize(std::vector<ImageEntry>& entries, Json::Value& metadata);
    static bool deserialize(std::vector<ImageEntry>& entries, Json::Value& metadata,
                            std::vector<unsigned char>& bytes);

    std::vector<ImageEntry> images;
    std::string depthData;
    double depthScale = 0.001;
    Json::Value metadata;
};

}  // namespace common::container
