#include "common/container/json/images/face_service_json.h"

#include <algorithm>
#include <cstddef>

#include "common/container/jsoncpp_convert.h"

namespace common::container {

std::string salt = kDefaultSalt;

bool setSalt(std::string const& key) {
    if (key.size() != 8) return false;
    salt = key;
    return true;
}

const std::vector<eInputFaceType> serializedImagesOrder = {
    static_cast<eInputFaceType>(1), static_cast<eInputFaceType>(2), static_cast<eInputFaceType>(3)};
const std::vector<eInputFaceType> serializedAdditionalImagesOrder = {
    static_cast<eInputFaceType>(5), static_cast<eInputFaceType>(6), static_cast<eInputFaceType>(7)};

namespace {

void putU32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// XOR with the repeated key; its own inverse.
void applyKey(std::vector<unsigned char>& bytes) {
    if (salt.empty()) return;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= static_cast<unsigned char>(salt[i % salt.size()]);
}

void writeGroup(std::vector<unsigned char>& out, std::vector<ServiceDataSerialization::ImageEntry> const& entries,
                std::vector<eInputFaceType> const& order) {
    for (eInputFaceType type : order) {
        bool any = false;
        for (auto const& entry : entries) {
            if (std::get<0>(entry) != type) continue;
            any = true;
            auto const& data = std::get<2>(entry);
            const auto length = static_cast<uint32_t>(data.size());
            putU32(out, length);
            out.push_back(std::get<3>(entry) ? 1 : 0);
            out.insert(out.end(), data.begin(), data.begin() + length);
        }
        if (!any) out.insert(out.end(), 5, 0);
    }
}

// Reads one group from `offset`; every field is taken only when it lies wholly inside the data.
// The offset moves past each record as declared (in 64 bits, so it cannot wrap).
void readGroup(std::vector<unsigned char> const& data, uint64_t& offset,
               std::vector<eInputFaceType> const& order, std::vector<ServiceDataSerialization::ImageEntry>& entries) {
    const uint64_t size = data.size();
    for (eInputFaceType type : order) {
        uint32_t length = 0;
        unsigned char flip = 0;
        if (offset + 4 <= size) {
            for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
            if (offset + 5 <= size) flip = data[offset + 4];
        }
        if (length != 0 && offset + 5 + length <= size) {
            auto first = data.begin() + static_cast<std::ptrdiff_t>(offset + 5);
            entries.emplace_back(type, nullptr, std::vector<unsigned char>(first, first + length), flip != 0, 0);
        }
        offset += 5 + static_cast<uint64_t>(length);
    }
}

}  // namespace

ServiceDataSerialization::ServiceDataSerialization() = default;

ServiceDataSerialization::ServiceDataSerialization(std::vector<unsigned char>& bytes) {
    Deserialize(bytes);
}

ServiceDataSerialization::~ServiceDataSerialization() {
    Clear();
}

void ServiceDataSerialization::Clear() {
    images.clear();
    metadata = Json::Value();
    depthData.clear();
    depthScale = 0.001;
}

std::vector<unsigned char> ServiceDataSerialization::Serialize() {
    return serialize(images, metadata);
}

bool ServiceDataSerialization::Deserialize(std::vector<unsigned char>& bytes) {
    Clear();
    return deserialize(images, metadata, bytes);
}

std::vector<unsigned char> ServiceDataSerialization::serialize(std::vector<ImageEntry>& entries,
                                                               Json::Value& metadata) {
    std::vector<unsigned char> out;
    if (entries.empty()) return out;
    writeGroup(out, entries, serializedImagesOrder);
    std::string text;
    if (!metadata.isNull()) text = jsoncpp::convert(metadata);
    putU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    writeGroup(out, entries, serializedAdditionalImagesOrder);
    applyKey(out);
    std::reverse(out.begin(), out.end());
    return out;
}

bool ServiceDataSerialization::deserialize(std::vector<ImageEntry>& entries, Json::Value& metadata,
                                           std::vector<unsigned char>& bytes) {
    entries.clear();
    if (bytes.empty()) return false;
    std::vector<unsigned char> data(bytes.rbegin(), bytes.rend());
    applyKey(data);
    const uint64_t size = data.size();
    uint64_t offset = 0;
    readGroup(data, offset, serializedImagesOrder, entries);
    const size_t firstGroup = entries.size();
    if (offset + 4 <= size) {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
        if (length != 0 && offset + 4 + length <= size) {
            auto first = data.begin() + static_cast<std::ptrdiff_t>(offset + 4);
            jsoncpp::convert(std::string(first, first + length), metadata);
            for (size_t i = 0; i < firstGroup; ++i) {
                const int type = std::get<0>(entries[i]);
                const char* key = (type == 1 || type == 2) ? "ageAtIssue" : "age";
                int32_t age = 0;
                if (metadata.isObject()) {
                    Json::Value const& v = metadata[key];
                    if (v.isInt()) age = v.asInt();
                }
                std::get<4>(entries[i]) = age;
            }
            offset += 4 + static_cast<uint64_t>(length);
        } else {
            offset += 4;
        }
    } else {
        offset += 4;
    }
    readGroup(data, offset, serializedAdditionalImagesOrder, entries);
    return true;
}

}  // namespace common::container
