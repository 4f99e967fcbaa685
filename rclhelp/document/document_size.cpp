// Pixel sizes come from the corners of the bounds results, physical sizes from the description of
// the recognised document or, failing that, from the format the result shows. Truncations follow
// the recognition's own arithmetic in single precision (85.6 mm at 15000 pixels per metre is 1284).
#include "rclhelp/document/document_size.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <memory>
#include <vector>

#include "common/container/bitmap_info.h"
#include "common/container/container_copy.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_position.h"
#include "common/container/vendor_enums.h"
#include "common/document/doc_format_info.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"
#include "rclhelp/docdesc/document_description.h"
#include "rclhelp/document/bounds.h"
#include "rclhelp/document/document_format.h"
#include "rclhelp/image_geometry.h"
#include "rclhelp/payload_access.h"

namespace {

using common::container::RclHolder;

// Both the dpi and the size passes below work through the pointers returned here, so their writes
// go straight into the bounds results and no copy has to be stored back.
std::vector<TBoundsResult*> allBounds(RclHolder const& holder) {
    return rclhelp::bounds::getBoundsResult(holder, static_cast<eBoundsResultStatus>(0));
}

// One zero side makes the whole size unknown: 85.6 by 0 is rejected just like 0 by 0. Callers test
// this before they use a physical size to work out a resolution.
bool known(cv::Size_<float> size) {
    return size.width != 0.0f && size.height != 0.0f;
}

// The described size of the first document id; else the size of the format the result shows.
cv::Size_<float> physicalSize(RclHolder const& holder) {
    // The description is asked first, and the format is worked out only when it gives no usable
    // size.
    cv::Size_<float> size = rclhelp::docdesc::getDocSizeMM(rclhelp::getDocId(holder));
    if (known(size)) {
        return size;
    }
    CDocFormat const format = rclhelp::documentFormatFromContainers(
        holder, {ZAVO_ResultType_Internal_DocFormat, ZAVO_ResultType_ChosenDocumentTypeCandidate,
                 ZAVO_ResultType_MRZ_OCR_Extended, ZAVO_ResultType_DocumentPosition});
    // For these three formats no size is looked up. The value returned is then still the one from
    // the description, which has a zero side, so the caller's known() check rejects it.
    if (format != dfUnknown && format != dfDetectedCustom && format != dfCustom) {
        size = docformatinfo::docSizeMM(format);
    }
    return size;
}

}  // namespace

namespace common::bounds {

void updateBoundsResultDpi(RclHolder& holder) {
    for (TBoundsResult* const result : allBounds(holder)) {
        cv::Size_<float> const pixels = calculateDocumentSizeByCoordinates(*result);
        cv::Size_<float> const physical = physicalSize(holder);
        // The physical size is derived from the holder and not from the single result, so when it
        // is unknown here, going on to the next result would not help.
        if (!known(physical)) {
            return;
        }
        int const ppm = docformatinfo::getPpmForImageSize(pixels, physical);
        result->PpmOriginal = ppm;
        // A Dpi that is already set is kept, while PpmOriginal is overwritten on each call. With a
        // computed 8000, a result with Dpi 6000 ends with PpmOriginal 8000 and Dpi 6000.
        if (result->Dpi == 0) {
            result->Dpi = ppm;
        }
    }
}

void updateImageDpiByDocId(RclHolder& holder) {
    for (auto const& page : rclhelp::splitByPage(holder)) {
        int const id = rclhelp::getDocId(*page);
        if (id == 0) {
            continue;
        }
        // These must start at zero because imageParameters leaves its outputs untouched when the
        // page has no image with a payload. Such a page is then skipped by the check below.
        int resolution = 0;
        tagSIZE size{0, 0};
        rclhelp::imageParameters(*page, resolution, size);
        // An existing resolution is never replaced, and an image with a zero side offers nothing
        // to derive one from.
        if (resolution != 0 || size.cx == 0 || size.cy == 0) {
            continue;
        }
        // Only the description of the page's own id is consulted here; there is no fallback to the
        // document format as in physicalSize.
        cv::Size_<float> const physical = rclhelp::docdesc::getDocSizeMM(id);
        if (!known(physical)) {
            return;
        }
        rclhelp::setResolution(
            *page, docformatinfo::getPpmForImageSize(
                       cv::Size_<float>(static_cast<float>(size.cx), static_cast<float>(size.cy)), physical));
    }
}

}  // namespace common::bounds

namespace rclhelp::bounds {

bool updateBoundsResultBySizeMax(RclHolder& holder, int maxWidth, int maxHeight) {
    if (maxWidth <= 0 && maxHeight <= 0) {
        return false;
    }
    // True means that a limit was given and bounds results exist, not that something was shrunk:
    // results that already fit, or that have PerspectiveTr 0, still lead to true.
    std::vector<TBoundsResult*> const results = allBounds(holder);
    if (results.empty()) {
        return false;
    }
    // A negative limit is no limit either: scaling by it would give negative sizes.
    float const limitW = static_cast<float>(maxWidth > 0 ? maxWidth : INT_MAX);
    // A missing limit becomes a huge number, so its ratio is large and the other side decides the
    // scale.
    float const limitH = static_cast<float>(maxHeight > 0 ? maxHeight : INT_MAX);
    for (TBoundsResult* const result : results) {
        if (result->PerspectiveTr == 0) {
            continue;
        }
        cv::Size_<float> const pixels = common::bounds::calculateDocumentSizeByCoordinates(*result);
        // The smaller ratio satisfies both limits at once. For 2000 by 1000 pixels with maxWidth
        // 1000 and no maxHeight, the ratios are a huge number and 0.5, so the result becomes 1000
        // by 500.
        float const scale = std::min(limitH / pixels.height, limitW / pixels.width);
        // Only shrinking is done. At a scale of 1 or more, Width and Height keep what they held,
        // which need not equal the size measured from the corners.
        if (scale < 1.0f) {
            result->Width = static_cast<int32_t>(pixels.width * scale);
            result->Height = static_cast<int32_t>(pixels.height * scale);
        }
    }
    return true;
}

bool updateBoundsResultByDpi(RclHolder& holder, int dpiMin, int dpiMax, int sizeMin, int sizeMax) {
    std::vector<TBoundsResult*> const results = allBounds(holder);
    if (results.empty()) {
        return false;
    }
    // Set only by results that are sized through the physical size. The pixel-limit way below may
    // alter Width, Height and Dpi and still leave this false.
    bool changed = false;
    for (TBoundsResult* const result : results) {
        if (result->PerspectiveTr == 0) {
            continue;
        }
        cv::Size_<float> const pixels = common::bounds::calculateDocumentSizeByCoordinates(*result);
        cv::Size_<float> const physical = physicalSize(holder);
        if (known(physical)) {
            int const ppm = docformatinfo::getPpmForImageSize(pixels, physical);
            // Within the range the target stays the measured resolution, yet Width and Height are
            // still rewritten from the physical size. With dpiMin 8000 and dpiMax 12000, a
            // measured 6000 becomes 8000, 10000 stays, and 15000 becomes 12000.
            int target = ppm;
            if (dpiMin != -1 && ppm < dpiMin) {
                target = dpiMin;
            } else if (dpiMax != -1 && ppm > dpiMax) {
                target = dpiMax;
            }
            cv::Size_<float> const size = docformatinfo::getImageSizeForPpm(target, physical);
            result->Width = static_cast<int32_t>(size.width);
            result->Height = static_cast<int32_t>(size.height);
            result->Dpi = target;
            changed = true;
            continue;
        }
        // Without a physical size no resolution can be stated, so an earlier Dpi is cleared even
        // when the size then turns out to be within the limits.
        result->Dpi = 0;
        float const longer = std::max(pixels.width, pixels.height);
        // k is the divisor that brings the longer side onto a limit. With sizeMax 1500, a 3000 by
        // 2000 document gives k = 2 and becomes 1500 by 1000. With sizeMin 600, a 300 by 200
        // document falls through to the second ratio, gives k = 0.5 and grows to 600 by 400.
        float k = longer / static_cast<float>(sizeMax);
        if (k < 1.0f) {
            k = longer / static_cast<float>(sizeMin);
            if (k >= 1.0f) {
                continue;  // within both limits
            }
        }
        // Keeps a zero or negative k, as from a document with no extent, out of the division;
        // Width and Height then stay as they were.
        if (k > FLT_EPSILON) {
            result->Width = static_cast<int32_t>(pixels.width / k);
            result->Height = static_cast<int32_t>(pixels.height / k);
        }
    }
    return changed;
}

void updateDpiInByDocId(RclHolder& holder) {
    TResultContainerList const& list = holder;
    for (auto const& page : splitByPage(holder, getPages(list))) {
        TResultContainerList const& pageList = *page;
        // The first candidate record with a payload decides for the page. If its ID is 0 the page
        // is skipped, even when a later candidate record has another ID.
        TResultContainer const* candidate = nullptr;
        for (TResultContainer const* const record :
             findContainer(pageList, ZAVO_ResultType_ChosenDocumentTypeCandidate)) {
            if (record->buffer != nullptr) {
                candidate = record;
                break;
            }
        }
        if (candidate == nullptr || static_cast<TOneCandidate const*>(candidate->buffer)->ID == 0) {
            continue;
        }
        int width = 0;
        int resolution = 0;
        for (TResultContainer const* const record : findContainer(pageList, ZAVO_ResultType_RawImage)) {
            TRawImageContainer const* const image = common::container::rawImageOf(*record);
            if (image == nullptr) {
                continue;
            }
            // An image without a header resets the values, so figures from an earlier incomplete
            // image are not carried over. The search ends at the first image with both sides
            // non-zero; otherwise the last image with a payload counts.
            if (image->bmi == nullptr) {
                width = 0;
                resolution = 0;
                continue;
            }
            tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
            width = header.biWidth;
            resolution = header.biXPelsPerMeter;
            if (header.biWidth != 0 && header.biHeight != 0) {
                break;
            }
        }
        // A zero image width would scale by infinity.
        if (resolution == 0 || width == 0) {
            continue;
        }
        for (TBoundsResult* const result : getBoundsResult(*page, static_cast<eBoundsResultStatus>(0))) {
            float const documentWidth = common::bounds::calculateDocumentSizeByCoordinates(*result).width;
            // The document's share of the image width scales the image's resolution: 1000 document
            // pixels in an image 2000 wide at 8000 pixels per metre give 4000. Dpi is not touched.
            result->PpmOriginal = static_cast<int32_t>(documentWidth / static_cast<float>(width) *
                                                       static_cast<float>(resolution));
        }
    }
}

}  // namespace rclhelp::bounds
