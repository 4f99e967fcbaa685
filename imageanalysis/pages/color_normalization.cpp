// Luma sharpening. After the ring filter, the lookup, the addition and the offset are done in one
// pass over the plane: per pixel they give exactly the values of the separate OpenCV steps
// (round and saturate to 8 bits, table, 16-bit saturating sum and difference, saturate to 8 bits).
#include "imageanalysis/pages/color_normalization.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/container/jsoncpp_convert.h"

namespace imagemanipulation::normalization {

namespace {

// Sharpens the luma of a colour image and leaves the chroma planes as converted. Both entry points
// read their parameters through getParams, optionally apply a median filter, convert to YUV,
// change plane 0 and convert back. normalizeColorImg first builds a transfer table with
// generateEdgesLut and lets normilizeEdges add the looked-up boost to each pixel;
// normalizeColorImg2 folds the gain into a single linear filter. The table is centred on half its
// width, so the offset given to normilizeEdges must match that centre: 128 for 256 entries.
void addDefault(Json::Value& params, char const* key, Json::Value const& value) {
    if (!params.isMember(key)) {
        params[key] = value;
    }
}

}  // namespace

cv::Mat ringKernel() {
    cv::Mat pattern = cv::Mat::zeros(5, 5, CV_32F);
    // Steps of two reach nine cells, and the centre is then overwritten. The eight -1 values and
    // the 8 add up to 0, so a flat area gives no edge response.
    for (int y = 0; y < 5; y += 2) {
        for (int x = 0; x < 5; x += 2) {
            pattern.at<float>(y, x) = -1.0f;
        }
    }
    pattern.at<float>(2, 2) = 8.0f;
    return pattern * 0.125;
}

void getParams(char const* text, Json::Value& params) {
    if (text != nullptr) {
        params = common::container::jsoncpp::convert(text);
    }
    // A key that is present is kept whatever its value: an explicit null is not replaced by the
    // default and reads as 0 or false.
    addDefault(params, "gainMin", Json::Value(1));
    addDefault(params, "gainMax", Json::Value(2));
    addDefault(params, "threshMin", Json::Value(4));
    addDefault(params, "threshMax", Json::Value(16));
    addDefault(params, "clipMin", Json::Value(-64.0));
    addDefault(params, "clipMax", Json::Value(64.0));
    addDefault(params, "useMedian", Json::Value(true));
}

void generateEdgesLut(cv::Mat& table, Json::Value const& params, int skip) {
    const int gainMin = params["gainMin"].asInt();
    const int gainMax = params["gainMax"].asInt();
    const int threshMin = params["threshMin"].asInt();
    const int threshMax = params["threshMax"].asInt();
    const float clipMin = params["clipMin"].asFloat();
    const float clipMax = params["clipMax"].asFloat();
    if (skip != 0 || table.empty() || table.depth() != CV_8U) {
        return;
    }
    table.setTo(cv::Scalar::all(0));
    const int width = table.cols;
    const float half = static_cast<float>(width) * 0.5f;
    uchar* const row = table.ptr<uchar>(0);
    const int channels = table.channels();
    for (int i = 0; i < width; ++i) {
        // The entry stands for a signed edge response. With the defaults and 256 entries, 130 is
        // +2 and falls in the dead zone, giving 128; 118 is -10 and keeps gain 1, giving 118; 148
        // is +20 and gets gain 2, giving 168.
        const float x = static_cast<float>(i) - half;
        float y;
        if (x <= static_cast<float>(-threshMax)) {
            y = x * static_cast<float>(gainMax);
        } else if (x < static_cast<float>(-threshMin)) {
            y = x * static_cast<float>(gainMin);
        } else if (x <= static_cast<float>(threshMin)) {
            y = 0.0f;
        } else if (x < static_cast<float>(threshMax)) {
            y = x * static_cast<float>(gainMin);
        } else {
            y = x * static_cast<float>(gainMax);
        }
        // With the defaults, entry 200 is +72, doubled to 144 and cut to 64, so it stores 192. The
        // table therefore stays within 64 to 192. If the clips are given in reverse order, clipMax
        // wins.
        y = std::min(clipMax, std::max(clipMin, y));
        // Truncated toward zero; values outside 0..255 (only from unusual clips) saturate.
        const float stored = std::clamp(y + half, -1.0e9f, 1.0e9f);
        // The step by channel count fills the first channel only; the others keep the 0 set above.
        row[i * channels] = cv::saturate_cast<uchar>(static_cast<int>(stored));
    }
}

int normilizeEdges(cv::Mat& image, cv::Mat& table, double offset) {
    if (image.channels() > 1) {
        return 2;
    }
    if (image.empty()) {
        return 0;
    }
    cv::Mat edges;
    // The float output keeps negative responses, which 8 bits would cut to 0. Being a separate
    // plane, it also lets the loops below overwrite pixels without disturbing the neighbours'
    // responses.
    cv::filter2D(image, edges, CV_32F, ringKernel(), cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    // Flattening accepts 256 entries in any continuous shape, such as 16 x 16; another count or
    // depth raises an OpenCV exception.
    const cv::Mat lookup = table.reshape(1, 1);
    CV_Assert(lookup.total() == 256 && lookup.depth() == CV_8U);
    if (image.depth() != CV_8U) {
        // The separate steps, for the images of other depths that callers are not expected to pass.
        cv::Mat shifted;
        edges.convertTo(shifted, CV_8U, 1.0, offset);
        cv::Mat boosted;
        cv::LUT(shifted, lookup, boosted);
        cv::Mat sum;
        image.convertTo(sum, CV_16S);
        boosted.convertTo(boosted, CV_16S);
        cv::add(sum, boosted, sum);
        cv::subtract(sum, cv::Scalar(offset), sum);
        sum.convertTo(image, CV_8U);
        return 0;
    }
    const uchar* const boost = lookup.ptr<uchar>(0);
    const float shift = static_cast<float>(offset);
    if (offset == std::floor(offset) && std::fabs(offset) <= 32000.0) {
        // A whole offset keeps pixel + boost - offset inside 16 bits: one table of boost - offset
        // and a clamp give the same bytes as the saturating 16-bit steps.
        const int whole = static_cast<int>(offset);
        int moved[256];
        for (int e = 0; e < 256; ++e) {
            // Taking the offset out here leaves the signed boost: with the default table and
            // offset 128, index 148 holds 168 - 128 = 40.
            moved[e] = boost[e] - whole;
        }
        for (int y = 0; y < image.rows; ++y) {
            uchar* const pixel = image.ptr<uchar>(y);
            const float* const edge = edges.ptr<float>(y);
            for (int x = 0; x < image.cols; ++x) {
                // Continuing that case, a pixel of 100 with edge response 20 looks up index 148
                // and becomes 140; a response of -10 looks up 118 and gives 90.
                const int sum = pixel[x] + moved[cv::saturate_cast<uchar>(edge[x] + shift)];
                pixel[x] = static_cast<uchar>(std::clamp(sum, 0, 255));
            }
        }
        return 0;
    }
    // OpenCV subtracts a scalar from 16-bit values as a 16-bit value itself.
    const int offset16 = cv::saturate_cast<short>(offset);
    for (int y = 0; y < image.rows; ++y) {
        uchar* const pixel = image.ptr<uchar>(y);
        const float* const edge = edges.ptr<float>(y);
        for (int x = 0; x < image.cols; ++x) {
            const uchar e = cv::saturate_cast<uchar>(edge[x] + shift);
            // Each step saturates separately and in this order, because a very large offset can
            // reach the 16-bit limits, where a single combined sum would differ.
            const short sum = cv::saturate_cast<short>(static_cast<int>(pixel[x]) + boost[e]);
            const short moved = cv::saturate_cast<short>(sum - offset16);
            pixel[x] = cv::saturate_cast<uchar>(moved);
        }
    }
    return 0;
}

int normalizeColorImg(cv::Mat const& src, cv::Mat& dst, char const* text) {
    if (src.empty()) {
        return 2;
    }
    Json::Value params;
    getParams(text, params);
    cv::Mat table = cv::Mat::zeros(1, 256, CV_8UC1);
    generateEdgesLut(table, params, 0);
    cv::Mat work;
    if (params["useMedian"].asBool()) {
        cv::medianBlur(src, work, 3);
    } else {
        // This shares the source's pixels, which is harmless because cvtColor writes to a new
        // image.
        work = src;
    }
    cv::Mat yuv;
    cv::cvtColor(work, yuv, cv::COLOR_BGR2YUV);
    if (yuv.empty()) {
        return 4;
    }
    std::vector<cv::Mat> planes;
    cv::split(yuv, planes);
    if (planes.empty() || planes[0].empty()) {
        return 4;
    }
    if (normilizeEdges(planes[0], table, 128.0) != 0) {
        return 4;
    }
    cv::merge(planes, yuv);
    cv::Mat result;
    cv::cvtColor(yuv, result, cv::COLOR_YUV2BGR);
    // Assigned last, so a failure leaves `dst` as it was, and `dst` may be the same Mat as `src`.
    dst = result;
    return 0;
}

int normalizeColorImg2(cv::Mat const& src, cv::Mat& dst, char const* text) {
    if (src.empty()) {
        return -1;
    }
    Json::Value params;
    getParams(text, params);
    cv::Mat work;
    if (params["useMedian"].asBool()) {
        cv::medianBlur(src, work, 3);
    } else {
        work = src;
    }
    cv::Mat yuv;
    cv::cvtColor(work, yuv, cv::COLOR_BGR2YUV);
    std::vector<cv::Mat> planes;
    cv::split(yuv, planes);
    if (planes.empty() || planes[0].empty()) {
        return 4;
    }
    // Of the parameters, this variant uses only gainMin and useMedian; the thresholds, clips and
    // gainMax have no effect.
    const int gain = params["gainMin"].asInt();
    cv::Mat kernel = ringKernel() * static_cast<double>(gain);
    // Adding 1 at the centre makes the kernel sum to 1 for any gain, so flat areas keep their
    // brightness. With gain 1 the centre is 2 and the ring -1/8 each: a pixel of 110 on a field of
    // 100 becomes 220 - 100 = 120.
    kernel.at<float>(2, 2) += 1.0f;
    cv::filter2D(planes[0], planes[0], CV_8U, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    cv::merge(planes, yuv);
    cv::Mat result;
    cv::cvtColor(yuv, result, cv::COLOR_YUV2BGR);
    dst = result;
    return 0;
}

}  // namespace imagemanipulation::normalization
