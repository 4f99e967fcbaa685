// Derived page images of a result. Every image made here is a new raw image owned by the holder;
// matrices over existing images borrow their pixels and are used only while the holder keeps them.
#include "rclhelp/document/derived_images.h"

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/container/bitmap_info.h"
#include "common/container/container_copy.h"
#include "common/container/cv/raw_image_mat.h"
#include "common/container/json/images/raw_image_json.h"
#include "common/container/lights.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "imaging/raw_buffer_operations.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"

namespace {

using common::container::RawImagePtr;
using common::container::RclHolder;

// These numbers are the result types, lights and field type that the functions below match on, so
// a wrong one makes a lookup come back empty rather than fail.
constexpr int kRawImage = 1;
constexpr int kUncroppedImage = 16;
constexpr int kHiResolutionImage = 23;
constexpr int kImagesResult = 37;
constexpr uint32_t kWhiteGray = 0x2000000;
constexpr uint32_t kWhiteFull = 6;
constexpr uint32_t kDocumentImageField = 207;
constexpr uint32_t kRawImageRecordLength = 8;

// A page-image record that owns `image`, taken over by the holder.
TResultContainer* addOwnedImage(RclHolder& holder, RawImagePtr image, TResultContainer record) {
    // The record only borrows the pointer until the add has returned, and the release comes after
    // it: if the add throws, the smart pointer still frees the image. The returned record lies in
    // the holder and may move with the next addition, so it must not be kept across one.
    record.buffer = image.get();
    TResultContainer* const stored = holder.addWithOwnership(record);
    image.release();
    return stored;
}

// A grey copy of a white image; grey and four-channel images are taken as they come.
cv::Mat toGrey(cv::Mat const& white) {
    cv::Mat grey;
    // The channel count alone picks the conversion. Four channels go through the BGRA conversion,
    // which ignores alpha, and a count other than three or four is cloned, so the result never
    // shares pixels with the borrowed input.
    switch (white.channels()) {
        case 3:
            cv::cvtColor(white, grey, cv::COLOR_BGR2GRAY);
            break;
        case 4:
            cv::cvtColor(white, grey, cv::COLOR_BGRA2GRAY);
            break;
        default:
            grey = white.clone();
            break;
    }
    return grey;
}

bool inGroup(std::vector<eZAVO_Lights> const& group, uint32_t light) {
    return quorvex::light::contains(group, static_cast<eZAVO_Lights>(light));
}

}  // namespace

namespace rclhelp {

TRawImageContainer* convertPointerToRawImage(TResultContainer* container, bool check) {
    // A null record is sorted out before rawImageOf dereferences it. Without `check` the caller
    // may get an image that lacks its header or its pixels and has to test both itself.
    TRawImageContainer* const image =
        container == nullptr ? nullptr : common::container::rawImageOf(*container);
    if (image == nullptr) {
        return nullptr;
    }
    if (check && (image->bmi == nullptr || image->bits == nullptr)) {
        return nullptr;
    }
    return image;
}

int generateWhiteGray(RclHolder& holder) {
    TResultContainerList const& list = holder;
    // The pages are worked out once, before the first addition. The new greys go into the whole
    // holder, not into the page being walked.
    for (auto const& page : splitByPage(holder, getPages(list))) {
        // A page that already has a White_Gray image is skipped, so its grey image is neither
        // replaced nor doubled.
        if (!page->getRcList(kRawImage, static_cast<eZAVO_Lights>(kWhiteGray)).empty()) {
            continue;
        }
        TResultContainerList const& pageList = *page;
        TRawImageContainer const* const white = quorvex::light::findImageUsingLightGroup(
            pageList, static_cast<eZAVO_Lights>(kWhiteFull), false, false, false, false);
        // The header is read below for the resolution and the pixels are wrapped, so an image
        // without either is passed over and the page simply gets no grey image.
        if (white == nullptr || white->bmi == nullptr || white->bits == nullptr) {
            continue;
        }
        cv::Mat const whiteMat = common::container::wrapByMat(*white);
        if (whiteMat.empty()) {
            continue;
        }
        // The grey copy has the same pixel size as the white image, so its pixels per metre carry
        // over unchanged.
        tagBITMAPINFOHEADER const& header = white->bmi->bmiHeader;
        RawImagePtr grey =
            common::container::copyMatToRic(toGrey(whiteMat), header.biXPelsPerMeter, header.biYPelsPerMeter);

        TResultContainer record{};
        record.result_type = kRawImage;
        record.light = kWhiteGray;
        record.buf_length = kRawImageRecordLength;
        record.page_idx = getPage(pageList);
        // The grey image takes the list index of the page's first page image, or 0 when the page
        // has none, so that it is grouped with the images it belongs to.
        std::vector<TResultContainer*> const pageImages = page->getRcList(kRawImage);
        record.list_idx = pageImages.empty() ? 0 : pageImages.front()->list_idx;
        addOwnedImage(holder, std::move(grey), record);
    }
    return 0;
}

int generateImageFromHiResolutionImage(tagSIZE size, eZAVO_Lights light, RclHolder& holder) {
    std::vector<eZAVO_Lights> const group = quorvex::light::lightGroup(light);
    // One image with a fitting light and exactly the wanted width and height ends the work for the
    // whole holder, whatever page it is on. With 1000 x 700 wanted, an image of 1000 x 701 does
    // not count and the search goes on.
    for (TResultContainer const* container : holder.getRcList(kRawImage)) {
        TRawImageContainer const* const image = common::container::rawImageOf(*container);
        if (inGroup(group, container->light) && image != nullptr && image->bmi != nullptr &&
            image->bmi->bmiHeader.biWidth == size.cx && image->bmi->bmiHeader.biHeight == size.cy) {
            return 0;
        }
    }
    // Copies first: each addition may move the holder's records.
    std::vector<TResultContainer> sources;
    for (TResultContainer const* container : holder.getRcList(kHiResolutionImage)) {
        // A record that carries an image file holds no raw image to resize.
        if (inGroup(group, container->light) && container->buffer != nullptr &&
            !common::container::holdsImageFile(*container)) {
            // Only the record is copied. Its buffer still points to the image the holder owns, so
            // the sources stay usable as long as nothing removes them.
            sources.push_back(*container);
        }
    }
    for (TResultContainer const& source : sources) {
        auto const* image = static_cast<TRawImageContainer const*>(source.buffer);
        cv::Mat const sourceMat = common::container::wrapByMat(*image);
        // cv::resize throws on an empty source or a target without area, so such a source is
        // skipped and the others still get their turn.
        if (sourceMat.empty() || size.cx <= 0 || size.cy <= 0) {
            continue;
        }
        cv::Mat resized;
        // Both sides are set independently and the aspect ratio is not kept: a 2000 x 1000 source
        // with 1000 x 1000 wanted is halved in width only. The zero factors make OpenCV derive the
        // scale from the given size.
        cv::resize(sourceMat, resized, cv::Size(size.cx, size.cy), 0.0, 0.0, cv::INTER_LINEAR);
        tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
        TResultContainer record{};
        record.result_type = kRawImage;
        // The light comes from the source and not from the `light` argument, because the argument
        // names a whole group and the source may have another light of it.
        record.light = source.light;
        record.buf_length = source.buf_length;
        record.list_idx = source.list_idx;
        record.page_idx = source.page_idx;
        addOwnedImage(
            holder, common::container::copyMatToRic(resized, header.biXPelsPerMeter, header.biYPelsPerMeter),
            record);
    }
    return 0;
}

}  // namespace rclhelp

namespace rclhelp::image {

void normalizeImages(RclHolder& holder) {
    std::vector<TResultContainer> replaced;
    // The records are copied up front because the loop below adds to the holder. This also keeps
    // the converted images from being visited in their turn.
    std::vector<TResultContainer> const images = [&holder] {
        std::vector<TResultContainer> copies;
        for (TResultContainer const* container : holder.getRcList(kRawImage)) {
            copies.push_back(*container);
        }
        return copies;
    }();
    for (TResultContainer const& old : images) {
        cv::Mat const mat = common::container::wrapByMat(old);
        if (mat.empty()) {
            continue;
        }
        bool const greyLight = common::images::IsGrayscale(static_cast<eZAVO_Lights>(old.light));
        cv::Mat converted;
        // Only two mismatches are converted: three channels under a grey light, and one channel
        // under a colour light. An image that already fits, or one with four channels, keeps its
        // record and its place.
        if (greyLight && mat.channels() == 3) {
            cv::cvtColor(mat, converted, cv::COLOR_BGR2GRAY);
        } else if (!greyLight && mat.channels() == 1) {
            cv::cvtColor(mat, converted, cv::COLOR_GRAY2BGR);
        } else {
            continue;
        }
        tagBITMAPINFOHEADER const& header = common::container::rawImageOf(old)->bmi->bmiHeader;
        TResultContainer record{};
        record.result_type = old.result_type;
        record.light = old.light;
        record.buf_length = kRawImageRecordLength;
        record.page_idx = old.page_idx;
        // List index and exposure stay with the image, so later splits and exposure filters
        // still find it.
        record.list_idx = old.list_idx;
        record.XML_length = old.XML_length;
        addOwnedImage(
            holder,
            common::container::copyMatToRic(converted, header.biXPelsPerMeter, header.biYPelsPerMeter),
            record);
        // The old record is only noted here. Its pixels are borrowed by the matrix and its header
        // is still being read, so it has to outlive the conversion.
        replaced.push_back(old);
    }
    // Removal comes last, when every replacement is already stored. If a conversion throws
    // earlier, no original has been lost.
    for (TResultContainer const& old : replaced) {
        holder.remove(old);
    }
}

void getOriginalImage(RclHolder const& holder, cv::Mat& image) {
    std::vector<TResultContainer*> const originals = holder.getRcList(kUncroppedImage);
    if (originals.empty()) {
        return;
    }
    // This view borrows the holder's pixels, and only the first uncropped image is looked at. The
    // flip below writes into the caller's matrix, so the result stays valid after the holder is
    // gone.
    cv::Mat const view = common::container::wrapByMat(*originals.front());
    if (view.empty()) {
        return;
    }
    // Bitmap rows run bottom-up.
    cv::flip(view, image, 0);
}

TResultContainer* add(RclHolder& holder, cv::Mat const& image) {
    RawImagePtr copy = common::container::copyMatToRic(image);
    if (!copy) {
        return nullptr;
    }
    TResultContainer record{};
    record.result_type = kRawImage;
    record.buf_length = kRawImageRecordLength;
    return addOwnedImage(holder, std::move(copy), record);
}

void addToRcl(TImageFieldValue const& value, RclHolder& holder) {
    if (value.value == nullptr) {
        return;
    }
    // Decoded before it is added, so that an undecodable image leaves no empty record behind.
    RawImagePtr image = common::container::makeUnique(new TRawImageContainer{});
    // When decoding fails, the image is freed by its smart pointer and the holder is left as it
    // was.
    if (!common::container::json::initFromBase64(std::string(value.value), *image, nullptr)) {
        return;
    }
    TResultContainer record{};
    record.result_type = kRawImage;
    record.buf_length = kRawImageRecordLength;
    record.page_idx = static_cast<int32_t>(value.pageIndex);
    record.list_idx = static_cast<int32_t>(value.originalPageIndex);
    record.light = value.lightIndex;
    addOwnedImage(holder, std::move(image), record);
}

void getByRef(RclHolder& holder, cv::Mat& image) {
    // Assigning a matrix shares its pixels: writing through `image` changes the holder's image,
    // and the view must not be used once that image is removed. A caller that needs it longer has
    // to clone it.
    image = common::container::wrapByMat(holder);
}

bool containAsContainerOrInImages(RclHolder const& holder, int page, int light) {
    for (TResultContainer const* container : holder.getRcList(kRawImage)) {
        // A record with page index -1 counts for whatever page is asked for.
        bool const onPage = container->page_idx == page || container->page_idx == -1;
        // The mask is applied to the record's light only, so `light` must be passed as a bare
        // light value without further bits.
        if (onPage &&
            (container->light & common::container::lightValueMask) == static_cast<uint32_t>(light)) {
            return true;
        }
    }
    // The images result is consulted only when no record matched, and only the first one is read.
    std::vector<TResultContainer*> const imagesResults = holder.getRcList(kImagesResult);
    if (imagesResults.empty() || imagesResults.front()->buffer == nullptr) {
        return false;
    }
    auto const* const images = static_cast<TImagesResult const*>(imagesResults.front()->buffer);
    if (images->fieldList == nullptr) {
        return false;
    }
    // The first document image field decides: once its values have been searched without a match
    // the answer is false, and a second field of that type is not read.
    for (uint32_t f = 0; f < images->fieldCount; ++f) {
        TImageField const& field = images->fieldList[f];
        if (field.fieldType != kDocumentImageField) {
            continue;
        }
        if (field.valueList == nullptr) {
            return false;
        }
        for (uint32_t v = 0; v < field.valueCount; ++v) {
            // Unlike for records, the page has to match exactly here, -1 does not stand for every
            // page, and the light is compared without a mask.
            if (static_cast<int>(field.valueList[v].pageIndex) == page &&
                static_cast<int>(field.valueList[v].lightIndex) == light) {
                return true;
            }
        }
        return false;
    }
    return false;
}

}  // namespace rclhelp::image
