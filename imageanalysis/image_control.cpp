// The image-control family. Geometry is 32-bit as the interface states; products that do not fit
// (absurd sizes) make create() fail instead of wrapping, and views of a missing image fail like
// views of null pixels.
#include "imageanalysis/image_control.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// ((width * depth * nChannels) / 8 + 3) / 4 * 4 in 64 bits; -1 when a factor is negative or the
// result does not fit an int.
int64_t packedStep4(int64_t width, int64_t depth, int64_t nChannels) {
    // Each factor is tested by itself, because two negative ones would multiply to a plausible
    // positive size.
    if (width < 0 || depth < 0 || nChannels < 0) {
        return -1;
    }
    // Five pixels of three 8-bit channels take 120 bits, or 15 bytes; (15 + 3) / 4 * 4 rounds that
    // up to 16.
    int64_t const step = ((width * depth * nChannels) / 8 + 3) / 4 * 4;
    return step > INT_MAX ? -1 : step;
}

}  // namespace

int IImageControlR::depthPix() const {
    return depth() * nChannels();
}

// Computed from the getters on each call; a class that stores its own step, such as CBufferImage,
// overrides this.
int IImageControlR::widthStep() const {
    return ((width() * depth() * nChannels()) / 8 + 3) / 4 * 4;
}

int IImageControlR::sizeData() const {
    return height() * widthStep();
}

unsigned char* IImageControlR::line(int y) const {
    // Widened before multiplying, so offsets past the int range stay correct. The row is not
    // checked against the height.
    return pdata() + static_cast<ptrdiff_t>(y) * widthStep();
}

unsigned char* IImageControlR::point(int x, int y) const {
    // Multiplies in bits before going to bytes: x = 5 at 24 bits gives byte 15. At 1 bit, x = 10
    // gives byte 1, which holds pixels 8 to 15, and the caller must pick out the bit.
    return line(y) + (x * depthPix()) / 8;
}

int IImageControl::reset() {
    // Must precede zeroize(), which sets the pointer to null without releasing it; the other order
    // would leak the block.
    free();
    zeroize();
    return 0;
}

int IImageControl::create(int width, int height, int depth, int nChannels) {
    free();
    setWidth(width);
    setHeight(height);
    setnChannels(nChannels);
    setDepth(depth);
    // Reads the geometry back through the getters, so the size is based on what the image actually
    // stored.
    int64_t const step = packedStep4(this->width(), this->depth(), this->nChannels());
    int64_t size = -1;
    if (step >= 0) {
        setWidthStep(static_cast<int>(step));
        int64_t const rows = this->height();
        // The step is read again because line() will use this value, whether it was stored or is
        // computed. Both factors come from ints, so their 64-bit product cannot overflow.
        int64_t const stored = this->widthStep();
        size = rows >= 0 && stored >= 0 && rows * stored <= INT_MAX ? rows * stored : -1;
    }
    if (size > 0) {
        setSizeData(static_cast<int>(size));
        // Zeroed rather than left as it was: padding and unwritten rows never carry old heap bytes.
        setpData(new unsigned char[static_cast<size_t>(size)]());
    }
    // free() left the pointer null, so a rejected or zero size ends up here with no block.
    if (pdata() == nullptr) {
        zeroize();
        return 1;
    }
    return 0;
}

int IImageControl::setSizeData(int value) {
    return value < 0 ? -1 : 0;
}

// Success is 1 here but 0 in the CBufferImage override, so only a negative result can be read as
// failure.
int IImageControl::setWidthStep(int value) {
    return value < 0 ? -1 : 1;
}

int IImageControl::free() {
    if (unsigned char* data = pdata(); data != nullptr) {
        // Matches the array new in create(); a pointer given to setpData() on an owning image must
        // come from the same kind of allocation.
        delete[] data;
    }
    setpData(nullptr);
    return 0;
}

int IImageControl::zeroize() {
    setWidth(0);
    setHeight(0);
    setnChannels(0);
    setDepth(0);
    setSizeData(0);
    setpData(nullptr);
    return 0;
}

int IImageControl::create(tagSIZE size, int depth, int nChannels) {
    return create(size.cx, size.cy, depth, nChannels);
}

int IImageControl::load(IImageControlR const& source) {
    // The row step is left out of the comparison, so a block with the same geometry is reused. If
    // this image references foreign pixels, the copy is written into them.
    if (width() != source.width() || height() != source.height() || depth() != source.depth() ||
        nChannels() != source.nChannels()) {
        // An empty source with a different geometry makes create() return 1, which leaves this
        // image cleared.
        if (int const result = create(source.width(), source.height(), source.depth(), source.nChannels());
            result != 0) {
            return result;
        }
    }
    if (pdata() == nullptr || source.pdata() == nullptr) {
        return 0;  // nothing to copy: both sides are empty
    }
    if (widthStep() == source.widthStep()) {
        // Equal steps allow a single copy, padding included. A negative size is clamped to 0,
        // since it would turn into a huge size_t.
        std::memcpy(pdata(), source.pdata(), static_cast<size_t>(std::max(source.sizeData(), 0)));
        return 0;
    }
    // The smaller step stays inside both rows: with steps of 16 and 15, 15 bytes are copied for
    // each row.
    int const bytes = std::min(widthStep(), source.widthStep());
    for (int y = 0; y < height(); ++y) {
        std::memcpy(line(y), source.line(y), static_cast<size_t>(std::max(bytes, 0)));
    }
    return 0;
}

int IImageControlRef::reset() {
    free();
    zeroize();
    return 0;
}

int IImageControlRef::free() {
    if (ownData()) {
        if (unsigned char* data = pdata(); data != nullptr) {
            delete[] data;
        }
        setpData(nullptr);
    } else {
        setpData(nullptr);
        // Ownership is restored so that a block allocated by a later create() gets released; with
        // the flag left false it would only be forgotten.
        setOwnData(true);
    }
    return 0;
}

int IImageControlRef::zeroize() {
    // CBufferImage stores its step, so it has to be cleared here; the base zeroize() does not
    // touch it.
    setWidthStep(0);
    setOwnData(true);
    setWidth(0);
    setHeight(0);
    setnChannels(0);
    setDepth(0);
    setSizeData(0);
    setpData(nullptr);
    return 0;
}

int IImageControlRef::fref(int width, int height, unsigned char* data, int widthStep, int depth,
                           int nChannels) {
    if (data == nullptr) {
        return 1;
    }
    // Releases any owned block before the new pointer is stored, so data must not point into that
    // block. The referenced pixels have to outlive this view.
    free();
    // Has to follow free(), which uses the old flag to decide on deletion and sets it back to
    // true.
    setOwnData(false);
    setWidth(width);
    setHeight(height);
    setpData(data);
    setWidthStep(widthStep);
    setnChannels(nChannels);
    setDepth(depth);
    setSizeData(static_cast<int>(int64_t{widthStep} * height));
    return 0;
}

int IImageControlRef::ref(int width, int height, unsigned char* data, int widthStep, int depth,
                          int nChannels) {
    // For 5 pixels of 24 bits this gives 16. Tightly packed rows of 15 bytes need their step
    // passed explicitly.
    if (widthStep == -1) {
        widthStep = ((depth * width * nChannels) / 8 + 3) / 4 * 4;
    }
    return fref(width, height, data, widthStep, depth, nChannels);
}

int IImageControlRef::ref(tagSIZE const& size, unsigned char* data, int widthStep, int depth, int nChannels) {
    return ref(size.cx, size.cy, data, widthStep, depth, nChannels);
}

int IImageControlRef::ref(IImageControlR const& source) {
    return fref(source.width(), source.height(), source.pdata(), source.widthStep(), source.depth(),
                source.nChannels());
}

int IImageControlRef::ref(IImageControlR const& source, int x, int y, int width, int height) {
    // The offset is made of whole rows and whole pixel bytes: x = 2, y = 3 with a step of 16 and
    // 24-bit pixels starts 48 + 6 = 54 bytes in. The rectangle is not checked against the source's
    // bounds.
    unsigned char* const base = source.pdata();
    // No offset from a missing image: the view fails as for null pixels.
    unsigned char* const data =
        base == nullptr ? nullptr
                        : base + static_cast<ptrdiff_t>(source.widthStep()) * y + (source.depthPix() / 8) * x;
    // Keeps the source's step, so moving down one row skips the parts of the parent row outside
    // the rectangle.
    return fref(width, height, data, source.widthStep(), source.depth(), source.nChannels());
}

int IImageControlRef::ref(IImageControlR const& source, tagRECT const& rect) {
    // A rectangle with top 30 and bottom 10 gives first row 10 and height 20. Left and right are
    // not reordered, so right must not be smaller than left.
    int const top = std::min(rect.top, rect.bottom);
    int const height = std::max(rect.top, rect.bottom) - top;
    return ref(source, rect.left, top, rect.right - rect.left, height);
}

int IImageControlRef::ref(IImageControlR const& source, tagPOINT const& origin, tagSIZE const& size) {
    return ref(source, origin.x, origin.y, size.cx, size.cy);
}

CBufferImage::CBufferImage(CBufferImage const& source) : IImageControlRef() {
    copyFrom(source);
}

CBufferImage::~CBufferImage() {
    // Released here because the overrides of pdata() and ownData() no longer exist once the base
    // destructors run. Referenced pixels are left to their owner.
    if (m_ownData) {
        delete[] m_pdata;
    }
    m_pdata = nullptr;
}

CBufferImage& CBufferImage::operator=(CBufferImage const& source) {
    if (&source != this) {  // freeing first would lose the pixels to be copied
        free();
        copyFrom(source);
    }
    return *this;
}

// Overwrites the pointer without releasing it, so this object must not hold an owned block on
// entry; the assignment calls free() first for that reason.
void CBufferImage::copyFrom(CBufferImage const& source) {
    m_width = source.m_width;
    m_height = source.m_height;
    m_nChannels = source.m_nChannels;
    m_depth = source.m_depth;
    m_ownData = source.m_ownData;
    m_pdata = source.m_pdata;
    m_widthStep = source.m_widthStep;
    // Two owners of one block would delete it twice, so owned pixels are duplicated. For
    // referenced pixels, the pointer and the false flag copied above are enough.
    if (source.m_ownData && source.m_pdata != nullptr) {
        int64_t const bytes = int64_t{source.m_widthStep} * source.m_height;
        // Cleared before allocating, so that this object does not claim the source's block when
        // there are no bytes to copy or new throws.
        m_pdata = nullptr;
        if (bytes > 0) {
            m_pdata = new unsigned char[static_cast<size_t>(bytes)]();
            std::memcpy(m_pdata, source.m_pdata, static_cast<size_t>(bytes));
        }
    }
}

int CBufferImage::setWidth(int value) {
    m_width = value;
    return 0;
}

int CBufferImage::setHeight(int value) {
    m_height = value;
    return 0;
}

int CBufferImage::setnChannels(int value) {
    m_nChannels = value;
    return 0;
}

int CBufferImage::setDepth(int value) {
    m_depth = value;
    return 0;
}

// Neither releases the previous block nor changes the ownership flag; callers deal with both
// first.
int CBufferImage::setpData(unsigned char* data) {
    m_pdata = data;
    return 0;
}

int CBufferImage::setWidthStep(int value) {
    m_widthStep = value;
    return 0;
}

// This flag alone decides whether free() and the destructor delete the pixels.
int CBufferImage::setOwnData(bool own) {
    m_ownData = own;
    return 0;
}

int MatImage::depth() const {
    // The qualified name selects OpenCV's type code; an unqualified depth() would call this
    // function again without end.
    switch (cv::Mat::depth()) {
        case CV_8U:
        case CV_8S:
            return 8;
        case CV_16U:
        case CV_16S:
            return 16;
        case CV_32S:
        case CV_32F:
            return 32;
        case CV_64F:
            return 64;
        default:
            return 0;
    }
}

int MatImage::widthStep() const {
    // Rows with gaps between them need the real step, while contiguous rows are exactly packed. No
    // 4-byte rounding applies: 5 pixels of three 8-bit channels give 15, not 16.
    if (!isContinuous() && rows > 1) {
        return static_cast<int>(step[0]);
    }
    return (width() * depth() / 8) * nChannels();
}

int MatImage::load(IImageControlR const& source) {
    // An unusable source empties this matrix and still returns 0, so callers must check the pixels
    // and not the result.
    if (source.pdata() == nullptr || source.width() <= 0 || source.height() <= 0 || source.nChannels() <= 0) {
        release();
        return 0;
    }
    cv::Mat const view(source.height(), source.width(), CV_8UC(source.nChannels()), source.pdata(),
                       static_cast<size_t>(source.widthStep()));
    // The view only borrows the source's memory; clone() gives this matrix its own packed pixels.
    // The cast selects cv::Mat's assignment, as the constructor from a matrix is explicit.
    static_cast<cv::Mat&>(*this) = view.clone();
    return 0;
}

int calcWidthStep(int width, int depth, int nChannels, int align) {
    // An alignment below 1 leaves the packed size (instead of dividing by zero).
    int64_t const a = align < 1 ? 1 : align;
    // Adding a - 1 and removing the remainder rounds up for any alignment, not just powers of two:
    // 15 bytes at 4 give 18 - 2 = 16.
    int64_t const v = int64_t{width} * depth * nChannels / 8 + a - 1;
    return static_cast<int>(v - v % a);
}

int calcSizeByte(int width, int height, int depth, int nChannels, int align) {
    // The last row counts with its padding too: 4 rows of 15 bytes aligned to 4 take 64.
    return static_cast<int>(int64_t{height} * calcWidthStep(width, depth, nChannels, align));
}

tagPOINT point(int x, int y) {
    return tagPOINT{x, y};
}

tagSIZE size(int cx, int cy) {
    return tagSIZE{cx, cy};
}

tagRECT rect(tagPOINT const& origin, tagSIZE const& size) {
    // Origin (2, 3) and size 4 x 5 give left 2, top 8, right 6, bottom 3. The ref() overload for
    // rectangles reads that back as first row 3, height 5, width 4.
    return tagRECT{origin.x, origin.y + size.cy, origin.x + size.cx, origin.y};
}

// Row steps are not compared, so two images that pass may still need copying row by row, as load()
// does.
bool isEqualImageSize(IImageControlR const& a, IImageControlR const& b) {
    return a.width() == b.width() && a.height() == b.height() && a.nChannels() == b.nChannels() &&
           a.depth() == b.depth();
}

namespace BMP {

int saveToFile(IImageControlRef&, char const*, bool, int, int) {
    return 0;
}

}  // namespace BMP
