// Bitmap containers of the image analysis. Header blocks are always the full 1064 bytes and are
// made and released the way the container model makes and releases raw images, so a container's
// arrays can be handed to it.
#include "imageanalysis/raw_image_container.h"

#include <cstdint>
#include <cstring>

#include "common/container/raw_image.h"

namespace {

// Keeps device-independent bitmaps as a pair of arrays, a header block with palette and the pixel
// rows, and reads or edits image geometry straight in that header. One owner copies and frees the
// pair through the raw-image model's Duplicate and Clear; the other serves the image-control
// interface, its setters writing header fields without touching pixels. Free functions fill and
// size palettes and bind a view to a raw image, turning bits per pixel into channels and depth per
// channel.
tagBITMAPINFO* newHeaderBlock() {
    auto* header = new tagBITMAPINFO[1]();
    header->bmiHeader.biSize = sizeof(tagBITMAPINFOHEADER);
    header->bmiHeader.biPlanes = 1;
    return header;
}

// Sets the reserved byte too, so these entries differ from the default grey palette, where it
// stays 0.
void setAll(tagRGBQUAD& entry, uint8_t value) {
    entry = tagRGBQUAD{value, value, value, value};
}

}  // namespace

RawImageContainer::RawImageContainer() {
    header = newHeaderBlock();
    for (int i = 0; i < 256; ++i) {
        auto const v = static_cast<uint8_t>(i);
        header->bmiColors[i] = tagRGBQUAD{v, v, v, 0};
    }
}

// Starts from the empty base rather than the default constructor, whose header block copyFrom
// would overwrite without freeing.
RawImageContainer::RawImageContainer(RawImageContainer const& source) : RawImageContainerR() {
    copyFrom(source);
}

RawImageContainer::~RawImageContainer() {
    release();
}

RawImageContainer& RawImageContainer::operator=(RawImageContainer const& source) {
    // On self-assignment, release would null the very arrays that copyFrom is about to read.
    if (&source != this) {
        release();
        copyFrom(source);
    }
    return *this;
}

// Overwrites both pointers without freeing them, so the caller must hold no arrays at this point.
void RawImageContainer::copyFrom(RawImageContainerR const& source) {
    TRawImageContainer const from{source.header, source.bits};
    TRawImageContainer to{};
    common::container::Duplicate(&from, to);
    header = to.bmi;
    bits = to.bits;
}

void RawImageContainer::release() {
    TRawImageContainer image{header, bits};
    common::container::Clear(image);
    // Clear works on a local copy of the pointers, so the members are nulled here to keep a later
    // release off the freed arrays.
    header = nullptr;
    bits = nullptr;
}

// The source must be a full block with room for 256 palette entries, as all of it is copied
// whatever its depth.
int RawImageContainer::load(tagBITMAPINFO const* source, unsigned char const* pixels) {
    if (source == nullptr) {
        return 0;
    }
    uint32_t const length = source->bmiHeader.biSizeImage;
    // The new pixel array is made before anything changes, so a failed allocation leaves the
    // container as it was.
    unsigned char* fresh = pixels != nullptr && length > 0 ? new unsigned char[length] : nullptr;
    if (fresh != nullptr) {
        std::memcpy(fresh, pixels, length);
    }
    if (header == nullptr) {
        header = new tagBITMAPINFO[1];
    }
    // Loading from the container's own header needs no copy, and memcpy must not be given
    // overlapping blocks.
    if (header != source) {
        std::memcpy(static_cast<void*>(header), source, sizeof(tagBITMAPINFO));
    }
    // The old pixels go only after the copy, so the argument may point into them.
    delete[] bits;
    bits = fresh;
    return 0;
}

// The header block exists from here to the destructor, so the accessors use it without a null
// check.
CRawImageContainer::CRawImageContainer() : m_header(newHeaderBlock()) {}

CRawImageContainer::~CRawImageContainer() {
    delete[] m_bits;
    delete[] m_header;
}

int CRawImageContainer::width() const {
    return m_header->bmiHeader.biWidth;
}

int CRawImageContainer::height() const {
    return m_header->bmiHeader.biHeight;
}

int CRawImageContainer::depth() const {
    return m_header->bmiHeader.biBitCount;
}

int CRawImageContainer::widthStep() const {
    // The product is taken in 64 bits so a large width cannot overflow. Width 5 at 24 bits gives
    // 15 bytes, then 18 / 4 * 4 = 16.
    return static_cast<int>((int64_t{width()} * depth() / 8 + 3) / 4 * 4);
}

int CRawImageContainer::widthStep(int width, int bitsPerPixel, int align) {
    // An alignment below 1 counts as 1, which keeps the modulo below from dividing by zero.
    int64_t const a = align < 1 ? 1 : align;
    int64_t const v = int64_t{width} * bitsPerPixel / 8 + a - 1;
    // Subtracting the remainder works for alignments that are not powers of two: 15 bytes aligned
    // to 6 give 20 - 2 = 18.
    return static_cast<int>(v - v % a);
}

int CRawImageContainer::setWidth(int value) {
    m_header->bmiHeader.biWidth = value;
    return 0;
}

int CRawImageContainer::setHeight(int value) {
    m_header->bmiHeader.biHeight = value;
    return 0;
}

int CRawImageContainer::setnChannels(int value) {
    m_nChannels = value;
    return 0;
}

int CRawImageContainer::setDepth(int value) {
    m_header->bmiHeader.biBitCount = static_cast<uint16_t>(value);
    return 0;
}

int CRawImageContainer::setpData(unsigned char* data) {
    // The previous pointer is not released, and the destructor applies delete[] to whatever is
    // stored here.
    m_bits = data;
    return 0;
}

int CRawImageContainer::setSizeData(int value) {
    // A negative size would turn into a huge unsigned one in the header.
    if (value < 0) {
        return -1;
    }
    m_header->bmiHeader.biSizeImage = static_cast<uint32_t>(value);
    return 0;
}

int CRawImageContainer::zeroize() {
    m_bits = nullptr;
    return 0;
}

int CRawImageContainer::create(int width, int height, int depth, int nChannels) {
    // A failed creation returns its code before the palette is touched.
    if (int const result = IImageControl::create(width, height, depth, nChannels); result != 0) {
        return result;
    }
    initColorMap(depth, m_header->bmiColors);
    return 0;
}

int CRawImageContainer::resolutionX() const {
    return m_header->bmiHeader.biXPelsPerMeter;
}

int CRawImageContainer::resolutionY() const {
    return m_header->bmiHeader.biYPelsPerMeter;
}

int CRawImageContainer::setResolution(int x, int y) {
    m_header->bmiHeader.biXPelsPerMeter = x;
    m_header->bmiHeader.biYPelsPerMeter = y;
    return 0;
}

int initColorMap(int bitsPerPixel, tagRGBQUAD* map) {
    if (map == nullptr) {
        return 0;
    }
    switch (bitsPerPixel) {
        case 1:
            setAll(map[0], 0);
            setAll(map[1], 255);
            break;
        case 4:
            setAll(map[0], 0);
            for (int k = 1; k < 16; ++k) {
                setAll(map[k], static_cast<uint8_t>(256 - k));
            }
            break;
        case 8:
            for (int k = 0; k < 256; ++k) {
                setAll(map[k], static_cast<uint8_t>(k));
            }
            break;
        default:
            break;
    }
    return 0;
}

int sizeColorMap(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return 8;
        case 4:
            return 64;
        case 8:
            return 1024;
        case 16:
            return 12;
        default:
            return 0;
    }
}

int ref(IImageControlRef& view, RawImageContainerR& raw) {
    int width = 0;
    int height = 0;
    int depth = 0;
    int channels = 0;
    if (raw.header != nullptr) {
        width = raw.header->bmiHeader.biWidth;
        height = raw.header->bmiHeader.biHeight;
        int const bits = raw.header->bmiHeader.biBitCount;
        // Below 8 bits the channel count would be 0 and the next division would fail, so depth and
        // channels both stay 0.
        if (bits >= 8) {
            channels = bits / 8;
            // For example, 24 bits become 3 channels of 8 bits, and 16 bits become 2 channels of
            // 8.
            depth = bits / channels;
        }
    }
    return view.ref(width, height, raw.bits, calcWidthStep(width, depth, channels, 4), depth, channels);
}
