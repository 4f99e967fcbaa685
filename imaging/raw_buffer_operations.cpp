// Raw-buffer geometry over OpenCV matrices laid on the caller's rows. Temporary blocks are used
// only where the result cannot be built in place: the resized image, the turned image and the
// clone a crop reads from.
#include "imaging/raw_buffer_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "imageanalysis/qcv_rect.h"

namespace common::images {

namespace {

// A mask, not a list of values: one shared bit is enough for a match, so a light value that
// combines a bit inside the mask with bits outside it still counts as grey.
constexpr uint32_t grayscaleLights = 0x1300A158;

// These depths are whole 8-bit channels (1, 3 or 4 of them), which lets wrapRows derive its matrix
// type from bpp / 8. The raw operations test this before they wrap a buffer.
bool isProcessedDepth(int bpp) {
    return bpp == 8 || bpp == 24 || bpp == 32;
}

// Row stride of a DIB row, in 64 bits so that no product wraps.
int64_t stride64(int64_t width, int bpp) {
    // Rounds the row's bits up to whole 32-bit words. Five pixels at 24 bits are 120 bits; (120 +
    // 31) / 32 is 4 words, so the stride is 16 bytes: 15 of pixels and 1 of padding.
    return (width * bpp + 31) / 32 * 4;
}

// A matrix over `height` rows of `width` pixels of the buffer, row 0 first in memory.
cv::Mat wrapRows(const unsigned char* buffer, int bpp, int width, int height) {
    // The matrix borrows the memory and does not free it, so the buffer must outlive it. The
    // explicit stride makes OpenCV step over the row padding; the const_cast lets the same helper
    // wrap both sources and targets.
    return cv::Mat(height, width, CV_8UC(bpp / 8), const_cast<unsigned char*>(buffer),
                   static_cast<size_t>(stride64(width, bpp)));
}

// OpenCV's codes: 0 reverses the order of the rows, 1 reverses the pixels in each row, and a
// negative value does both. FlipImage checks the mode's range before it calls this.
int flipCode(imaging::eQI_FlipModes mode) {
    switch (mode) {
        case imaging::QI_Flip_Vertical:
            return 0;
        case imaging::QI_Flip_Horizontal:
            return 1;
        default:
            return -1;
    }
}

// A density scaled by `factor` and truncated; 0 where the factor has no finite value.
int32_t scaledDensity(float factor, int32_t density) {
    float const value = factor * static_cast<float>(density);
    // A zero side in the header makes the factor infinite or NaN, and converting a float outside
    // the int32_t range is undefined. The limit is 2 to the power 31, the first float above that
    // range, so the cast below is reached only with a value that fits.
    if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

tagBITMAPINFOHEADER* headerOf(TRawImageContainer& image) {
    return image.bmi == nullptr ? nullptr : &image.bmi->bmiHeader;
}

bool isRawImageType(int32_t type) {
    return type == ZAVO_ResultType_RawImage || type == ZAVO_ResultType_RawUncroppedImage;
}

// The raw image of a container whose type the operation takes, when it has its header; else null.
TRawImageContainer* imageOf(TResultContainer& container, bool typeTaken) {
    // The type test has to come before the cast: the container's buffer is untyped, and the result
    // type is what tells that it holds a raw image.
    if (!typeTaken || container.buf_length == 0 || container.buffer == nullptr) {
        return nullptr;
    }
    auto* image = static_cast<TRawImageContainer*>(container.buffer);
    return image->bmi == nullptr ? nullptr : image;
}

// Writes the size an in-place operation left back into the header.
void storeSize(tagBITMAPINFOHEADER& header, int width, int height) {
    header.biWidth = width;
    header.biHeight = height;
    header.biSizeImage = CalculateBitmapSize(static_cast<unsigned>(width), static_cast<unsigned>(height),
                                             header.biBitCount, 32);
}

// Runs an in-place raw operation on the image's rows and writes the size it left back into the
// header, whatever its result; true when it succeeded.
template <class Operation>
bool changeInPlace(TRawImageContainer& image, Operation operation) {
    tagBITMAPINFOHEADER* header = headerOf(image);
    if (header == nullptr) {
        return false;
    }
    // Local copies are handed to the operation by reference. The raw operations change them only
    // as their last step on success, so after a failure the same sides are written back and just
    // biSizeImage is computed again.
    int width = header->biWidth;
    int height = header->biHeight;
    int const result = operation(image.bits, header->biBitCount, width, height);
    storeSize(*header, width, height);
    return result == imaging::QI_Result_Ok;
}

// Runs `operation` on every entry of one of the accepted result types; true when all succeeded.
template <class Accepts, class Operation>
bool forEachImage(TResultContainerList& list, Accepts accepts, Operation operation) {
    bool allSucceeded = true;
    for (uint32_t i = 0; list.List != nullptr && i < list.Count; ++i) {
        TResultContainer& container = list.List[i];
        // A skipped type does not count as a failure, and a failed image does not stop the loop,
        // so the remaining images are still processed. An empty or null list gives true.
        if (accepts(container.result_type) && !operation(container)) {
            allSucceeded = false;
        }
    }
    return allSucceeded;
}

}  // namespace

unsigned CalculateRowStride(unsigned width, unsigned bitsPerPixel, unsigned alignBits) {
    // Adding alignBits - 1 and clearing the low bits rounds up. For 5 pixels at 24 bits and an
    // alignment of 32, 120 + 31 = 151 becomes 128 bits, which is 16 bytes. The mask works only
    // when alignBits is a power of two.
    return ((width * bitsPerPixel + alignBits - 1) & ~(alignBits - 1)) / 8;
}

unsigned CalculateBitmapSize(unsigned width, unsigned height, unsigned bitsPerPixel, unsigned alignBits) {
    return height * CalculateRowStride(width, bitsPerPixel, alignBits);
}

unsigned CalculateBitmapSize(const tagBITMAPINFO* info, unsigned alignBits) {
    return info == nullptr ? 0 : CalculateBitmapSize(&info->bmiHeader, alignBits);
}

unsigned CalculateBitmapSize(const tagBITMAPINFOHEADER* header, unsigned alignBits) {
    if (header == nullptr) {
        return 0;
    }
    return CalculateBitmapSize(static_cast<unsigned>(header->biWidth),
                               static_cast<unsigned>(header->biHeight), header->biBitCount, alignBits);
}

int ResizeImage(const unsigned char* src, int bpp, int width, int height, const unsigned char* dst,
                int dstWidth, int dstHeight, bool linear) {
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0 ||
        !isProcessedDepth(bpp)) {
        return imaging::QI_Result_BadParameter;
    }
    // The target already has the size and type that cv::resize will produce, so OpenCV keeps this
    // memory and writes straight into the caller's rows. With a different size or type it would
    // allocate its own block and dst would stay unchanged.
    cv::Mat target = wrapRows(dst, bpp, dstWidth, dstHeight);
    cv::resize(wrapRows(src, bpp, width, height), target, target.size(), 0, 0,
               linear ? cv::INTER_LINEAR : cv::INTER_CUBIC);
    return imaging::QI_Result_Ok;
}

int ResizeImage(unsigned char* buffer, int bpp, int& width, int& height, int newWidth, int newHeight,
                bool linear) {
    if (buffer == nullptr || width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0 ||
        !isProcessedDepth(bpp)) {
        return imaging::QI_Result_BadParameter;
    }
    int64_t const newSize = stride64(newWidth, bpp) * newHeight;
    // Padded sizes are compared, not pixel counts. A 24-bit image of 100 x 10 takes 300 * 10 =
    // 3000 bytes; 50 x 20 has as many pixels but needs 152 * 20 = 3040, so it is refused.
    if (newSize > stride64(width, bpp) * height) {
        return resultDoesNotFit;
    }
    // The source rows are still being read while the result is produced, so it is built in a
    // separate block and copied over the buffer only once it is complete.
    std::vector<unsigned char> resized(static_cast<size_t>(newSize));
    int const result = ResizeImage(buffer, bpp, width, height, resized.data(), newWidth, newHeight, linear);
    if (result == imaging::QI_Result_Ok) {
        std::memcpy(buffer, resized.data(), resized.size());
        width = newWidth;
        height = newHeight;
    }
    return result;
}

int CropImage(unsigned char* buffer, int bpp, int& width, int& height, const tagRECT& rect) {
    if (buffer == nullptr || width <= 0 || height <= 0 || !isProcessedDepth(bpp)) {
        return imaging::QI_Result_BadParameter;
    }
    // The rectangle is clipped to the image, in 64 bits so that extreme coordinates cannot
    // overflow the subtractions. For a 100 x 80 image, left -10, top 20, right 40, bottom 100
    // becomes left 0, top 20, width 40, height 60.
    int64_t const left = std::max<int64_t>(rect.left, 0);
    int64_t const top = std::max<int64_t>(rect.top, 0);
    int64_t const newWidth = std::min<int64_t>(rect.right, width) - left;
    int64_t const newHeight = std::min<int64_t>(rect.bottom, height) - top;
    if (newWidth <= 0 || newHeight <= 0 || (newWidth == width && newHeight == height)) {
        return imaging::QI_Result_BadParameter;
    }
    int64_t const stride = stride64(width, bpp);
    int64_t const newStride = stride64(newWidth, bpp);
    int64_t const bytesPerPixel = bpp / 8;
    // The kept rows are packed at the front of the buffer with the narrower stride, so source and
    // destination can overlap. Reading from a clone keeps the memcpy calls valid.
    std::vector<unsigned char> clone(buffer, buffer + stride * height);
    for (int64_t row = 0; row < newHeight; ++row) {
        // Only pixel bytes are copied; the padding of the new rows and the bytes behind the new
        // image keep whatever the buffer held. With 24 bits, width 100, top 20 and left 10, the
        // first row is read from offset 20 * 300 + 30 = 6030.
        std::memcpy(buffer + row * newStride, clone.data() + (top + row) * stride + left * bytesPerPixel,
                    static_cast<size_t>(newWidth * bytesPerPixel));
    }
    width = static_cast<int>(newWidth);
    height = static_cast<int>(newHeight);
    return imaging::QI_Result_Ok;
}

int FlipImage(unsigned char* buffer, int bpp, int width, int height, imaging::eQI_FlipModes mode) {
    if (mode == 0 || bpp < 8 || buffer == nullptr || width <= 0 || height <= 0) {
        return imaging::QI_Result_BadParameter;
    }
    // The stricter test above must run first: mode 0 and depths below 8 are errors, while a 16-bit
    // image, for example, passes through unchanged and is reported as success.
    if (!isProcessedDepth(bpp) || mode < imaging::QI_Flip_Vertical || mode > imaging::QI_Flip_Both) {
        return imaging::QI_Result_Ok;
    }
    cv::Mat image = wrapRows(buffer, bpp, width, height);
    cv::flip(image, image, flipCode(mode));
    return imaging::QI_Result_Ok;
}

int RotateImage(unsigned char* buffer, int bpp, int& width, int& height, imaging::eQI_Rotations rotation) {
    if (buffer == nullptr || width <= 0 || height <= 0 || rotation == 0 || bpp < 8) {
        return imaging::QI_Result_BadParameter;
    }
    if (!isProcessedDepth(bpp) || rotation < imaging::QI_Rotation_90 || rotation > imaging::QI_Rotation_270) {
        return imaging::QI_Result_Ok;
    }
    if (rotation == imaging::QI_Rotation_180) {
        // A half turn equals reversing both the rows and the pixels in them. The sides and the
        // stride stay the same, so it needs neither the fit test nor a temporary block.
        return FlipImage(buffer, bpp, width, height, imaging::QI_Flip_Both);
    }
    // The turned image has `width` rows of `height` pixels. Dropping the rows that padding would
    // push past the buffer would lose part of the picture, so such a turn is refused.
    int64_t const newStride = stride64(height, bpp);
    int64_t const newSize = newStride * width;
    // Padding can make one direction fit and the other not. At 24 bits, 4 x 3 takes 12 * 3 = 36
    // bytes, but turned to 3 x 4 it needs 12 * 4 = 48 and is refused; turning 3 x 4 into 4 x 3
    // fits.
    if (newSize > stride64(width, bpp) * height) {
        return resultDoesNotFit;
    }
    std::vector<unsigned char> turnedBlock(static_cast<size_t>(newSize));
    // The sides are passed swapped, so the matrix has exactly the shape cv::transpose produces and
    // the result lands in turnedBlock. Otherwise OpenCV would allocate elsewhere and the copy
    // below would write zeros.
    cv::Mat turned = wrapRows(turnedBlock.data(), bpp, height, width);
    cv::transpose(wrapRows(buffer, bpp, width, height), turned);
    // Transposing mirrors across the diagonal; reversing the rows after it turns a bottom-up
    // image clockwise as shown, reversing each row turns it the other way.
    cv::flip(turned, turned, rotation == imaging::QI_Rotation_90 ? 0 : 1);
    std::memcpy(buffer, turnedBlock.data(), turnedBlock.size());
    std::swap(width, height);
    return imaging::QI_Result_Ok;
}

bool IsGrayscale(eZAVO_Lights light) {
    return (static_cast<uint32_t>(light) & grayscaleLights) != 0;
}

bool ResizeImage(TRawImageContainer& image, int width, int height) {
    tagBITMAPINFOHEADER* header = headerOf(image);
    if (header == nullptr) {
        return false;
    }
    // Both factors must be taken before changeInPlace runs, because it overwrites biWidth and
    // biHeight. Halving the width from 200 to 100 turns a density of 3780 into 1890.
    int32_t xDensity = scaledDensity(static_cast<float>(width) / static_cast<float>(header->biWidth),
                                     header->biXPelsPerMeter);
    int32_t const yDensity = scaledDensity(static_cast<float>(height) / static_cast<float>(header->biHeight),
                                           header->biYPelsPerMeter);
    int32_t adjustedY = yDensity;
    if (xDensity != 0 && yDensity != 0) {
        float const mean = (static_cast<float>(xDensity) + static_cast<float>(yDensity)) * 0.5f;
        // Densities less than 1% apart are treated as square pixels, and the vertical one takes
        // the horizontal value: 1890 and 1895 differ by 5 / 1892.5, about 0.26%, so both become
        // 1890. The zero test guards the division when two densities of opposite sign cancel out.
        if (mean != 0 &&
            std::fabs(static_cast<float>(xDensity) - static_cast<float>(yDensity)) / mean < 0.01f) {
            adjustedY = xDensity;
        }
    }
    bool const resized =
        changeInPlace(image, [&](unsigned char* bits, int bpp, int& currentWidth, int& currentHeight) {
            return ResizeImage(bits, bpp, currentWidth, currentHeight, width, height, true);
        });
    header->biXPelsPerMeter = xDensity;
    header->biYPelsPerMeter = adjustedY;
    return resized;
}

bool ResizeImage(TResultContainer& container, int width, int height) {
    TRawImageContainer* image = imageOf(container, container.result_type == ZAVO_ResultType_RawImage);
    return image != nullptr && ResizeImage(*image, width, height);
}

bool ResizeImage(TResultContainerList& list, int width, int height) {
    return forEachImage(
        list, [](int32_t type) { return type == ZAVO_ResultType_RawImage; },
        [&](TResultContainer& container) { return ResizeImage(container, width, height); });
}

bool CropImage(TRawImageContainer& image, const tagRECT& rect) {
    return changeInPlace(image, [&](unsigned char* bits, int bpp, int& width, int& height) {
        return CropImage(bits, bpp, width, height, rect);
    });
}

bool CropImage(TResultContainer& container, const tagRECT& rect) {
    TRawImageContainer* image = imageOf(container, container.result_type == ZAVO_ResultType_RawImage);
    return image != nullptr && CropImage(*image, rect);
}

bool CropImage(TResultContainerList& list, const tagRECT& rect) {
    return forEachImage(
        list, [](int32_t type) { return type == ZAVO_ResultType_RawImage; },
        [&](TResultContainer& container) { return CropImage(container, rect); });
}

bool CropImage(const TRawImageContainer* src, const tagRECT& rect, TRawImageContainer** out) {
    if (src == nullptr || src->bmi == nullptr || src->bits == nullptr || out == nullptr || *out != nullptr) {
        return false;
    }
    tagBITMAPINFOHEADER const& header = src->bmi->bmiHeader;
    // The last row and column cannot be reached: right and bottom must stay below the sides.
    if (rect.top < 0 || rect.left < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        rect.bottom >= header.biHeight || rect.right >= header.biWidth) {
        return false;
    }
    cv::Mat const source = common::container::wrapByMat(*src);
    cv::Rect const region = qcvmat::QCVRect::fromDib(rect);
    // Taking a region that leaves the matrix makes OpenCV throw, so the region must equal its own
    // crossing with the source before it is used below.
    if (source.empty() || qcvmat::QCVRect::crossing(region, source.size()) != region) {
        return false;
    }
    // source(region) is a view into the source's rows, with their stride, and owns no pixels. The
    // new image is held by a RawImagePtr until release() hands its ownership to the caller.
    common::container::RawImagePtr copy =
        common::container::copyMatToRic(source(region), header.biXPelsPerMeter, header.biYPelsPerMeter);
    *out = copy.release();
    return *out != nullptr;
}

bool FlipImage(TRawImageContainer& image, imaging::eQI_FlipModes mode) {
    tagBITMAPINFOHEADER* header = headerOf(image);
    // A flip keeps both sides, so it goes to the raw form directly and not through changeInPlace;
    // the header has nothing to be written back.
    return header != nullptr && FlipImage(image.bits, header->biBitCount, header->biWidth, header->biHeight,
                                          mode) == imaging::QI_Result_Ok;
}

bool FlipImage(TResultContainer& container, imaging::eQI_FlipModes mode) {
    TRawImageContainer* image = imageOf(container, isRawImageType(container.result_type));
    return image != nullptr && FlipImage(*image, mode);
}

bool FlipImage(TResultContainerList& list, imaging::eQI_FlipModes mode) {
    return forEachImage(list, isRawImageType,
                        [&](TResultContainer& container) { return FlipImage(container, mode); });
}

bool RotateImage(TRawImageContainer& image, imaging::eQI_Rotations rotation) {
    return changeInPlace(image, [&](unsigned char* bits, int bpp, int& width, int& height) {
        // After a quarter turn the raw form has swapped the two references, and changeInPlace
        // stores them as the new sides together with the new biSizeImage.
        return RotateImage(bits, bpp, width, height, rotation);
    });
}

bool RotateImage(TResultContainer& container, imaging::eQI_Rotations rotation, eZAVO_ResultType type) {
    TRawImageContainer* image = imageOf(container, container.result_type == type);
    return image != nullptr && RotateImage(*image, rotation);
}

bool RotateImage(TResultContainerList& list, imaging::eQI_Rotations rotation, eZAVO_ResultType type) {
    // The requested type is tested here so that other entries are skipped; the container form
    // would answer false for them and make the whole list count as failed.
    return forEachImage(
        list, [type](int32_t entryType) { return entryType == type; },
        [&](TResultContainer& container) { return RotateImage(container, rotation, type); });
}

}  // namespace common::images
