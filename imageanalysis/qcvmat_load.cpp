// Copies between matrices, raw images (bitmap header block plus padded rows, bottom row first)
// and result containers, and the upright file writer for bitmap rows. Headers read from outside
// are checked before a matrix is laid over their pixels.
#include "imageanalysis/qcvmat.h"

#include <cstring>
#include <exception>
#include <new>

#include <opencv2/imgcodecs.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/raw_image.h"
#include "imageanalysis/image_control.h"
#include "imageanalysis/qcv_rect.h"
#include "legacy/core/result_container.h"

namespace qcvmat {

namespace {

// Tag that marks a result container whose buffer is a TRawImageContainer; the writers below set it
// and getMatImgFromResultContainer accepts no other.
constexpr int rawImageType = 1;
// Size of the record with its two pointers, not of the header block or pixels they lead to.
constexpr uint32_t rawImageRecordLength = sizeof(TRawImageContainer);

int rawChannels(tagBITMAPINFOHEADER const& h) {
    // Whole bytes only: 24 bits give 3, and fewer than 8 give 0, which callers must exclude before
    // dividing by it.
    return h.biBitCount / 8;
}

// The matrix type of a raw image: one 8-bit channel per whole byte of a pixel.
bool rawMatType(tagBITMAPINFOHEADER const& h, int& type) {
    const int channels = rawChannels(h);
    if (h.biBitCount < 8 || channels > CV_CN_MAX) {
        return false;
    }
    type = CV_8UC(channels);
    return true;
}

// The bitmap stride as the image-control views compute it.
size_t dibStride(tagBITMAPINFOHEADER const& h) {
    const int channels = rawChannels(h);
    // channels is a divisor here, so biBitCount must be at least 8; rawMatType or an explicit test
    // ensures that in the callers.
    return static_cast<size_t>(calcWidthStep(h.biWidth, h.biBitCount / channels, channels, 4));
}

// A view over the stored rows at the bitmap stride; empty when the header cannot be shown.
int wrapStored(RawImageContainerR const* ric, cv::Mat& view) {
    if (ric == nullptr || ric->bits == nullptr || ric->header == nullptr) {
        return -1;
    }
    tagBITMAPINFOHEADER const& h = ric->header->bmiHeader;
    int type = 0;
    if (!rawMatType(h, type) || h.biHeight < 0 || h.biWidth < 0) {
        return -1;
    }
    if (h.biHeight == 0 || h.biWidth == 0) {
        return -1;
    }
    // The matrix does not own these pixels, so ric->bits has to outlive the view and every matrix
    // that shares it.
    view = cv::Mat(h.biHeight, h.biWidth, type, ric->bits, dibStride(h));
    return view.empty() ? -1 : 0;
}

// The row step that the header's image size gives, or the bitmap stride when it gives none.
size_t storedStep(tagBITMAPINFOHEADER const& h) {
    const uint32_t height = static_cast<uint32_t>(h.biHeight);
    // An image size of 2400 with 100 rows gives a step of 24. The size comes from the header, so
    // callers compare the step with the bytes of a row before using it.
    const size_t step = height == 0 ? 0 : h.biSizeImage / height;
    return step == 0 ? dibStride(h) : step;
}

// Writes a new grey-palette header for `src`; `sizeImage` is the pixel byte count recorded.
void fillHeader(tagBITMAPINFO& block, cv::Mat const& src, uint32_t sizeImage) {
    std::memset(&block, 0, sizeof(block));
    tagBITMAPINFOHEADER& h = block.bmiHeader;
    h.biSize = 40;
    h.biWidth = src.cols;
    h.biHeight = src.rows;
    h.biPlanes = 1;
    // Counts all bytes of a pixel: three 8-bit channels give 24.
    h.biBitCount = static_cast<uint16_t>(src.elemSize() * 8);
    h.biCompression = 0;
    h.biSizeImage = sizeImage;
    h.biXPelsPerMeter = 0;
    h.biYPelsPerMeter = 0;
    h.biClrUsed = 256;
    h.biClrImportant = 256;
    // Palette entry i is grey level i, so 8-bit pixel values show as themselves. The palette is
    // written for colour images as well.
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        block.bmiColors[i] = tagRGBQUAD{v, v, v, v};
    }
}

// Both arrays must come from new unsigned char[], as in newHeaderBlock and copyCVMattoRIC.
// Clearing the pointers lets a second call do nothing, since delete[] accepts null.
void freeArrays(TRawImageContainer* ric) {
    delete[] reinterpret_cast<unsigned char*>(ric->bmi);
    delete[] ric->bits;
    ric->bmi = nullptr;
    ric->bits = nullptr;
}

tagBITMAPINFO* newHeaderBlock() {
    // Allocated as bytes to match the delete[] in freeArrays; the contents are undefined until
    // fillHeader runs.
    return reinterpret_cast<tagBITMAPINFO*>(new unsigned char[sizeof(tagBITMAPINFO)]);
}

}  // namespace

// Single-channel sources are copied whatever the selector. Empty sources, other channel counts and
// unlisted selectors leave dst unchanged, and the result is 0 in every case.
int QCVMat::load(cv::Mat const& src, cv::Mat& dst, tFullColors_cv selector) {
    if (src.empty()) {
        return 0;
    }
    if (src.channels() == 1) {
        src.copyTo(dst);
        return 0;
    }
    if (src.channels() != 3) {
        return 0;
    }
    switch (selector) {
        case fcGray:
            cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
            break;
        case fcRed:
        case fcGreen:
        case fcBlue: {
            std::vector<cv::Mat> planes;
            cv::split(src, planes);
            // Planes are in OpenCV's blue, green, red order, so red is plane 2.
            const int plane = selector == fcRed ? 2 : selector == fcGreen ? 1 : 0;
            planes[plane].copyTo(dst);
            break;
        }
        case fcGrayNoBlue:
        case fcGrayNoGreen:
        case fcGrayNoRed: {
            // The subtraction below works in place, so a clone protects the caller's pixels.
            cv::Mat work = src.clone();
            // Taking 255 from an 8-bit channel saturates it at 0, which removes its part of the
            // grey sum: a pixel of 100, 100, 100 without red gives 0.587 * 100 + 0.114 * 100,
            // about 70.
            const cv::Scalar cut = selector == fcGrayNoBlue    ? cv::Scalar(255, 0, 0, 0)
                                   : selector == fcGrayNoGreen ? cv::Scalar(0, 255, 0, 0)
                                                               : cv::Scalar(0, 0, 255, 0);
            cv::subtract(work, cut, work);
            cv::cvtColor(work, dst, cv::COLOR_BGR2GRAY);
            break;
        }
        default:
            break;
    }
    return 0;
}

int QCVMat::load(cv::Mat const& src, cv::Mat& dst) {
    if (!src.empty()) {
        src.copyTo(dst);
    }
    return 0;
}

int QCVMat::load(cv::Mat& src, cv::Mat& mask, cv::Mat& dst) {
    if (!src.empty() && !mask.empty()) {
        // Pixels outside the mask keep their old values if dst already has the size and type of
        // src; otherwise OpenCV allocates dst and zeroes it first.
        src.copyTo(dst, mask);
    }
    return 0;
}

int QCVMat::load(cv::Mat const& src, cv::Mat& dst, cv::Rect rect) {
    // The rectangle is cut to the image first; if nothing is left, dst stays as it was and the
    // result is still 0.
    const cv::Rect part = QCVRect::crossing(rect, src.size());
    if (part.width > 0 && part.height > 0) {
        src(part).copyTo(dst);
    }
    return 0;
}

int QCVMat::load(RawImageContainerR* ric, cv::Mat& dst) {
    cv::Mat view;
    if (wrapStored(ric, view) != 0) {
        return -1;
    }
    // A deep copy independent of ric, with rows in stored order; unlike copyRICtoCVMat, nothing is
    // flipped.
    view.copyTo(dst);
    return 0;
}

int QCVMat::loadNoCopy(RawImageContainerR* ric, cv::Mat& dst) {
    cv::Mat view;
    if (wrapStored(ric, view) != 0) {
        return -1;
    }
    // Only the header is assigned: writing to dst changes ric's pixels, and dst is usable only
    // while ric->bits exists.
    dst = view;
    return 0;
}

// Copies the stored rows into a matrix of its own, turned over when flip is set. dst is assigned
// last, so each error return leaves it alone; -2 stands for a zero-sized image, -1 for other
// rejected input.
int QCVMat::copyRICtoCVMat(TRawImageContainer const* ric, cv::Mat& dst, bool flip) {
    if (ric == nullptr || ric->bits == nullptr || ric->bmi == nullptr) {
        return -1;
    }
    tagBITMAPINFOHEADER const& h = ric->bmi->bmiHeader;
    int type = 0;
    if (!rawMatType(h, type) || h.biHeight < 0 || h.biWidth < 0) {
        return -1;
    }
    if (h.biWidth == 0 || h.biHeight == 0) {
        return -2;
    }
    const size_t step = storedStep(h);
    // A 3-pixel row at 24 bits needs 9 bytes. A smaller step would make rows overlap, and OpenCV
    // does not accept one.
    if (step < static_cast<size_t>(h.biWidth) * static_cast<size_t>(rawChannels(h))) {
        return -1;  // the recorded image size cannot hold the rows
    }
    const cv::Mat view(h.biHeight, h.biWidth, type, ric->bits, step);
    cv::Mat copy;
    // Flip code 0 reverses the row order, so a bottom-first bitmap becomes a top-first matrix.
    if (flip) {
        cv::flip(view, copy, 0);
    } else {
        copy = view.clone();
    }
    dst = copy;
    return 0;
}

cv::Mat QCVMat::getMatFromRicNoCopy(TRawImageContainer* ric) {
    if (ric == nullptr || ric->bits == nullptr || ric->bmi == nullptr) {
        return {};
    }
    tagBITMAPINFOHEADER const& h = ric->bmi->bmiHeader;
    int type = 0;
    if (h.biWidth <= 0 || h.biHeight <= 0 || !rawMatType(h, type)) {
        return {};
    }
    const size_t step = storedStep(h);
    if (step < static_cast<size_t>(h.biWidth) * static_cast<size_t>(rawChannels(h))) {
        return {};
    }
    // Same checks as in copyRICtoCVMat, but the result borrows ric->bits and keeps the stored row
    // order. The caller must keep ric's pixels alive while using it.
    return cv::Mat(h.biHeight, h.biWidth, type, ric->bits, step);
}

int QCVMat::copyCVMattoRIC(cv::Mat const& src, TRawImageContainer* ric, bool flip) {
    if (ric == nullptr || src.empty()) {
        return -1;
    }
    // The old arrays go before anything is read from src, so src must not be a view of ric's own
    // pixels. After a failed allocation the old image is gone as well.
    freeArrays(ric);
    try {
        ric->bmi = newHeaderBlock();
        const int bytesPerPixel = static_cast<int>(src.elemSize());
        const size_t stride = static_cast<size_t>(common::container::getImageStride(src.cols, bytesPerPixel));
        const size_t rowBytes = static_cast<size_t>(src.cols) * src.elemSize();
        fillHeader(*ric->bmi, src, static_cast<uint32_t>(stride * static_cast<size_t>(src.rows)));
        ric->bits = new unsigned char[stride * static_cast<size_t>(src.rows)];
        for (int i = 0; i < src.rows; ++i) {
            // With flip and 10 rows, source row 0 goes to row 9, giving the bottom-first order of
            // bitmaps.
            const int target = flip ? src.rows - 1 - i : i;
            unsigned char* row = ric->bits + stride * static_cast<size_t>(target);
            std::memcpy(row, src.ptr(i), rowBytes);
            // Padding carries no leftover heap bytes into images or files.
            std::memset(row + rowBytes, 0, stride - rowBytes);
        }
    } catch (std::bad_alloc const&) {
        // The header block may already be in place with bits still null; clearRIC or the next copy
        // releases it.
        return -2;
    }
    return 0;
}

int QCVMat::copyCVMattoRICNoCopy(cv::Mat const& src, TRawImageContainer* ric) {
    if (ric == nullptr || src.empty()) {
        return -1;
    }
    freeArrays(ric);
    try {
        ric->bmi = newHeaderBlock();
    } catch (std::bad_alloc const&) {
        return -2;
    }
    // Records the matrix's real row step, gaps included, so storedStep gets the same step back
    // when it divides by the height.
    fillHeader(*ric->bmi, src, static_cast<uint32_t>(static_cast<size_t>(src.rows) * src.step[0]));
    // bits now borrows the pixels of src: src must outlive this use, and the pointer must be
    // detached before ric reaches freeArrays, which deletes what it finds there.
    ric->bits = const_cast<unsigned char*>(src.data);
    return 0;
}

int QCVMat::load(cv::Mat const& src, int resolution, RawImageContainerR* ric) {
    if (ric == nullptr || src.empty()) {
        return -1;
    }
    // The new image is complete before the old arrays are deleted, so an exception here leaves ric
    // intact and src may even be a view of ric's pixels.
    common::container::RawImagePtr image = common::container::copyMatToRic(src, resolution);
    delete[] reinterpret_cast<unsigned char*>(ric->header);
    delete[] ric->bits;
    ric->header = image->bmi;
    ric->bits = image->bits;
    // ric owns both arrays from here on, so the temporary has to let go of them.
    image->bmi = nullptr;
    image->bits = nullptr;
    return 0;
}

// Overwrites the stored pixels without touching the header or allocating. The buffer must hold
// src.rows rows of the header's stride, src must be no wider than that stride, and its channels
// must be 8-bit. The result is 0 even when nothing is written.
int QCVMat::rewrite(cv::Mat& src, RawImageContainerR* ric) {
    if (ric == nullptr || ric->bits == nullptr || ric->header == nullptr || src.empty() || src.rows <= 0) {
        return 0;
    }
    if (ric->header->bmiHeader.biBitCount < 8) {
        return 0;  // no whole-byte pixels: the header cannot describe these rows
    }
    const size_t stride = dibStride(ric->header->bmiHeader);
    const size_t rowBytes = static_cast<size_t>(src.cols) * static_cast<size_t>(src.channels());
    for (int i = 0; i < src.rows; ++i) {
        std::memcpy(ric->bits + stride * static_cast<size_t>(i), src.ptr(i), rowBytes);
    }
    return 0;
}

int QCVMat::rewrite(cv::Mat& src, TRawImageContainer* ric) {
    if (ric == nullptr || ric->bits == nullptr || src.empty() || src.rows <= 0) {
        return 0;
    }
    const size_t rowBytes = static_cast<size_t>(src.cols) * static_cast<size_t>(src.channels());
    // The stride comes from src, not from the header: 10 pixels of 3 channels make 30 bytes,
    // rounded up to 32. The stored image must have the same layout.
    const size_t stride = (rowBytes + 3) / 4 * 4;
    for (int i = 0; i < src.rows; ++i) {
        std::memcpy(ric->bits + stride * static_cast<size_t>(i), src.ptr(i), rowBytes);
    }
    return 0;
}

// Releases the header block and pixels but not the record itself, which can be filled again.
void QCVMat::clearRIC(TRawImageContainer* ric) {
    if (ric != nullptr) {
        freeArrays(ric);
    }
}

int QCVMat::loadDIBImageFromRCLByIndx(CResultContainerList* list, size_t index, cv::Mat& dst, int& light,
                                      int& resolution) {
    if (list == nullptr || index >= static_cast<size_t>(list->count())) {
        return -1;
    }
    CResultContainer* container = list->container(index);
    if (container == nullptr) {
        return -1;
    }
    // Set before the payload is examined, so light can change even when the call then fails.
    light = static_cast<int>(container->light());
    auto* payload = static_cast<TRawImageContainer*>(container->internalPointer());
    if (payload == nullptr) {
        return -1;
    }
    const int result = copyRICtoCVMat(payload, dst, true);
    if (result != 0) {
        return result;
    }
    // copyRICtoCVMat has succeeded, which proves that payload->bmi is not null.
    tagBITMAPINFOHEADER const& h = payload->bmi->bmiHeader;
    // Summed in 64 bits: two large resolutions must not overflow before the halving.
    resolution = static_cast<int>((static_cast<int64_t>(h.biXPelsPerMeter) + h.biYPelsPerMeter) / 2);
    return 0;
}

int QCVMat::getMatImgFromResultContainer(TResultContainer* rc, cv::Mat& dst, int& xPelsPerMeter,
                                         int& yPelsPerMeter) {
    if (rc == nullptr || rc->buffer == nullptr) {
        return -1;
    }
    // Cleared before the type test, so a container of another type leaves an empty matrix, not a
    // stale one.
    dst = cv::Mat();
    if (rc->result_type != rawImageType) {
        return -1;
    }
    auto* payload = static_cast<TRawImageContainer*>(rc->buffer);
    const int result = copyRICtoCVMat(payload, dst, true);
    if (result != 0) {
        return result;
    }
    xPelsPerMeter = payload->bmi->bmiHeader.biXPelsPerMeter;
    yPelsPerMeter = payload->bmi->bmiHeader.biYPelsPerMeter;
    return 0;
}

// Returns a new container with a bottom-first copy of src, or null when the copy fails. The caller
// takes over the container, its record and the arrays in it.
TResultContainer* QCVMat::Mat2ResultContainer(cv::Mat& src) {
    auto* record = new TRawImageContainer{nullptr, nullptr};
    if (copyCVMattoRIC(src, record, true) != 0) {
        // The copy may have failed after allocating the header block, so the record is released
        // through the container library's Delete.
        common::container::Delete(record);
        return nullptr;
    }
    auto* container = new TResultContainer{};
    container->result_type = rawImageType;
    container->buf_length = rawImageRecordLength;
    container->buffer = record;
    return container;
}

int QCVMat::Mat2ResultContainerExt(cv::Mat& src, TResultContainer* rc, bool flip) {
    if (rc == nullptr) {
        return -1;
    }
    auto* record = new TRawImageContainer{nullptr, nullptr};
    const int result = copyCVMattoRIC(src, record, flip);
    if (result != 0) {
        common::container::Delete(record);
        return result;
    }
    // rc is filled only after the copy has succeeded. A buffer it already holds is replaced
    // without being released, so that stays with the caller.
    rc->result_type = rawImageType;
    rc->buffer = record;
    rc->buf_length = rawImageRecordLength;
    return 0;
}

int QCVMat::imwrite_DIB(std::string const& path, cv::InputArray image) {
    try {
        cv::Mat upright;
        cv::flip(image, upright, 0);
        // imwrite can report failure by returning false or by throwing cv::Exception, which
        // derives from std::exception; both end as -1.
        return cv::imwrite(path, upright) ? 0 : -1;
    } catch (std::exception const&) {
        return -1;
    }
}

}  // namespace qcvmat
