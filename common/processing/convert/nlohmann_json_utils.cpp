// The nlohmann/json adapters. Payload bytes of the chip-session, liveness and input-parameter
// records travel as they are; raw images travel as JPEG files made by the image helper.
#include "common/processing/convert/nlohmann_json_utils.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "imaging/image_helper.h"
#include "imaging/imaging_parameters.h"

namespace nlohmann_json_utils {

namespace {

// Maps geometry and single containers to JSON values and back, with the result type deciding how a
// payload travels. On writing, a container's bytes are either copied or encoded through the image
// helper; on reading, they are either borrowed from the JSON value or decoded into a new raw
// image. The two directions therefore differ in ownership: a written object stands on its own,
// while a read record may point into the value it came from.
constexpr int32_t jpegQuality = 100;

// Writer and reader both branch on this test, so a type added here changes both directions
// together.
bool carriesBytes(int32_t resultType) {
    return resultType == ZAVO_ResultType_Internal_DocLivenessBinaryData ||
           resultType == ZAVO_ResultType_Internal_RFID_Session ||
           resultType == ZAVO_ResultType_Internal_ImageInputParam;
}

bool isRawImage(int32_t resultType) {
    return resultType == ZAVO_ResultType_RawImage || resultType == ZAVO_ResultType_RawUncroppedImage;
}

// The helper reports its output through the pointer and length passed in the parameters; both
// start at null and zero so that a failed encoding can be told apart afterwards.
nlohmann::json::binary_t encodedImage(TResultContainer* container) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    imaging::QI_SaveFileParameters parameters{
        static_cast<uint32_t>(imaging::QI_Format_Jpeg), jpegQuality, container, nullptr, &bytes, &length};
    CImageHelperLib helper;
    helper.Initialize();
    // A container the helper cannot encode leaves the out-parameters untouched: no bytes.
    helper.WriteToBuffer(&parameters);
    // Takes over the array the helper allocated, so it is freed on every way out, including an
    // exception while the bytes are copied.
    std::unique_ptr<uint8_t[]> const owned(bytes);
    if (owned == nullptr) {
        return nlohmann::json::binary_t();
    }
    return nlohmann::json::binary_t(std::vector<uint8_t>(owned.get(), owned.get() + length));
}

// Only an absent member counts as 0; one that is present but null or a string still raises the
// library's type error.
int memberOrZero(nlohmann::json const& value, char const* name) {
    auto const it = value.find(name);
    return it != value.end() ? it->get<int>() : 0;
}

}  // namespace

void convert(cv::Rect_<int> const& rect, nlohmann::json& target) {
    target["x"] = rect.x;
    target["y"] = rect.y;
    target["width"] = rect.width;
    target["height"] = rect.height;
}

void convert(cv::Point_<int> const& point, nlohmann::json& target) {
    target["x"] = point.x;
    target["y"] = point.y;
}

void convert(tagPOINT point, nlohmann::json& target) {
    convert(cv::Point_<int>(point.x, point.y), target);
}

nlohmann::json convert(TResultContainer* container) {
    if (container == nullptr || container->buffer == nullptr || container->buf_length == 0) {
        return nullptr;
    }
    nlohmann::json::binary_t payload;
    if (carriesBytes(container->result_type)) {
        auto const* bytes = static_cast<uint8_t const*>(container->buffer);
        payload = nlohmann::json::binary_t(std::vector<uint8_t>(bytes, bytes + container->buf_length));
    } else {
        // No test for raw image types is needed: whatever the helper does not encode ends as an
        // empty binary.
        payload = encodedImage(container);
    }
    nlohmann::json object;
    object["result_type"] = static_cast<uint32_t>(container->result_type);
    object["buffer"] = std::move(payload);
    // The length of the source buffer, not of the payload: for an encoded image it generally
    // differs from the size of "buffer".
    object["buf_length"] = container->buf_length;
    object["page_idx"] = static_cast<uint32_t>(container->page_idx);
    object["list_idx"] = static_cast<uint32_t>(container->list_idx);
    object["light"] = container->light;
    return object;
}

void convert(nlohmann::json const& value, cv::Rect_<int>& rect) {
    rect = cv::Rect_<int>();
    if (value.is_object() && value.contains("x") && value.contains("y") && value.contains("width") &&
        value.contains("height")) {
        // All four numbers are read before the assignment, so an exception from any of them leaves
        // the zeroed rectangle in place.
        rect = cv::Rect_<int>(value["x"].get<int>(), value["y"].get<int>(), value["width"].get<int>(),
                              value["height"].get<int>());
    }
}

void convert(nlohmann::json const& value, cv::Point_<int>& point) {
    point = cv::Point_<int>();
    if (value.is_object() && value.contains("x") && value.contains("y")) {
        int const x = value["x"].get<int>();
        point = cv::Point_<int>(x, value["y"].get<int>());
    }
}

void convert(nlohmann::json const& value, tagPOINT& point) {
    cv::Point_<int> read;
    // Zeroed before the nested call, which may throw; the fields are set only once both
    // coordinates have been read.
    point = tagPOINT{};
    convert(value, read);
    point.x = read.x;
    point.y = read.y;
}

TResultContainer convert(nlohmann::json const& value) {
    TResultContainer record{};
    record.result_type = static_cast<int32_t>(value.at("result_type").get<uint32_t>());
    int const length = memberOrZero(value, "buf_length");
    record.buf_length = static_cast<uint32_t>(length);
    // A reference into `value`, not a copy, which is what makes borrowing possible below.
    nlohmann::json::binary_t const& bytes = value.at("buffer").get_binary();

    if (isRawImage(record.result_type)) {
        CImageHelperLib helper;
        helper.Initialize();
        // An undecodable image leaves whatever the decoder left; the result code is not needed.
        helper.InitFromBuffer(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned int>(bytes.size()),
                              &record);
        // The decoder marks what it fills as a plain raw image; an uncropped one stays uncropped.
        record.result_type = static_cast<int32_t>(value.at("result_type").get<uint32_t>());
    } else if (carriesBytes(record.result_type)) {
        // Borrowed, never longer than what the value holds: later readers trust buf_length.
        record.buffer = bytes.empty() ? nullptr : const_cast<uint8_t*>(bytes.data());
        // The size is capped before narrowing to 32 bits, as a plain cast of a larger size would
        // wrap to a small number.
        uint32_t const available = static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
        // The smaller length wins: with 60 bytes held, a stated 100 gives 60 and a stated 10 gives
        // 10. A stated -1 has become 0xFFFFFFFF by now and also gives 60.
        record.buf_length = value.contains("buf_length") ? std::min(record.buf_length, available) : available;
    }

    // Set after the decoding step, so the values from JSON replace anything the decoder wrote to
    // these fields.
    record.page_idx = memberOrZero(value, "page_idx");
    record.list_idx = memberOrZero(value, "list_idx");
    // Read as int and cast back, which keeps the 32-bit pattern: 0x80000000 turns negative in
    // between and returns unchanged.
    record.light = static_cast<uint32_t>(memberOrZero(value, "light"));
    return record;
}

bool match(nlohmann::json const& description, TResultContainer const& container) {
    // The casts match those of the writer, so an index of -1 compares as 4294967295 on both sides.
    // Evaluation stops at the first difference, so a missing later member raises an error only
    // when the earlier ones are equal.
    return description.at("result_type") == static_cast<uint32_t>(container.result_type) &&
           description.at("light") == container.light &&
           description.at("list_idx") == static_cast<uint32_t>(container.list_idx) &&
           description.at("page_idx") == static_cast<uint32_t>(container.page_idx);
}

}  // namespace nlohmann_json_utils
