// Holders of page images for the page-correction tests: owned raw images made from matrices, at
// a resolution, on a page and under a light, and the views that read them back.
#pragma once

#include <opencv2/core.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"

namespace paravon_test {

// Adds an owned page image (result type 1, buffer length 8) holding a copy of `image`; returns
// its raw image, which stays put while the holder grows (held records move).
inline TRawImageContainer* addPage(common::container::RclHolder& holder, cv::Mat const& image,
                                   eZAVO_Lights light, int ppm = 0, int page = 0,
                                   int type = ZAVO_ResultType_RawImage) {
    common::container::RawImagePtr raw = common::container::copyMatToRic(image, ppm, ppm);
    TResultContainer record{};
    record.result_type = type;
    record.light = light;
    record.buf_length = 8;
    record.buffer = raw.get();
    record.page_idx = page;
    holder.addWithOwnership(record);
    return raw.release();
}

inline TRawImageContainer* rawOf(TResultContainer const* record) {
    void* const payload = record->buffer;
    return static_cast<TRawImageContainer*>(payload);
}

// A copy of the image as it stands now.
inline cv::Mat pageOf(TRawImageContainer const* image) {
    return common::container::wrapByMat(*image).clone();
}
inline cv::Mat pageOf(TResultContainer const* record) {
    return pageOf(rawOf(record));
}

inline bool sameBytes(cv::Mat const& a, cv::Mat const& b) {
    if (a.empty() || b.empty()) {
        return a.empty() && b.empty();
    }
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// A deterministic page of noise.
inline cv::Mat noisePage(int rows, int cols, int type, int seed, int low = 0, int high = 256) {
    cv::Mat page(rows, cols, type);
    cv::RNG(static_cast<uint64_t>(seed)).fill(page, cv::RNG::UNIFORM, low, high);
    return page;
}

}  // namespace paravon_test
