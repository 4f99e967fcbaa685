// The image-control family of the older image-analysis code: images seen as blocks of pixel rows
// (width, height, channels, bits per channel, row step) through a small abstract interface, a
// buffer image that owns its pixels or references someone else's, and an OpenCV matrix seen
// through the read-only interface. Views let sub-rectangles, raw images and matrices be processed
// without copying pixels.
#pragma once

#include <opencv2/core/mat.hpp>

#include "common/container/geometry.h"

// A read-only view. Row y starts at pdata() + y * widthStep(); pixel (x, y) at that row plus
// (x * depthPix()) / 8 bytes. The virtual functions keep this order.
class IImageControlR {
public:
    virtual ~IImageControlR() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int nChannels() const = 0;
    virtual unsigned char* pdata() const = 0;
    // Bits per channel.
    virtual int depth() const = 0;
    virtual int depthPix() const;
    // The packed row size rounded up to 4 bytes.
    virtual int widthStep() const;
    virtual int sizeData() const;
    virtual unsigned char* line(int y) const;
    virtual unsigned char* point(int x, int y) const;
};

// A writable image that can create, load, free and clear its pixel block.
class IImageControl : public IImageControlR {
public:
    // free(), then zeroize().
    virtual int reset();
    // A new owned block for the geometry (row step rounded up to 4 bytes); 1 after zeroize()
    // when no block results (an empty or oversized geometry).
    virtual int create(int width, int height, int depth, int nChannels);
    virtual int setWidth(int value) = 0;
    virtual int setHeight(int value) = 0;
    virtual int setnChannels(int value) = 0;
    virtual int setDepth(int value) = 0;
    virtual int setpData(unsigned char* data) = 0;
    // Store nothing here (the base computes data size and row step): 0 and 1, or -1 for a
    // negative value.
    virtual int setSizeData(int value);
    virtual int setWidthStep(int value);
    // Releases the pixel block (an array) and forgets it.
    virtual int free();
    // Clears every property without releasing anything.
    virtual int zeroize();

    int create(tagSIZE size, int depth, int nChannels);
    // A copy of the source's pixels, re-created first when the geometry differs; rows of
    // different steps are copied row by row, min(steps) bytes each.
    int load(IImageControlR const& source);
};

// A writable image that owns its pixel block or references pixels that belong to someone else.
class IImageControlRef : public IImageControl {
public:
    int reset() override;
    // Owned pixels are released; referenced ones are only forgotten, and the image owns again.
    int free() override;
    int zeroize() override;
    virtual bool ownData() const = 0;
    virtual int setOwnData(bool own) = 0;
    // References `data` with the given geometry (owned pixels are released first); 1 for null
    // data, nothing changed.
    virtual int fref(int width, int height, unsigned char* data, int widthStep, int depth, int nChannels);

    // A `widthStep` of -1 asks for the packed row size rounded up to 4 bytes.
    int ref(int width, int height, unsigned char* data, int widthStep, int depth, int nChannels);
    int ref(tagSIZE const& size, unsigned char* data, int widthStep, int depth, int nChannels);
    int ref(IImageControlR const& source);
    int ref(IImageControlR const& source, int x, int y, int width, int height);
    // Rows from the smaller of top and bottom, as many as their difference: either order works.
    int ref(IImageControlR const& source, tagRECT const& rect);
    int ref(IImageControlR const& source, tagPOINT const& origin, tagSIZE const& size);
};

// The buffer image: every property in a plain field.
class CBufferImage : public IImageControlRef {
public:
    CBufferImage() = default;
    // Shares referenced pixels; owned pixels are copied into a block of its own.
    CBufferImage(CBufferImage const& source);
    ~CBufferImage() override;
    CBufferImage& operator=(CBufferImage const& source);

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    int nChannels() const override { return m_nChannels; }
    unsigned char* pdata() const override { return m_pdata; }
    int depth() const override { return m_depth; }
    // The stored row step.
    int widthStep() const override { return m_widthStep; }
    int setWidth(int value) override;
    int setHeight(int value) override;
    int setnChannels(int value) override;
    int setDepth(int value) override;
    int setpData(unsigned char* data) override;
    int setWidthStep(int value) override;
    bool ownData() const override { return m_ownData; }
    int setOwnData(bool own) override;

private:
    void copyFrom(CBufferImage const& source);

    bool m_ownData = true;
    int m_width = 0;
    int m_height = 0;
    int m_nChannels = 0;
    int m_depth = 0;
    int m_widthStep = 0;
    unsigned char* m_pdata = nullptr;
};

// An OpenCV matrix through the read-only interface.
class MatImage : public cv::Mat, public IImageControlR {
public:
    MatImage() = default;
    explicit MatImage(cv::Mat const& matrix) : cv::Mat(matrix) {}

    int width() const override { return cols; }
    int height() const override { return rows; }
    int nChannels() const override { return channels(); }
    unsigned char* pdata() const override { return data; }
    // Bits per channel: 8, 16, 32 or 64; 0 for 16-bit floating point.
    int depth() const override;
    // The packed row size; the matrix's own step when its rows are not contiguous.
    int widthStep() const override;

    // A packed 8-bit copy of the source's pixels (its depth is not consulted); returns 0.
    int load(IImageControlR const& source);
};

// The packed row size rounded up to a multiple of `align`.
int calcWidthStep(int width, int depth, int nChannels, int align);
int calcSizeByte(int width, int height, int depth, int nChannels, int align);
tagPOINT point(int x, int y);
tagSIZE size(int cx, int cy);
// Bottom-up: top = origin.y + size.cy, bottom = origin.y.
tagRECT rect(tagPOINT const& origin, tagSIZE const& size);
// Width, height, channel count and depth all equal.
bool isEqualImageSize(IImageControlR const& a, IImageControlR const& b);

namespace BMP {
// Writes nothing and returns 0: the older code calls it for debugging output that this library
// does not produce.
int saveToFile(IImageControlRef& image, char const* path, bool flag, int a, int b);
}  // namespace BMP
