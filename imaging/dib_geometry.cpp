// The DIB geometry. Operations that change the size build the result in a temporary TDib and let
// the DIB take it whole (MakeDibFromDib), so the DIB's buffer is only ever replaced, never
// written beyond its size; the raw-record rotation hands the caller a new array instead.
#include "imaging/dib_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/log/provider.h"

namespace {

// Bytes per pixel of the depths with a matrix view (8, 16, 24, 32 bits), else 0.
int viewChannels(int bitCount) {
    // A 16-bit pixel is seen as two separate byte channels. That suits flips, which move a pixel's
    // bytes together, but not interpolation, which would blend the two halves of a packed pixel
    // independently.
    switch (bitCount) {
        case 8:
        case 16:
        case 24:
        case 32:
            return bitCount / 8;
        default:
            return 0;
    }
}

// The gate for turning as well as for resizing. It leaves out 16 bits, although viewOf can show
// that depth.
bool isTurnableDepth(int bitCount) {
    return bitCount == 8 || bitCount == 24 || bitCount == 32;
}

// The matrix view of a header and buffer; the caller has checked the depth.
cv::Mat viewOf(const BITMAPINFO& header, uint8_t* bits) {
    BITMAPINFOHEADER const& info = header.bmiHeader;
    // The matrix shares the DIB's buffer, so writing to it changes the DIB and the buffer must
    // outlive it. The explicit stride steps over the row padding. Rows are bottom-up, so matrix
    // row 0 is the lowest line of the picture.
    return cv::Mat(info.biHeight, info.biWidth, CV_8UC(viewChannels(info.biBitCount)), bits,
                   static_cast<size_t>(TDib::CalculateStride(info.biWidth, info.biBitCount)));
}

cv::Mat viewOf(TDib& dib) {
    return viewOf(*dib.header, dib.bits);
}

// Whether the header describes a buffer its biSizeImage bytes can hold.
bool sizeHoldsRows(const BITMAPINFOHEADER& info) {
    // Negative sides are refused before the unsigned casts below, where they would turn into huge
    // values. This also keeps out top-down DIBs, whose height is negative.
    if (info.biWidth < 0 || info.biHeight < 0) {
        return false;
    }
    // A 24-bit image of 10 x 10 has a stride of ((240 + 31) / 32) * 4 = 32 and needs 320 bytes. A
    // biSizeImage of 0, which the format permits for uncompressed images, therefore fails for any
    // image that has rows.
    long const stride = TDib::CalculateStride(info.biWidth, info.biBitCount);
    return stride >= 0 &&
           static_cast<uint64_t>(stride) * static_cast<uint64_t>(info.biHeight) <= info.biSizeImage;
}

bool hasPixels(const TDib* dib) {
    return dib != nullptr && dib->header != nullptr && dib->bits != nullptr;
}

// The quarter-turn angle in degrees the in-place rotations accept, and whether it swaps the sides.
bool turnOf(long angle, int& degrees, bool& swapsSides) {
    // Angles are in tenths of a degree and must match exactly: 900 is a quarter turn, while 905
    // and -3600 are refused and leave both outputs unset.
    switch (angle) {
        case 0:
        case 3600:
        case 1800:
        case -1800:
            swapsSides = false;
            break;
        case 900:
        case 2700:
        case -900:
        case -2700:
            swapsSides = true;
            break;
        default:
            return false;
    }
    degrees = static_cast<int>(angle / 10);
    return true;
}

// The image turned into a temporary DIB, or false when the angle or depth has no turn (the
// image is then to be left as it is).
bool turnIntoTemporary(BITMAPINFO& header, uint8_t* bits, long angle, TDib& turned) {
    BITMAPINFOHEADER const& info = header.bmiHeader;
    int degrees = 0;
    bool swapsSides = false;
    if (!turnOf(angle, degrees, swapsSides) || !isTurnableDepth(info.biBitCount) || !sizeHoldsRows(info)) {
        return false;
    }
    // A 300 x 200 image turned by 900 needs a 200 x 300 target. The size must be right beforehand:
    // OpenCV would otherwise allocate a matrix of its own and the pixels would never reach
    // turned.bits.
    long const width = swapsSides ? info.biHeight : info.biWidth;
    long const height = swapsSides ? info.biWidth : info.biHeight;
    if (turned.MakeDib(width, height, info.biBitCount) != DIB_S_OK) {
        return false;
    }
    return RotateDib(&header, turned.header, bits, turned.bits, angle);
}

}  // namespace

// Turns the matrix clockwise for positive degrees, as seen with row 0 at the top. DIB rows are
// bottom-up, so the picture itself turns counter-clockwise.
void rotate_90n(cv::Mat& source, cv::Mat& target, int degrees) {
    switch (degrees) {
        case 90:
        case -270:
            // The rows 1 2 3 / 4 5 6 transpose to 1 4 / 2 5 / 3 6, and reversing each row gives 4
            // 1 / 5 2 / 6 3.
            cv::transpose(source, target);
            cv::flip(target, target, 1);
            break;
        case 270:
        case -90:
            // The same transpose with the row order reversed gives 3 6 / 2 5 / 1 4, the opposite
            // quarter turn.
            cv::transpose(source, target);
            cv::flip(target, target, 0);
            break;
        case 180:
        case -180:
            cv::flip(source, target, -1);
            break;
        case 0:
        case 360:
            // When both matrices share one buffer the pixels are already in place.
            if (source.data != target.data) {
                source.copyTo(target);
            }
            break;
        default:
            break;
    }
}

// The destination must already have the turned size and the source's depth. Neither buffer is
// checked against its header here, so callers have to make sure that the rows fit, as
// turnIntoTemporary does with sizeHoldsRows.
bool RotateDib(BITMAPINFO* srcHeader, BITMAPINFO* dstHeader, uint8_t* srcBits, uint8_t* dstBits, long angle) {
    if (srcHeader == nullptr || dstHeader == nullptr || srcBits == nullptr || dstBits == nullptr ||
        srcHeader->bmiHeader.biBitCount != dstHeader->bmiHeader.biBitCount) {
        return false;
    }
    dstHeader->bmiHeader.biXPelsPerMeter = srcHeader->bmiHeader.biXPelsPerMeter;
    dstHeader->bmiHeader.biYPelsPerMeter = srcHeader->bmiHeader.biYPelsPerMeter;
    if (!isTurnableDepth(srcHeader->bmiHeader.biBitCount)) {
        return false;
    }
    cv::Mat source = viewOf(*srcHeader, srcBits);
    // A destination of the wrong size is reallocated by OpenCV, so its buffer is left untouched.
    cv::Mat target = viewOf(*dstHeader, dstBits);
    // The division drops odd tenths, so 905 turns like 900. An angle that has no case in
    // rotate_90n leaves the destination pixels as they were.
    rotate_90n(source, target, static_cast<int>(angle / 10));
    return true;
}

// Returns true also when nothing was turned, for instance for a null pointer, an odd angle or a
// 16-bit image; the result does not tell whether *bits was replaced.
bool RotateDib(BITMAPINFO* header, uint8_t** bits, long angle) {
    if (header == nullptr || bits == nullptr || *bits == nullptr) {
        return true;
    }
    TDib turned;
    if (!turnIntoTemporary(*header, *bits, angle, turned)) {
        return true;
    }
    uint32_t const size = turned.header->bmiHeader.biSizeImage;
    // The old array is deleted with delete[], so it must have come from new[], and any other
    // pointer the caller holds to it becomes invalid. The pixels are copied because the temporary
    // DIB keeps its own buffer.
    auto* replacement = new uint8_t[size];
    std::memcpy(replacement, turned.bits, size);
    delete[] * bits;
    *bits = replacement;
    BITMAPINFOHEADER& info = header->bmiHeader;
    // Only the header part is overwritten, which brings in the swapped sides; the palette behind
    // it stays the caller's.
    info = turned.header->bmiHeader;
    info.biCompression = info.biBitCount == 16 ? 3 : 0;
    info.biClrUsed = 0;
    info.biClrImportant = 0;
    return true;
}

// The last parameter has no effect. As with the raw form, true does not mean that the image was
// turned: a refused angle or depth leaves the DIB unchanged.
bool RotateDib(TDib* dib, long angle, bool) {
    if (!hasPixels(dib)) {
        return true;
    }
    TDib turned;
    if (turnIntoTemporary(*dib->header, dib->bits, angle, turned)) {
        dib->MakeDibFromDib(&turned);
    }
    return true;
}

bool Rotate180(BITMAPINFO* header, uint8_t* bits) {
    if (header == nullptr || bits == nullptr) {
        return false;
    }
    BITMAPINFOHEADER const& info = header->bmiHeader;
    // The size must match exactly here, not merely suffice, because the whole biSizeImage block is
    // overwritten at the end. The stride is widened to 64 bits so that the product with the height
    // cannot overflow.
    int64_t const stride = TDib::CalculateStride(info.biWidth, info.biBitCount);
    if (info.biWidth < 0 || info.biHeight < 0 ||
        static_cast<int64_t>(info.biSizeImage) != stride * info.biHeight ||
        viewChannels(info.biBitCount) == 0) {
        return false;
    }
    cv::Mat view = viewOf(*header, bits);
    // The flip writes pixel bytes only, so the row padding comes out as zero. A 24-bit row of 5
    // pixels has 15 pixel bytes in a stride of 16, which leaves one such byte.
    std::vector<uint8_t> scratch(info.biSizeImage, 0);
    // Same size, type and row step as the view, so the flip writes into scratch and the result can
    // be copied back as one block.
    cv::Mat turned(view.rows, view.cols, view.type(), scratch.data(), view.step);
    cv::flip(view, turned, -1);
    std::memcpy(bits, scratch.data(), scratch.size());
    return true;
}

bool Rotate180(TDib* dib) {
    if (dib == nullptr) {
        return false;
    }
    return Rotate180(dib->header, dib->bits);
}

bool MirrorDib(BITMAPINFO* header, uint8_t* bits, int type) {
    if (header == nullptr || bits == nullptr || viewChannels(header->bmiHeader.biBitCount) == 0 ||
        !sizeHoldsRows(header->bmiHeader)) {
        return false;
    }
    cv::Mat view = viewOf(*header, bits);
    // Type 1 swaps left and right, 2 swaps top and bottom, and 3 does both, which equals a half
    // turn. Any other type leaves the pixels alone and still gives true.
    switch (type) {
        case 1:
            cv::flip(view, view, 1);
            break;
        case 2:
            cv::flip(view, view, 0);
            break;
        case 3:
            cv::flip(view, view, -1);
            break;
        default:
            break;
    }
    return true;
}

// Moves the pixel block as one run of bytes, ignoring rows: what leaves the end of one row enters
// the next, and padding moves along. A positive shift moves towards higher addresses; the vacated
// bytes become zero.
bool ShiftDib(BITMAPINFO* header, uint8_t** bits, long shift) {
    if (header == nullptr || bits == nullptr || *bits == nullptr) {
        return true;
    }
    uint32_t const size = header->bmiHeader.biSizeImage;
    uint8_t* const buffer = *bits;
    int64_t const bitCount = header->bmiHeader.biBitCount;
    // Shifts far beyond any buffer clear it whole; bounding them first keeps the product exact.
    int64_t const boundedShift = std::clamp<int64_t>(shift, -(int64_t{1} << 40), int64_t{1} << 40);
    // The bit count is a 16-bit field, so the product stays below 2^56 and fits in 64 bits.
    int64_t const product = boundedShift * bitCount;
    // Ten pixels at 24 bits are 240 bits, or 30 bytes. Parts of a byte are dropped towards zero,
    // so one pixel at 4 bits moves nothing in either direction.
    int64_t const moved = product / 8;
    if (product >= 8) {
        if (static_cast<uint64_t>(moved) >= size) {
            std::memset(buffer, 0, size);
        } else {
            // Source and target overlap, which memmove allows and memcpy does not. The freed front
            // is cleared only afterwards, since before the move it still holds pixels.
            std::memmove(buffer + moved, buffer, size - static_cast<size_t>(moved));
            std::memset(buffer, 0, static_cast<size_t>(moved));
        }
    } else if (moved < 0) {
        auto const distance = static_cast<uint64_t>(-moved);
        if (distance >= size) {
            std::memset(buffer, 0, size);
        } else {
            std::memmove(buffer, buffer + distance, size - distance);
            std::memset(buffer + size - distance, 0, distance);
        }
    }
    return true;
}

// The rectangle counts lines from the top of the picture while rows are stored bottom-up, so both
// paths below convert the vertical position.
bool CropImage(TDib* dib, tagRECT* rect, bool keepRectSize) {
    if (dib == nullptr || rect == nullptr) {
        return false;
    }
    common::log::provider log("CropImage()");
    if (dib->header == nullptr || dib->bits == nullptr) {
        return false;
    }
    BITMAPINFOHEADER& info = dib->header->bmiHeader;
    long const stride = TDib::CalculateStride(info.biWidth, info.biBitCount);
    if (!sizeHoldsRows(info)) {
        return false;
    }
    int const width = info.biWidth;
    int const height = info.biHeight;

    // A rectangle over the full width from the top needs no new buffer, and since whole rows move
    // it works at packed depths too. A bottom edge beyond the image is cut back in the caller's
    // rectangle as well.
    if (rect->left == 0 && rect->top == 0 && rect->right == width && rect->bottom >= 0) {
        if (height < rect->bottom) {
            rect->bottom = height;
        }
        int const kept = rect->bottom;
        // The top lines are the last rows in memory. With height 100 and 30 lines kept, rows 70 to
        // 99 move to the front; the ranges can overlap, hence memmove.
        std::memmove(dib->bits, dib->bits + static_cast<size_t>(height - kept) * stride,
                     static_cast<size_t>(kept) * stride);
        info.biHeight = kept;
        info.biSizeImage = static_cast<uint32_t>(stride * kept);
        log("quick procedure");
        return true;
    }

    int const bytesPerPixel = info.biBitCount / 8;
    // Whole bytes per pixel are copied below; a packed depth would come out all black.
    if (bytesPerPixel == 0 || info.biBitCount % 8 != 0) {
        return false;
    }
    // Taking the minimum and the absolute difference accepts rectangles whose edges are given in
    // reverse order.
    int64_t x0 = std::min(rect->left, rect->right);
    int64_t w = std::abs(static_cast<int64_t>(rect->right) - rect->left);
    // With height 100, top 10 and bottom 30, the first stored row is 100 - 30 = 70 and h is 20, so
    // rows 70 to 89 are taken.
    int64_t y0 =
        std::min(static_cast<int64_t>(height) - rect->bottom, static_cast<int64_t>(height) - rect->top);
    int64_t h = std::abs(static_cast<int64_t>(rect->bottom) - rect->top);
    // Limits only a side longer than the image: columns -20 to 130 of a 100-pixel image become 100
    // columns from 0. A smaller rectangle that hangs over an edge keeps its size.
    if (!keepRectSize) {
        if (w > width) {
            w = width;
            x0 = std::max<int64_t>(x0, 0);
        }
        if (h > height) {
            h = height;
            y0 = std::max<int64_t>(y0, 0);
        }
    }
    TDib cropped;
    if (cropped.MakeDib(static_cast<long>(w), static_cast<long>(h), info.biBitCount) != DIB_S_OK) {
        return false;
    }
    cropped.SetResolution(info.biXPelsPerMeter, info.biYPelsPerMeter);
    // A start left of the image becomes an offset in the target. For width 50, x0 = -25 and w =
    // 100, copying starts at source column 0 and target column 25 and covers min(50, 75) = 50
    // columns.
    int64_t const sourceColumn = std::max<int64_t>(x0, 0);
    int64_t const targetColumn = std::max<int64_t>(-x0, 0);
    int64_t const columns = std::min<int64_t>(width - sourceColumn, w - targetColumn);
    // Zero or negative when the rectangle lies wholly beside the image; the copy length would then
    // wrap to a huge value.
    if (columns > 0) {
        for (int64_t r = 0; r < h; ++r) {
            int64_t const sourceRow = y0 + r;
            if (sourceRow < 0 || sourceRow >= height) {
                continue;
            }
            std::memcpy(cropped.bits + r * cropped.stride + targetColumn * bytesPerPixel,
                        dib->bits + sourceRow * stride + sourceColumn * bytesPerPixel,
                        static_cast<size_t>(columns * bytesPerPixel));
        }
    }
    return dib->MakeDibFromDib(&cropped) == DIB_S_OK;
}

// Scales the picture about its centre while the DIB keeps its width and height: the resize changes
// the scale, and the crop cuts back to the old size or adds a border.
bool ZoomImage(TDib* dib, float percent) {
    if (dib == nullptr) {
        return false;
    }
    if (percent == 100.0f) {
        return true;
    }
    common::log::provider log("ZoomImage()");
    if (dib->header == nullptr) {
        return false;
    }
    int const width = dib->header->bmiHeader.biWidth;
    int const height = dib->header->bmiHeader.biHeight;
    auto const scaled = [percent](int side) {
        double const value = static_cast<double>(static_cast<float>(side) * percent) / 100.0;
        return std::isfinite(value) && std::fabs(value) < 2147483647.0 ? static_cast<int>(value) : 0;
    };
    int const newWidth = scaled(width);
    int const newHeight = scaled(height);
    // At 200 percent a width of 100 becomes 200, dx is 50 and the frame spans 50 to 150. At 50
    // percent dx is -25 and the frame spans -25 to 75, so the smaller picture sits in the middle.
    int const dx = (newWidth - width) / 2;
    int const dy = (newHeight - height) / 2;
    ResizeImage(dib, newWidth, newHeight);
    tagRECT frame{dx, dy, width + dx, height + dy};
    // Keeping the rectangle's size matters when zooming out, where the frame is larger than the
    // resized image and would otherwise be cut down to it.
    CropImage(dib, &frame, true);
    return true;
}

namespace {

// The scaled resolution of a resize, truncated.
int32_t scaledResolution(int32_t resolution, float factor) {
    double const value = static_cast<double>(resolution) * static_cast<double>(factor);
    // The range is tested before the cast because converting a double that does not fit in an int
    // is undefined.
    return std::fabs(value) < 2147483647.0 ? static_cast<int32_t>(value) : 0;
}

// The bicubic resize of `source` into `target`, made a DIB of the new size; the source's header
// and buffer are only read.
bool resizeInto(TDib& source, TDib& target, int width, int height) {
    BITMAPINFOHEADER const& info = source.header->bmiHeader;
    float const fx = static_cast<float>(width) / static_cast<float>(info.biWidth);
    float const fy = static_cast<float>(height) / static_cast<float>(info.biHeight);
    // Resolution scales with the pixel count, so the physical size stays: 100 pixels at 3780 per
    // metre become 200 pixels at 7560.
    int32_t const xResolution = scaledResolution(info.biXPelsPerMeter, fx);
    int32_t const yResolution = scaledResolution(info.biYPelsPerMeter, fy);
    if (target.MakeDib(width, height, info.biBitCount) != DIB_S_OK) {
        return false;
    }
    target.SetResolution(xResolution, yResolution);
    cv::Mat resized = viewOf(target);
    // The view already has the requested size and type, so OpenCV writes straight into the
    // target's buffer instead of allocating another.
    cv::resize(viewOf(source), resized, resized.size(), 0, 0, cv::INTER_CUBIC);
    return true;
}

bool isResizable(const TDib* dib) {
    if (!hasPixels(dib)) {
        return false;
    }
    BITMAPINFOHEADER const& info = dib->header->bmiHeader;
    // The sides must be positive because resizeInto divides by them.
    return info.biWidth > 0 && info.biHeight > 0 && isTurnableDepth(info.biBitCount) && sizeHoldsRows(info);
}

}  // namespace

bool ResizeImage(TDib* dib, int width, int height) {
    if (dib == nullptr || width < 1 || height < 1 || !isResizable(dib)) {
        return false;
    }
    common::log::provider log("ResizeImage()");
    TDib resized;
    if (!resizeInto(*dib, resized, width, height)) {
        return false;
    }
    return dib->MakeDibFromDib(&resized) == DIB_S_OK;
}

// Source and target must differ, since making the target anew would destroy the pixels still to be
// read.
bool ResizeImage(TDib* source, TDib* target, int width, int height) {
    if (source == nullptr || target == nullptr || target == source || width < 1 || height < 1 ||
        !isResizable(source)) {
        return false;
    }
    return resizeInto(*source, *target, width, height);
}

bool ResizeImage(TDib* dib, int maxHeight) {
    if (dib == nullptr || dib->header == nullptr || maxHeight < 1) {
        return false;
    }
    BITMAPINFOHEADER const& info = dib->header->bmiHeader;
    // Shrinks only. Past this test the height is at least 2, so the division below cannot be by
    // zero.
    if (info.biHeight <= maxHeight) {
        return true;
    }
    // A 3000 x 2000 image limited to 500 lines becomes 750 wide. A very narrow image can truncate
    // to width 0, which ResizeImage refuses.
    auto const width = static_cast<int>(info.biWidth / static_cast<double>(info.biHeight) * maxHeight);
    return ResizeImage(dib, width, maxHeight);
}

// Changes the canvas without scaling. Copying starts at stored row 0, the lowest line, so without
// centring the picture sits at the bottom left, and a canvas that is too low loses the top lines.
bool ResizeCanvas(TDib* dib, int width, int height, bool centre) {
    if (dib == nullptr || width < 1 || height < 1 || !hasPixels(dib)) {
        return false;
    }
    BITMAPINFOHEADER const& info = dib->header->bmiHeader;
    if ((info.biBitCount != 8 && info.biBitCount != 24) || !sizeHoldsRows(info)) {
        return false;
    }
    // Each axis is centred on its own, and only where the canvas is at least as large as the
    // image; a smaller side starts at 0 and is cut at its far end.
    int const dx = centre && width >= info.biWidth ? (width - info.biWidth) / 2 : 0;
    int const dy = centre && height >= info.biHeight ? (height - info.biHeight) / 2 : 0;
    TDib canvas;
    if (canvas.MakeDib(width, height, info.biBitCount) != DIB_S_OK) {
        return false;
    }
    canvas.SetResolution(info.biXPelsPerMeter, info.biYPelsPerMeter);
    long const sourceStride = TDib::CalculateStride(info.biWidth, info.biBitCount);
    long const bytesPerPixel = info.biBitCount / 8;
    long const start = dx * bytesPerPixel;
    // Only pixel bytes travel: row padding neither shows up as pixels in the canvas nor is
    // written into the canvas's own padding.
    long const length = std::min(info.biWidth * bytesPerPixel, width * bytesPerPixel - start);
    int const rows = std::min(info.biHeight, height);
    if (length > 0) {
        for (int i = 0; i < rows; ++i) {
            std::memcpy(canvas.bits + static_cast<size_t>(dy + i) * canvas.stride + start,
                        dib->bits + static_cast<size_t>(i) * sourceStride, static_cast<size_t>(length));
        }
    }
    return dib->MakeDibFromDib(&canvas) == DIB_S_OK;
}

bool ResizeCenterImage(TDib* dib, int boxWidth, int boxHeight) {
    if (!hasPixels(dib)) {
        return false;
    }
    BITMAPINFOHEADER const* info = &dib->header->bmiHeader;
    if (info->biWidth <= 0 || info->biHeight <= 0) {
        return false;
    }
    // The smaller ratio makes both sides fit: 400 x 200 in a 100 x 100 box gives min(0.25, 0.5),
    // so the image becomes 100 x 50 and lies 25 rows in from either edge.
    float const scale = std::min(static_cast<float>(boxWidth) / static_cast<float>(info->biWidth),
                                 static_cast<float>(boxHeight) / static_cast<float>(info->biHeight));
    if (!ResizeImage(dib, static_cast<int>(static_cast<float>(info->biWidth) * scale),
                     static_cast<int>(static_cast<float>(info->biHeight) * scale))) {
        return false;
    }
    // The resize let the DIB take over another one, so the header is looked up again instead of
    // relying on the old pointer.
    info = &dib->header->bmiHeader;
    if (!isTurnableDepth(info->biBitCount)) {
        return true;
    }
    TDib box;
    if (box.MakeDib(boxWidth, boxHeight, info->biBitCount) != DIB_S_OK) {
        return false;
    }
    box.SetResolution(info->biXPelsPerMeter, info->biYPelsPerMeter);
    cv::Mat boxView = viewOf(box);
    boxView.setTo(cv::Scalar::all(0));
    // Keeps both rectangles inside their matrices; OpenCV throws for one that reaches outside.
    int const w = std::min(info->biWidth, boxWidth);
    int const h = std::min(info->biHeight, boxHeight);
    cv::Mat const image = viewOf(*dib)(cv::Rect(0, 0, w, h));
    // The region has the size and type of the copied part, so the pixels land in the box's own
    // buffer.
    image.copyTo(boxView(cv::Rect((boxWidth - w) / 2, (boxHeight - h) / 2, w, h)));
    return dib->MakeDibFromDib(&box) == DIB_S_OK;
}

// The result is true on every path, so a caller who needs to know whether the image changed must
// compare its size or resolution.
bool ResampleImage(TDib* dib, unsigned long target) {
    if (dib == nullptr || target == 0 || dib->header == nullptr) {
        return true;
    }
    BITMAPINFOHEADER const& info = dib->header->bmiHeader;
    if (static_cast<unsigned long>(static_cast<long>(info.biXPelsPerMeter)) == target &&
        static_cast<unsigned long>(static_cast<long>(info.biYPelsPerMeter)) == target) {
        return true;
    }
    // Without a recorded resolution there is no scale to resample by.
    if (info.biXPelsPerMeter == 0 || info.biYPelsPerMeter == 0) {
        return true;
    }
    // One is added and the cast below truncates: 1000 pixels going from 4000 to 2000 per metre
    // give 501, not 500.
    double const width = info.biWidth * static_cast<double>(target) / info.biXPelsPerMeter + 1;
    double const height = info.biHeight * static_cast<double>(target) / info.biYPelsPerMeter + 1;
    // A negative resolution yields a side below 1 and is stopped here, as is a side too large for
    // an int.
    if (!(width < 2147483647.0) || !(height < 2147483647.0) || width < 1 || height < 1) {
        return true;
    }
    if (ResizeImage(dib, static_cast<int>(width), static_cast<int>(height))) {
        // Sets the exact target, because the resize scales the resolution by the rounded size: 501
        // of 1000 pixels would turn 4000 into about 2004.
        dib->SetResolution(static_cast<int>(target), static_cast<int>(target));
    }
    return true;
}

int IPL2CV_DEPTH(int iplDepth) {
    auto const depth = static_cast<uint32_t>(iplDepth);
    // The shift selects one hexadecimal digit of the table. Depth 16 shifts by 4 and reads 2
    // (CV_16U), and 32 shifts by 8 and reads 5 (CV_32F). The top bit marks signed depths and adds
    // 20, so signed 16 shifts by 24 and reads 3 (CV_16S).
    uint32_t const shift = ((depth & 0xF0) >> 2) + ((depth & 0x80000000u) != 0 ? 20 : 0);
    // Depths the table does not cover would shift past the word.
    return shift < 32 ? static_cast<int>((0x43160520u >> shift) & 15) : 0;
}
