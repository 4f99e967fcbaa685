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
    using ImageEntry = std::tuple<eInputFaceType, TRawImageContainer*, std::vector<unsigned char>, bool, int32_t>;

    ServiceDataSerialization();
    explicit ServiceDataSerialization(std::vector<unsigned char>& bytes);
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
