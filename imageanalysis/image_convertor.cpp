// The import of raw camera bytes. The caller's JSON text gives the geometry, so every size is
// checked (sides, 32-bit totals, NV21's even sides, and the buffer length where it is known)
// before a byte is read; a rejected import adds nothing. Unknown type codes give a black image.
#include "imageanalysis/image_convertor.h"

#include <climits>
#include <cstdint>
#include <string>

#include <json/value.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "rclhelp/container_list.h"

namespace {

// Turns a caller's raw pixels into a three-channel BGR page image owned by the holder. The
// overloads that take JSON text or a parsed request fill ImageParams through convert, and those
// without a length pass unknownLength. They all end in the last overload, which asks requiredBytes
// for a verdict, lets decode fill a black image, and hands a copy to the holder. Light, page index
// and exposure are set afterwards, on the record the holder returns.
constexpr size_t unknownLength = SIZE_MAX;
constexpr int rejected = 2;

// Bytes the input needs, or -1 when the image cannot be imported.
int64_t requiredBytes(imageConvertor::ImageParams const& params) {
    // The sides are widened to 64 bits so that the products below cannot overflow before they are
    // compared: 32767 x 32767 x 4 is already above the 32-bit range.
    int64_t const w = params.width;
    int64_t const h = params.height;
    if (w < 1 || h < 1 || w > imageConvertor::maxSide || h > imageConvertor::maxSide) {
        return -1;
    }
    // The page image holds 3 bytes per pixel in rows padded to 4 bytes.
    if (h * ((w * 3 + 3) / 4 * 4) > INT_MAX) {
        // Rows round up to a multiple of 4: a width of 5 needs 15 bytes and takes 16.
        return -1;
    }
    int64_t needed = 0;
    switch (params.type) {
        case imageConvertor::typeNV21:
            if (w % 2 != 0 || h % 2 != 0) {
                return -1;  // the chroma plane covers 2 x 2 blocks
            }
            // A full-size luma plane is followed by a half-height chroma plane: 640 x 480 needs
            // 640 x 720 = 460800 bytes.
            needed = w * (h + h / 2);
            break;
        case imageConvertor::typeGray:
            needed = w * h;
            break;
        case imageConvertor::typeBGR:
            needed = w * h * 3;
            break;
        case imageConvertor::typeRGBA:
        case imageConvertor::typeBGRA:
        case imageConvertor::typeARGB:
            needed = w * h * 4;
            break;
        // An unknown type needs 0 bytes, so it passes any length check, and decode then reads
        // nothing from the buffer.
        default:
            break;
    }
    // Four-byte formats can still fail here after passing the page check: 25000 x 25000 gives
    // 1875000000 bytes as BGR but 2500000000 as RGBA.
    return needed > INT_MAX ? -1 : needed;
}

// Expects sizes that requiredBytes accepted and an `out` already allocated as h x w BGR, because
// mixChannels does not allocate its destination. The input Mats only wrap `pixels` without
// copying, so the buffer must stay valid during the call.
void decode(imageConvertor::ImageParams const& params, void* pixels, cv::Mat& out) {
    int const h = params.height;
    int const w = params.width;
    switch (params.type) {
        case imageConvertor::typeNV21:
            cv::cvtColor(cv::Mat(h + h / 2, w, CV_8UC1, pixels), out, cv::COLOR_YUV2BGR_NV21);
            break;
        case imageConvertor::typeGray: {
            cv::Mat const in(h, w, CV_8UC1, pixels);
            int const fromTo[] = {0, 0, 0, 1, 0, 2};
            cv::mixChannels(&in, 1, &out, 1, fromTo, 3);
            break;
        }
        case imageConvertor::typeBGR:
            cv::Mat(h, w, CV_8UC3, pixels).copyTo(out);
            break;
        case imageConvertor::typeRGBA:
            cv::cvtColor(cv::Mat(h, w, CV_8UC4, pixels), out, cv::COLOR_RGBA2BGR);
            break;
        case imageConvertor::typeBGRA:
            cv::cvtColor(cv::Mat(h, w, CV_8UC4, pixels), out, cv::COLOR_BGRA2BGR);
            break;
        case imageConvertor::typeARGB: {
            cv::Mat const in(h, w, CV_8UC4, pixels);
            // Pairs of source and destination channel: in A, R, G, B byte order, 3 goes to blue, 2
            // to green and 1 to red, and alpha is dropped.
            int const fromTo[] = {3, 0, 2, 1, 1, 2};
            cv::mixChannels(&in, 1, &out, 1, fromTo, 3);
            break;
        }
        default:
            break;  // stays black
    }
}

}  // namespace

void imageConvertor::convert(Json::Value const& request, ImageParams& params) {
    // Page index and exposure are not read from the JSON, so they stay 0 here; a caller who needs
    // them must use the ImageParams overloads.
    params = ImageParams{};
    Json::Value const& input = request["imageInputParam"];
    params.height = input["height"].asInt();
    params.width = input["width"].asInt();
    params.type = input["type"].asInt();
    params.light = 6;  // white, full
    if (input.isMember("light")) {
        params.light = input["light"].asInt();
    }
}

int imageConvertor::fromBytesToContainer(void* pixels, char const* text,
                                         common::container::RclHolder& holder) {
    return fromBytesToContainer(pixels, unknownLength, text, holder);
}

int imageConvertor::fromBytesToContainer(void* pixels, size_t length, char const* text,
                                         common::container::RclHolder& holder) {
    if (pixels == nullptr) {
        return rejected;
    }
    // Null or empty text leaves the request a null value, whose sides read as 0, so requiredBytes
    // turns it down later.
    std::string const body = text != nullptr ? text : "";
    Json::Value request;
    if (!body.empty() && common::container::jsoncpp::convert(body, request) != 0) {
        return rejected;
    }
    ImageParams params;
    convert(request, params);
    return fromBytesToContainer(params, pixels, length, holder);
}

int imageConvertor::fromBytesToContainer(Json::Value const& request, void* pixels,
                                         common::container::RclHolder& holder) {
    return fromBytesToContainer(request, pixels, unknownLength, holder);
}

int imageConvertor::fromBytesToContainer(Json::Value const& request, void* pixels, size_t length,
                                         common::container::RclHolder& holder) {
    if (pixels == nullptr) {
        return rejected;
    }
    ImageParams params;
    convert(request, params);
    return fromBytesToContainer(params, pixels, length, holder);
}

int imageConvertor::fromBytesToContainer(ImageParams const& params, void* pixels,
                                         common::container::RclHolder& holder) {
    return fromBytesToContainer(params, pixels, unknownLength, holder);
}

int imageConvertor::fromBytesToContainer(ImageParams const& params, void* pixels, size_t length,
                                         common::container::RclHolder& holder) {
    // The negative result must be tested before the cast to size_t, where -1 would become a huge
    // number.
    int64_t const needed = requiredBytes(params);
    if (pixels == nullptr || needed < 0 ||
        (length != unknownLength && length < static_cast<size_t>(needed))) {
        return rejected;
    }
    cv::Mat out(params.height, params.width, CV_8UC3, cv::Scalar::all(0));
    decode(params, pixels, out);

    common::container::RawImagePtr image = common::container::copyMatToRic(out);
    TResultContainer record{};
    record.result_type = 1;  // raw image
    // The buffer is a pointer to the raw image structure, so the length is that of a pointer and
    // not of the pixels.
    record.buf_length = sizeof(void*);
    record.buffer = image.get();
    TResultContainer* held = holder.addWithOwnership(record);
    // Releasing only after the add keeps the image owned if the add throws; without the release it
    // would have two owners.
    image.release();  // the holder owns it now

    held->light = static_cast<uint32_t>(params.light);
    held->page_idx = params.pageIndex;
    rclhelp::setExposure(*held, params.exposure);
    return 0;
}
