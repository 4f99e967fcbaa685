/*
 * Packs face images and JSON metadata into one keyed binary buffer, unpacks them again, and builds
 * JSON request texts from the same data. An object is filled by Deserialize or by its caller, and
 * the Generate methods then pick entries from the images by type number. The binary form relies on
 * a fixed order of types and on the namespace-wide salt, so writer and reader must agree on both.
 * A separate table maps a pair of image types to a result configuration, and FaceDetectionResult
 * reads a detection reply from JSON.
 */
#include "common/container/json/images/face_service_json.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "common/container/jsoncpp_convert.h"
#include "common/log/provider.h"
#include "common/strings/base64.h"

namespace common::container {

// Shared by every serialize and deserialize call. A buffer can be read back only while this holds
// the value it was written with.
std::string salt = kDefaultSalt;

// Accepts only keys of exactly 8 bytes; any other length returns false and leaves the current salt
// in place.
bool setSalt(std::string const& key) {
    if (key.size() != 8)
        return false;
    salt = key;
    return true;
}

// Records carry no type number, so the position in this list alone identifies an image. Reordering
// or extending it changes the binary format, and older buffers would be read under the wrong
// types.
const std::vector<eInputFaceType> serializedImagesOrder = {
    static_cast<eInputFaceType>(1), static_cast<eInputFaceType>(2), static_cast<eInputFaceType>(3)};
// Same positional rule as above, for the group stored after the metadata.
const std::vector<eInputFaceType> serializedAdditionalImagesOrder = {
    static_cast<eInputFaceType>(5), static_cast<eInputFaceType>(6), static_cast<eInputFaceType>(7)};

namespace {

// Writes the lowest byte first whatever the host byte order: 0x01020304 becomes 04 03 02 01. The
// readers rebuild the number with the same shifts.
void putU32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// XOR with the repeated key; its own inverse.
void applyKey(std::vector<unsigned char>& bytes) {
    // Avoids a modulo by zero in the loop below.
    if (salt.empty())
        return;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] ^= static_cast<unsigned char>(salt[i % salt.size()]);
}

// Each record is a 4-byte length, a flip byte and the image bytes; a 3-byte flipped image gives 03
// 00 00 00 01 plus its data, 8 bytes in all. The reader takes one record per listed type, so a
// type should occur at most once among the entries. The age is not stored here.
void writeGroup(std::vector<unsigned char>& out,
                std::vector<ServiceDataSerialization::ImageEntry> const& entries,
                std::vector<eInputFaceType> const& order) {
    for (eInputFaceType type : order) {
        bool any = false;
        for (auto const& entry : entries) {
            if (std::get<0>(entry) != type)
                continue;
            any = true;
            auto const& data = std::get<2>(entry);
            // The copy below uses this narrowed length, not data.size(), so the prefix always
            // matches the number of bytes that follow.
            const auto length = static_cast<uint32_t>(data.size());
            putU32(out, length);
            out.push_back(std::get<3>(entry) ? 1 : 0);
            out.insert(out.end(), data.begin(), data.begin() + length);
        }
        // Five zero bytes stand for an absent type (length 0, flip 0) and keep the later records
        // in position.
        if (!any)
            out.insert(out.end(), 5, 0);
    }
}

// Reads one group from `offset`; every field is taken only when it lies wholly inside the data.
// The offset moves past each record as declared (in 64 bits, so it cannot wrap).
void readGroup(std::vector<unsigned char> const& data, uint64_t& offset,
               std::vector<eInputFaceType> const& order,
               std::vector<ServiceDataSerialization::ImageEntry>& entries) {
    const uint64_t size = data.size();
    for (eInputFaceType type : order) {
        uint32_t length = 0;
        unsigned char flip = 0;
        if (offset + 4 <= size) {
            for (int i = 0; i < 4; ++i)
                length |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
            if (offset + 5 <= size)
                flip = data[offset + 4];
        }
        // A zero length marks an absent image and adds no entry. With offset 0 and length 3, the
        // data is bytes 5 to 7 and the next record starts at 8.
        if (length != 0 && offset + 5 + length <= size) {
            auto first = data.begin() + static_cast<std::ptrdiff_t>(offset + 5);
            entries.emplace_back(type, nullptr, std::vector<unsigned char>(first, first + length), flip != 0,
                                 0);
        }
        // If the declared length runs past the end, the offset does too, so all later bounds
        // checks fail and the remaining types are read as absent.
        offset += 5 + static_cast<uint64_t>(length);
    }
}

// One row of the comparison table: two image types, the feature number reported for them, and a
// flag that is passed on unchanged.
struct Kind {
    int first;
    int second;
    int feature;
    bool live;
};
// No pair occurs twice, even with its types swapped, so the order of rows does not matter. The
// flag is true exactly in the rows that contain type 3 or 5.
constexpr Kind kComparisonKinds[] = {
    {0, 0, 2, false},  {1, 2, 15, false}, {1, 1, 16, false}, {1, 6, 14, false}, {2, 6, 14, false},
    {1, 3, 19, true},  {2, 3, 20, true},  {5, 1, 29, true},  {5, 2, 30, true},  {5, 3, 31, true},
    {1, 7, 46, false}, {2, 7, 47, false}, {5, 7, 48, true},  {7, 3, 49, true}};

// Correlation ids are logged at most this long.
constexpr size_t kLoggedTagLength = 64;
constexpr const char* kUnforwardedTag = "79d4b030-c592-4f6e-ad2e-540ebde1b3fb";

std::string base64Of(std::vector<unsigned char> const& bytes) {
    return common::base64::Encoder(bytes).toString();
}

// The object check comes first because jsoncpp rejects a lookup by name on strings, numbers and
// arrays. A missing or non-text member gives an empty string.
std::string stringMember(Json::Value const& value, const char* name) {
    if (!value.isObject())
        return std::string();
    Json::Value const& member = value[name];
    return member.isString() ? member.asString() : std::string();
}

}  // namespace

// Takes each part only if it is well formed; anything missing or malformed leaves that member at
// its initial value.
FaceDetectionResult::FaceDetectionResult(Json::Value const& value) {
    if (!value.isObject())
        return;
    Json::Value const& text = value["crop"];
    if (text.isString()) {
        common::base64::Decoder decoder(text.asString());
        std::vector<unsigned char> bytes = decoder.toBytes();
        // Assigned only after the status check, so partly decoded bytes never reach crop.
        if (decoder.lastDecodeStatus() == common::base64::Decoder::Success)
            crop = std::move(bytes);
    }
    Json::Value const& rectangle = value["roi"];
    if (rectangle.isArray() && rectangle.size() == 4) {
        for (Json::ArrayIndex i = 0; i < 4; ++i) {
            Json::Value const& item = rectangle[i];
            // asInt would throw for text or for numbers outside the 32-bit range.
            if (item.isInt()) {
                // Each coordinate is handled alone, so one bad item does not discard the other
                // three.
                roi[i] = item.asInt();
            } else if (item.isDouble() && item.asDouble() >= INT32_MIN && item.asDouble() <= INT32_MAX) {
                // Fractions are cut toward zero, 12.7 becoming 12. The range test must precede the
                // cast, since converting an out-of-range double to an integer is undefined.
                roi[i] = static_cast<int32_t>(item.asDouble());
            }
        }
    }
}

ServiceDataSerialization::ServiceDataSerialization() = default;

// Collects every entry except type 4 that has data. Returns an empty string when none is left, so
// callers can tell that there is nothing to send.
std::string ServiceDataSerialization::GeneratePortraitComparisonRequest() {
    Json::Value request(Json::objectValue);
    if (!metadata.isNull()) {
        request["metadata"] = metadata;
        const std::string tag = stringMember(metadata, "tag");
        if (!tag.empty()) {
            common::log::quiet_provider scope("GeneratePortraitComparisonRequest");
            scope.print(common::log::level::Info, "tag: {}", tag.substr(0, kLoggedTagLength));
            // This one tag is logged but not copied to the top level; it still travels inside the
            // metadata. Other tags are forwarded in full, as only the log text is shortened.
            if (tag != kUnforwardedTag)
                request["tag"] = metadata["tag"];
        }
    }
    Json::Value list(Json::arrayValue);
    for (auto const& entry : images) {
        if (std::get<0>(entry) == 4)
            continue;
        const std::string data = base64Of(std::get<2>(entry));
        if (data.empty())
            continue;
        Json::Value image(Json::objectValue);
        image["format"] = ".JPG";
        image["type"] = static_cast<int>(std::get<0>(entry));
        image["data"] = data;
        image["use_flip"] = std::get<3>(entry) ? 1 : 0;
        image["age"] = std::get<4>(entry);
        list.append(image);
    }
    if (list.empty())
        return std::string();
    request["images"] = list;
    return jsoncpp::convert(request);
}

// Counterpart of the comparison request that uses only type 4: the first such entry with data is
// sent and the rest are ignored.
std::string ServiceDataSerialization::GeneratePortraitDetectRequest() {
    Json::Value request(Json::objectValue);
    if (!metadata.isNull()) {
        request["metadata"] = metadata;
        if (metadata.isObject())
            request["tag"] = metadata["tag"];
    }
    for (auto const& entry : images) {
        if (std::get<0>(entry) != 4)
            continue;
        const std::string data = base64Of(std::get<2>(entry));
        if (data.empty())
            continue;
        request["image"] = data;
        request["processParam"]["outputImageParams"]["crop"]["type"] = 1;
        request["processParam"]["onlyCentralFace"] = false;
        break;
    }
    // Looking up a missing name creates a null member, so this test fails when the loop found no
    // usable image.
    if (!request["image"].isString())
        return std::string();
    return jsoncpp::convert(request);
}

// Emits one item per type 3 entry, each paired with the same depthData and depthScale. Without
// depth data the result is an empty string.
std::string ServiceDataSerialization::GenerateDepthRequest() {
    if (depthData.empty())
        return std::string();
    Json::Value request;
    for (auto const& entry : images) {
        if (std::get<0>(entry) != 3)
            continue;
        Json::Value image(Json::objectValue);
        image["dataDepth"] = depthData;
        image["dataScene"] = base64Of(std::get<2>(entry));
        image["depthScale"] = depthScale;
        request["images"].append(image);
    }
    return jsoncpp::convert(request);
}

// Text that does not yield a JSON object is replaced by an empty object. Existing metadata members
// are kept if metadata is already an object; any other value is discarded.
void ServiceDataSerialization::setSearch(std::string& text) {
    Json::Value search;
    jsoncpp::convert(text, search);
    if (!search.isObject())
        search = Json::Value(Json::objectValue);
    if (!metadata.isObject())
        metadata = Json::Value(Json::objectValue);
    metadata["search"] = search;
    metadata["returnDescriptor"] = true;
}

// A limit of 0 turns the check off. The age at issue is compared with the limit itself, the age at
// expiry with the limit plus extraYears: for 18 and 10, an expiry age of 27 counts as a child and
// 28 does not.
bool ServiceDataSerialization::IsChild(int ageLimit, int extraYears) const {
    if (ageLimit == 0 || !metadata.isObject())
        return false;
    Json::Value const& atIssue = metadata["ageAtIssue"];
    if (atIssue.isInt() && atIssue.asInt() < ageLimit)
        return true;
    Json::Value const& atExpiry = metadata["ageAtExpiry"];
    // The sum is formed in 64 bits so that large arguments cannot overflow int.
    return atExpiry.isInt() &&
           static_cast<int64_t>(atExpiry.asInt()) < static_cast<int64_t>(ageLimit) + extraYears;
}

// The pair matches in either order, but config receives the order of the table: asking for (3, 1)
// yields 1, 3, feature 19 and true. When no row matches, config is left untouched.
bool ServiceDataSerialization::getResultConfig(eInputFaceType a, eInputFaceType b,
                                               ResultConfig& config) const {
    for (Kind const& kind : kComparisonKinds) {
        if ((kind.first == a && kind.second == b) || (kind.first == b && kind.second == a)) {
            config = ResultConfig(static_cast<eInputFaceType>(kind.first),
                                  static_cast<eInputFaceType>(kind.second),
                                  static_cast<eZAVO_SecurityFeatureType>(kind.feature), kind.live);
            return true;
        }
    }
    return false;
}

ServiceDataSerialization::ServiceDataSerialization(std::vector<unsigned char>& bytes) {
    Deserialize(bytes);
}

ServiceDataSerialization::~ServiceDataSerialization() {
    Clear();
}

// Also resets the depth fields, which the binary form does not carry; after Deserialize they must
// be set again.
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

// Layout before the final steps: first group, metadata length and text, additional group. One
// 3-byte image of type 1 without metadata takes 8 + 5 + 5 + 4 + 15 = 37 bytes. Entries whose type
// is in neither list are left out, and with no entries the result is empty even if metadata is
// set.
std::vector<unsigned char> ServiceDataSerialization::serialize(std::vector<ImageEntry>& entries,
                                                               Json::Value& metadata) {
    std::vector<unsigned char> out;
    if (entries.empty())
        return out;
    writeGroup(out, entries, serializedImagesOrder);
    std::string text;
    if (!metadata.isNull())
        text = jsoncpp::convert(metadata);
    putU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    writeGroup(out, entries, serializedAdditionalImagesOrder);
    // The key runs from the first byte of the unreversed data, so it must be applied before the
    // reversal; deserialize undoes the two steps in the opposite order.
    applyKey(out);
    std::reverse(out.begin(), out.end());
    return out;
}

// Returns false only for empty input, so true does not mean that any image or metadata was found.
// The caller's buffer is not modified, as the work is done on a reversed copy.
bool ServiceDataSerialization::deserialize(std::vector<ImageEntry>& entries, Json::Value& metadata,
                                           std::vector<unsigned char>& bytes) {
    entries.clear();
    if (bytes.empty())
        return false;
    std::vector<unsigned char> data(bytes.rbegin(), bytes.rend());
    applyKey(data);
    const uint64_t size = data.size();
    uint64_t offset = 0;
    readGroup(data, offset, serializedImagesOrder, entries);
    // Entries below this index came from the first group and are the only ones given an age from
    // the metadata; the additional ones keep 0.
    const size_t firstGroup = entries.size();
    if (offset + 4 <= size) {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<uint32_t>(data[offset + i]) << (8 * i);
        if (length != 0 && offset + 4 + length <= size) {
            auto first = data.begin() + static_cast<std::ptrdiff_t>(offset + 4);
            jsoncpp::convert(std::string(first, first + length), metadata);
            for (size_t i = 0; i < firstGroup; ++i) {
                const int type = std::get<0>(entries[i]);
                // With ageAtIssue 20 and age 35, types 1 and 2 get 20 and type 3 gets 35. A
                // missing or non-integer value gives 0.
                const char* key = (type == 1 || type == 2) ? "ageAtIssue" : "age";
                int32_t age = 0;
                if (metadata.isObject()) {
                    Json::Value const& v = metadata[key];
                    if (v.isInt())
                        age = v.asInt();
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
