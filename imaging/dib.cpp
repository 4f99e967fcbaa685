// TDib's lifetime, allocation and header copies, and the graphic-format table. Header copies
// between DIBs copy only the palette entries the source's depth uses (GetHeaderSize), so the
// bit-field masks of a 16-bit image never travel with a copy.
#include "imaging/dib.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include "common/log/logger.h"
#include "imaging/dib_conversions.h"
#include "imaging/imaging_types.h"

namespace {

constexpr const char* buildImageTag = "TDib::BuildImage()";

template <class... Args>
void logInfo(fmt::string_view format, Args&&... args) {
    common::log::logger::instance()->log_internal(buildImageTag, common::log::level::Info, format,
                                                  std::forward<Args>(args)...);
}

// Fills all 256 palette entries, so the palette is a valid grey scale for any depth up to 8 bits;
// entry 200, for example, becomes (200, 200, 200, 0).
void writeGreyRamp(BITMAPINFO& info) {
    for (int i = 0; i < 256; ++i) {
        auto const level = static_cast<uint8_t>(i);
        info.bmiColors[i] = RGBQUAD{level, level, level, 0};
    }
}

// Stores a 32-bit value over the four bytes of one palette entry. The copy keeps the value's own
// byte order, so a reader gets the mask back by copying the same four bytes out.
void writePaletteWord(BITMAPINFO& info, int entry, uint32_t value) {
    std::memcpy(&info.bmiColors[entry], &value, sizeof value);
}

}  // namespace

TDib::TDib() : header(new BITMAPINFO{}) {
    writeGreyRamp(*header);
    header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header->bmiHeader.biPlanes = 1;
    header->bmiHeader.biCompression = 0;
    header->bmiHeader.biClrUsed = 0;
    header->bmiHeader.biClrImportant = 0;
}

TDib::~TDib() {
    delete[] bits;
    auxText2.clear();
    delete header;
}

// Nulling `bits` makes a second call harmless. biSizeImage keeps its old value, so a nonzero size
// does not prove that a buffer exists; CopyDib therefore tests `bits` as well.
void TDib::LocalFree() {
    delete[] bits;
    bits = nullptr;
    stride = 0;
    auxText2.clear();
}

// Works from the width, height and depth already in the header and overwrites `bits`, which is why
// MakeDib and MakeDibFromDib call LocalFree first. It returns nothing: callers learn of a failure
// from a null `bits`.
void TDib::BuildImage() {
    if (header == nullptr) {
        return;
    }
    BITMAPINFOHEADER& info = header->bmiHeader;
    stride = CalculateStride(info.biWidth, info.biBitCount);
    int64_t const size = static_cast<int64_t>(stride) * info.biHeight;
    // The 32-bit row arithmetic wraps for very wide rows, and the product may not fit
    // biSizeImage: a buffer of the wrapped size would be shorter than the rows that are later
    // written into it, so such an image gets no buffer at all.
    int64_t const trueStride = (static_cast<int64_t>(info.biBitCount) * info.biWidth + 31) / 32 * 4;
    // With 100,000,000 pixels of 32 bits the wrapped stride is negative while trueStride is
    // 400,000,000, so the image is refused. A negative height, the mark of a top-down bitmap, is
    // refused too.
    bool const representable = trueStride == stride && stride >= 0 && info.biHeight >= 0 &&
                               size <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max());
    info.biSizeImage = representable ? static_cast<uint32_t>(size) : 0;
    try {
        // Thrown inside the try block so that an impossible size ends the same way as a failed
        // allocation: logged, with `bits` null.
        if (!representable) {
            throw std::length_error("the size of " + std::to_string(info.biWidth) + " x " +
                                    std::to_string(info.biHeight) + " pixels of " +
                                    std::to_string(info.biBitCount) + " bits does not fit 32 bits");
        }
        // The trailing parentheses zero the pixels. A height of 0 passes the checks and gives a
        // non-null buffer of no bytes.
        bits = new uint8_t[info.biSizeImage]();
    } catch (const std::exception& error) {
        // After a failed allocation the stride and biSizeImage still describe the wanted image;
        // only `bits` shows that there are no pixels.
        bits = nullptr;
        logInfo("EXCEPTION: allocating {} bytes error: {}", info.biSizeImage, error.what());
    } catch (...) {
        bits = nullptr;
        logInfo("EXCEPTION: allocating {} bytes unknown error.", info.biSizeImage);
    }
}

// Leaves the palette and biCompression as they are, whereas MakeDib resets both.
void TDib::BuildImage(int width, int height, int bitCount, int xPelsPerMeter, int yPelsPerMeter) {
    if (header == nullptr) {
        return;
    }
    BITMAPINFOHEADER& info = header->bmiHeader;
    info.biWidth = width;
    info.biHeight = height;
    info.biBitCount = static_cast<uint16_t>(bitCount);
    info.biXPelsPerMeter = xPelsPerMeter;
    info.biYPelsPerMeter = yPelsPerMeter;
    BuildImage();
}

long TDib::CalculateStride(int width, int bitCount) {
    // Wrapping unsigned multiplication reproduces the 32-bit result without signed overflow.
    auto const rowBits =
        static_cast<int32_t>(static_cast<uint32_t>(bitCount) * static_cast<uint32_t>(width) + 31u);
    // The division drops the remainder, which rounds the row up to whole 32-bit words: at 1 bit,
    // 32 pixels give 63 / 32 = 1 word or 4 bytes, and 33 pixels give 64 / 32 = 2 words or 8 bytes.
    return static_cast<long>(rowBits / 32 * 4);
}

long TDib::CalculateStride() const {
    if (header == nullptr) {
        return 0;
    }
    return CalculateStride(header->bmiHeader.biWidth, header->bmiHeader.biBitCount);
}

uint32_t TDib::MakeDib(long width, long height, long bitCount) {
    // Sizes the header fields cannot hold would be silently truncated.
    if (width < 1 || height < 1 || bitCount < 1 || width > std::numeric_limits<int32_t>::max() ||
        height > std::numeric_limits<int32_t>::max() || bitCount > std::numeric_limits<uint16_t>::max()) {
        // Returned before LocalFree, so a refused call leaves the present image untouched.
        return DIB_E_INVALIDARG;
    }
    LocalFree();
    if (header == nullptr) {
        return DIB_E_FAIL;
    }
    // Needed on every remake, because an earlier 16-bit image left its masks in the first three
    // entries.
    writeGreyRamp(*header);
    BITMAPINFOHEADER& info = header->bmiHeader;
    info.biWidth = static_cast<int32_t>(width);
    info.biHeight = static_cast<int32_t>(height);
    info.biBitCount = static_cast<uint16_t>(bitCount);
    info.biXPelsPerMeter = 0;
    info.biYPelsPerMeter = 0;
    // A header that kept bit fields after being remade at another depth would be invalid.
    info.biCompression = 0;
    BuildImage();
    // A compression of 3 means bit fields: the first three palette entries are then masks, not
    // colours. Here red takes bits 10 to 14, green bits 5 to 9 and blue bits 0 to 4.
    if (bitCount == 16) {
        writePaletteWord(*header, 0, 0x7C00);
        writePaletteWord(*header, 1, 0x03E0);
        writePaletteWord(*header, 2, 0x001F);
        info.biCompression = 3;
    }
    return bits != nullptr ? DIB_S_OK : DIB_E_FAIL;
}

uint32_t TDib::MakeDibFromDib(const TDib* source) {
    if (source == nullptr || source->header == nullptr || header == nullptr) {
        return DIB_E_INVALIDARG;
    }
    // Going on would free the very pixels that are to be copied.
    if (source == this) {
        return DIB_S_OK;
    }
    LocalFree();
    uint32_t const sourceSize = source->header->bmiHeader.biSizeImage;
    std::memcpy(header, source->header, GetHeaderSize(source->header->bmiHeader.biBitCount));
    // Recomputes the stride and biSizeImage from the copied dimensions, replacing the size the
    // source stated. Since the new buffer is zeroed, bytes the source does not supply stay 0, and
    // a source without pixels gives a blank image.
    BuildImage();
    if (bits == nullptr) {
        return DIB_E_FAIL;
    }
    if (source->bits != nullptr) {
        // The source's buffer holds its own biSizeImage bytes, which a caller may have set
        // smaller than its rows need.
        std::memcpy(bits, source->bits, std::min(header->bmiHeader.biSizeImage, sourceSize));
    }
    return DIB_S_OK;
}

unsigned TDib::GetHeaderSize(int bitCount) {
    switch (bitCount) {
        case 1:
            return sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
        case 4:
            return sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD);
        case 8:
            return sizeof(BITMAPINFO);
        default:
            return sizeof(BITMAPINFOHEADER);
    }
}

unsigned TDib::GetHeaderSize() const {
    return header != nullptr ? GetHeaderSize(header->bmiHeader.biBitCount) : 0;
}

uint32_t TDib::SetResolution(int x, int y) {
    if (header == nullptr) {
        return DIB_E_FAIL;
    }
    header->bmiHeader.biXPelsPerMeter = x;
    header->bmiHeader.biYPelsPerMeter = y;
    return DIB_S_OK;
}

// Either pointer may be null. Without a header both values read as 0 and the call still succeeds.
uint32_t TDib::GetResolution(long* x, long* y) const {
    long const xValue = header != nullptr ? header->bmiHeader.biXPelsPerMeter : 0;
    long const yValue = header != nullptr ? header->bmiHeader.biYPelsPerMeter : 0;
    if (x != nullptr) {
        *x = xValue;
    }
    if (y != nullptr) {
        *y = yValue;
    }
    return DIB_S_OK;
}

uint32_t TDib::CopyDib(TDib* target) const {
    if (target == nullptr || target == this) {
        return target == nullptr ? DIB_E_INVALIDARG : DIB_S_OK;
    }
    if (header == nullptr || target->header == nullptr) {
        return DIB_E_INVALIDARG;
    }
    uint32_t const size = header->bmiHeader.biSizeImage;
    bool const hasPixels = bits != nullptr && size > 0;
    // The target's buffer is written as it is, so it must hold this image's pixels.
    if (hasPixels && (target->bits == nullptr || target->header->bmiHeader.biSizeImage < size)) {
        return DIB_E_INVALIDARG;
    }
    // The target's biSizeImage becomes this image's size even if its buffer is larger. After a
    // 100-byte image is copied into a 400-byte buffer, a later 400-byte copy into that target is
    // refused.
    std::memcpy(target->header, header, GetHeaderSize());
    target->stride = stride;
    if (hasPixels) {
        std::memcpy(target->bits, bits, size);
    }
    return DIB_S_OK;
}

// Only the byte sizes are compared, so the caller must pass images of the same width, height and
// depth for the result to make sense. Bytes of 200 and 120 give 120; the header and stride come
// from `first`.
void TDib::MakeHDRDib(const TDib* first, const TDib* second) {
    if (first == nullptr || second == nullptr || first->header == nullptr || second->header == nullptr ||
        header == nullptr) {
        return;
    }
    uint32_t const size = first->header->bmiHeader.biSizeImage;
    if (second->header->bmiHeader.biSizeImage != size) {
        return;
    }
    if (size > 0 && (first->bits == nullptr || second->bits == nullptr || bits == nullptr ||
                     header->bmiHeader.biSizeImage < size)) {
        return;
    }
    // The minimum is formed before the header copy so that this DIB may be one of the two.
    for (uint32_t i = 0; i < size; ++i) {
        bits[i] = std::min(first->bits[i], second->bits[i]);
    }
    long const firstStride = first->stride;
    // When `first` is this DIB its header is already in place, and memcpy must not be given
    // overlapping blocks.
    if (first != this) {
        std::memcpy(header, first->header, GetHeaderSize(first->header->bmiHeader.biBitCount));
    }
    stride = firstStride;
}

// The target must be another DIB, since MakeDib frees its pixels before the source is read. The
// source can change too: below 8 bits MakeGrayscale overwrites its palette with greys, so entry 5
// of a 4-bit image becomes 5 * 255 / 15 = 85.
uint32_t TDib::ToGrayscale(TDib* target) {
    if (target == nullptr || header == nullptr || target == this) {
        return DIB_E_INVALIDARG;
    }
    uint32_t const made = target->MakeDib(header->bmiHeader.biWidth, header->bmiHeader.biHeight, 8);
    if (made != DIB_S_OK) {
        return made;
    }
    return MakeGrayscale(header, bits, target->header, target->bits) ? DIB_S_OK : DIB_E_FAIL;
}

// Remakes the target before converting, as ToGrayscale does. MakeDib sets the resolution to 0 and
// it is not carried over, so a caller that needs it must set it again.
uint32_t TDib::To24bits(TDib* target) {
    if (target == nullptr || header == nullptr || target == this) {
        return DIB_E_INVALIDARG;
    }
    uint32_t const made = target->MakeDib(header->bmiHeader.biWidth, header->bmiHeader.biHeight, 24);
    if (made != DIB_S_OK) {
        return made;
    }
    return Make24bits(header, bits, target->header, target->bits) ? DIB_S_OK : DIB_E_FAIL;
}

// The three lists are parallel and `current` indexes them all, so a format must hold the same
// position in each. Positions are not ids: PNG has id 2 but sits in row 3.
TGraphicFormats::TGraphicFormats()
    : names{"Windows BMP", "JPEG", "JPEG2000", "PNG", "TIFF", "WEBP", "GIF", "WSQ"},
      extensions{".bmp", ".jpg", ".jp2", ".png", ".tif", ".webp", ".gif", ".wsq"},
      ids{eImageFormat_BMP,  eImageFormat_JPEG, eImageFormat_JPEG2000, eImageFormat_PNG,
          eImageFormat_TIFF, eImageFormat_WEBP, eImageFormat_GIF,      eImageFormat_WSQ} {}

TGraphicFormats TGraphicFormats::CreateById(eImageFormat id, int level) {
    TGraphicFormats formats;
    auto const row = std::find(formats.ids.begin(), formats.ids.end(), id);
    if (row == formats.ids.end()) {
        throw std::runtime_error("Can't create format from id!");
    }
    formats.current = static_cast<unsigned>(row - formats.ids.begin());
    formats.compressionLevel = level;
    return formats;
}

// The cast to unsigned turns a negative id into a large number, which falls to the default
// together with the reserved ids 5 and 6.
int ConvertFormat(eImageFormat format) {
    switch (static_cast<uint32_t>(format)) {
        case 0:
            return imaging::QI_Format_Bmp;
        case 1:
            return imaging::QI_Format_Jpeg;
        case 2:
            return imaging::QI_Format_Png;
        case 3:
            return imaging::QI_Format_Tiff;
        case 4:
            return imaging::QI_Format_Gif;
        case 7:
            return imaging::QI_Format_Wsq;
        case 8:
            return imaging::QI_Format_Jpeg2000;
        case 9:
            return imaging::QI_Format_WebP;
        default:
            return imaging::QI_Format_Unknown;
    }
}
