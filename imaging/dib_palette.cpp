// Palette reduction with error diffusion. Blue plays the part of the quantiser's first colour
// component (scale 1, 32 cells), green the second (scale 3, 64 cells) and red the third (scale
// 2, 32 cells). Errors are kept 16 times too large and rounded once when they are used.
#include "imaging/dib_palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imaging/dib_conversions.h"

// Reduces an image to palette indices and stores them as bytes, nibbles or bits. The entry points
// check their arguments and run diffuse, which turns a source row into blue, green and red bytes,
// adds the error carried from earlier pixels, asks DibInverseColorMap for an index and spreads the
// remaining error. The 8-bit path writes straight into the destination; the 4-bit and 1-bit paths
// fill a temporary index buffer and pack it afterwards. A colour map lives for one call, so
// err_limit is the state that calls share.
int32_t err_limit[511];
// Points at the middle so that a signed error can be the subscript: error_limit[-255] is
// err_limit[0] and error_limit[255] is err_limit[510].
int32_t* error_limit = err_limit + 255;

namespace {

// Guards err_limit: every reduction rewrites it, possibly on several threads at once.
std::mutex errorLimitMutex;

constexpr int blueShift = 3;  // cell sizes: 8 blue, 4 green, 8 red levels
constexpr int greenShift = 2;
constexpr int redShift = 3;
constexpr int blueCells = 256 >> blueShift;
constexpr int greenCells = 256 >> greenShift;
constexpr int redCells = 256 >> redShift;
constexpr int blueScale = 1;
constexpr int greenScale = 3;
constexpr int redScale = 2;
// An update box spans 4 x 8 x 4 cells, 32 levels on every axis.
constexpr int boxBlueLog = 2;
constexpr int boxGreenLog = 3;
constexpr int boxRedLog = 2;
constexpr int boxBlue = 1 << boxBlueLog;
constexpr int boxGreen = 1 << boxGreenLog;
constexpr int boxRed = 1 << boxRedLog;
// All three sums are 5, so level >> 5 gives the box on each axis and the colour space splits into
// 8 x 8 x 8 boxes.
constexpr int boxBlueShift = blueShift + boxBlueLog;
constexpr int boxGreenShift = greenShift + boxGreenLog;
constexpr int boxRedShift = redShift + boxRedLog;
// Scaled distances between neighbouring cell centres: 8 for blue, 12 for green, 16 for red.
constexpr int stepBlue = (1 << blueShift) * blueScale;
constexpr int stepGreen = (1 << greenShift) * greenScale;
constexpr int stepRed = (1 << redShift) * redScale;
constexpr int boxCells = boxBlue * boxGreen * boxRed;

// Red varies fastest. The largest index is (31 * 64 + 63) * 32 + 31 = 65535, the last element of
// cells_.
size_t cellOf(int blueCell, int greenCell, int redCell) {
    return (static_cast<size_t>(blueCell) * greenCells + greenCell) * redCells + redCell;
}

// The smallest and largest scaled squared distance along one axis from a palette level to a
// box whose cell centres run from low to high.
void axisDistances(int level, int low, int high, int scale, int32_t& nearest, int32_t& farthest) {
    // In the lowest blue box the centres run from 4 to 28. Level 10 lies inside and adds 0 to
    // nearest and (10 - 28)^2 = 324 to farthest; level 40 adds 12^2 = 144 and 36^2 = 1296.
    int const centre = (low + high) >> 1;
    int nearSide = 0;
    int farSide = 0;
    if (level < low) {
        nearSide = (level - low) * scale;
        farSide = (level - high) * scale;
    } else if (level > high) {
        nearSide = (level - high) * scale;
        farSide = (level - low) * scale;
    } else {
        farSide = level <= centre ? (level - high) * scale : (level - low) * scale;
    }
    // Adds instead of assigning: the caller zeroes both sums and makes one call per axis.
    nearest += nearSide * nearSide;
    farthest += farSide * farSide;
}

bool validPalette(const BITMAPINFO& dstInfo) {
    // A count of 0, which DIB headers use for a full palette, is refused because the map needs a
    // real number of entries; 256 is the most a byte index can reach.
    uint32_t const count = dstInfo.bmiHeader.biClrUsed;
    return count >= 1 && count <= 256;
}

// Writes the palette index of every source pixel into rows of `outStride` bytes. The caller has
// checked the pointers, the palette and that width and height are positive.
void diffuse(const BITMAPINFO& srcInfo, const uint8_t* srcBits, const BITMAPINFO& dstInfo, uint8_t* out,
             size_t outStride) {
    MakeErrorLimit();
    int const width = srcInfo.bmiHeader.biWidth;
    int const height = srcInfo.bmiHeader.biHeight;
    uint32_t const srcStride = DibStride(width, srcInfo.bmiHeader.biBitCount);
    DibPixelReader const reader(srcInfo);
    DibInverseColorMap map(dstInfo.bmiColors, static_cast<int>(dstInfo.bmiHeader.biClrUsed));
    const RGBQUAD* const palette = dstInfo.bmiColors;

    // Entry k holds the error for column k - 1, with a spare entry at each end. The spares take
    // the share that falls outside the image, so the edge columns need no special case. Zeros mean
    // the first row inherits nothing.
    std::vector<int32_t> errors((static_cast<size_t>(width) + 2) * 3, 0);
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        reader.readRow(srcBits + static_cast<size_t>(y) * srcStride, width, bgr.data());
        uint8_t* const row = out + static_cast<size_t>(y) * outStride;
        bool const forward = (y % 2) == 0;
        int const direction = forward ? 1 : -1;
        int column = forward ? 0 : width - 1;
        int32_t* error = errors.data() + (forward ? 0 : (static_cast<size_t>(width) + 1) * 3);
        int32_t current[3] = {0, 0, 0};
        int32_t belowPrevious[3] = {0, 0, 0};
        int32_t belowError[3] = {0, 0, 0};
        for (int n = 0; n < width; ++n, column += direction, error += 3 * direction) {
            int value[3];
            for (int c = 0; c < 3; ++c) {
                // Errors are in sixteenths; adding 8 before the shift rounds to the nearest level,
                // so 112 becomes 7, 24 becomes 2 and -24 becomes -1.
                int32_t const carried = (current[c] + error[3 * direction + c] + 8) >> 4;
                // The clamp keeps the map's cell numbers in range. The new error is measured from
                // the clamped value, so an excess is dropped: 250 + 20 passes on as 255.
                value[c] = std::clamp(bgr[3 * column + c] + carried, 0, 255);
            }
            int const index = map.indexOf(value[0], value[1], value[2]);
            row[column] = static_cast<uint8_t>(index);
            int const chosen[3] = {palette[index].rgbBlue, palette[index].rgbGreen, palette[index].rgbRed};
            for (int c = 0; c < 3; ++c) {
                int32_t const err = value[c] - chosen[c];
                // An error of 16 sends 112 to the next pixel, 48 below and behind, 80 below and 16
                // below and ahead, 256 in all. The entry behind is complete now and can be stored,
                // since its old value has already been used; the other two shares wait in
                // belowPrevious and belowError.
                error[c] = belowPrevious[c] + 3 * err;
                belowPrevious[c] = belowError[c] + 5 * err;
                belowError[c] = err;
                current[c] = 7 * err;
            }
        }
        // The last pixel's own column still waits in belowPrevious; without this the next row,
        // which starts at that column, would read a stale error.
        for (int c = 0; c < 3; ++c) {
            error[c] = belowPrevious[c];
        }
    }
}

// The checks Make256 and Make16 share; `empty` is set for an image without pixels.
bool checkIndexedSource(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits,
                        bool& empty) {
    if (srcInfo == nullptr || srcBits == nullptr || dstInfo == nullptr || dstBits == nullptr ||
        srcInfo->bmiHeader.biBitCount < 8 || !validPalette(*dstInfo)) {
        return false;
    }
    empty = srcInfo->bmiHeader.biWidth <= 0 || srcInfo->bmiHeader.biHeight <= 0;
    int const bitCount = srcInfo->bmiHeader.biBitCount;
    // An empty image passes with any depth from 8 up, because no pixel of it will be read.
    return empty || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// The indices of the whole image in a temporary buffer of rows as wide as the image.
std::vector<uint8_t> indicesOf(const BITMAPINFO& srcInfo, const uint8_t* srcBits, const BITMAPINFO& dstInfo) {
    // Both sides must be positive: a negative one would turn into a huge size here. The callers
    // have ruled that out.
    auto const width = static_cast<size_t>(srcInfo.bmiHeader.biWidth);
    std::vector<uint8_t> indices(width * static_cast<size_t>(srcInfo.bmiHeader.biHeight));
    diffuse(srcInfo, srcBits, dstInfo, indices.data(), width);
    return indices;
}

}  // namespace

void MakeErrorLimit() {
    std::lock_guard<std::mutex> lock(errorLimitMutex);
    // Errors below 16 stay whole, those from 16 to 47 grow at half speed and larger ones stop at
    // 32: 10 gives 10, 30 gives 23, 200 gives 32. Negative errors mirror this.
    for (int e = -255; e <= 255; ++e) {
        int const magnitude = std::abs(e);
        int limited = magnitude;
        if (magnitude >= 48) {
            limited = 32;
        } else if (magnitude >= 16) {
            limited = 16 + (magnitude - 16) / 2;
        }
        error_limit[e] = e < 0 ? -limited : limited;
    }
}

// The palette is referenced, not copied, so it must outlive the map and stay unchanged: cells
// already filled would not follow an edit.
DibInverseColorMap::DibInverseColorMap(const RGBQUAD* palette, int count)
    : palette_(palette),
      count_(std::clamp(count, 1, 256)),
      cells_(static_cast<size_t>(blueCells) * greenCells * redCells, 0) {}

int DibInverseColorMap::indexOf(int blue, int green, int red) {
    int const blueCell = blue >> blueShift;
    int const greenCell = green >> greenShift;
    int const redCell = red >> redShift;
    // The reference stays valid across fillBox, which writes elements but does not resize cells_.
    // The box it fills contains this cell, so the value is at least 1 afterwards.
    int32_t& cell = cells_[cellOf(blueCell, greenCell, redCell)];
    if (cell == 0) {
        fillBox(blueCell, greenCell, redCell);
    }
    return cell - 1;
}

void DibInverseColorMap::fillBox(int blueCell, int greenCell, int redCell) {
    int const firstBlue = blueCell >> boxBlueLog;
    int const firstGreen = greenCell >> boxGreenLog;
    int const firstRed = redCell >> boxRedLog;
    // The centres of the box's first and last cells on each axis.
    int const minBlue = (firstBlue << boxBlueShift) + ((1 << blueShift) >> 1);
    // Green cell 13 is in box 1, whose centres run from 32 + 2 = 34 to 34 + 28 = 62.
    int const minGreen = (firstGreen << boxGreenShift) + ((1 << greenShift) >> 1);
    int const minRed = (firstRed << boxRedShift) + ((1 << redShift) >> 1);
    int const maxBlue = minBlue + ((1 << boxBlueShift) - (1 << blueShift));
    int const maxGreen = minGreen + ((1 << boxGreenShift) - (1 << greenShift));
    int const maxRed = minRed + ((1 << boxRedShift) - (1 << redShift));

    // Entries that can be nearest anywhere in the box: those not farther at their nearest than
    // some entry is at its farthest.
    std::vector<int32_t> nearestDistance(static_cast<size_t>(count_));
    int32_t leastFarthest = 0x7FFFFFFF;
    for (int i = 0; i < count_; ++i) {
        int32_t nearest = 0;
        int32_t farthest = 0;
        axisDistances(palette_[i].rgbBlue, minBlue, maxBlue, blueScale, nearest, farthest);
        axisDistances(palette_[i].rgbGreen, minGreen, maxGreen, greenScale, nearest, farthest);
        axisDistances(palette_[i].rgbRed, minRed, maxRed, redScale, nearest, farthest);
        nearestDistance[static_cast<size_t>(i)] = nearest;
        leastFarthest = std::min(leastFarthest, farthest);
    }

    int32_t bestDistance[boxCells];
    uint8_t bestIndex[boxCells] = {};
    std::fill(std::begin(bestDistance), std::end(bestDistance), 0x7FFFFFFF);
    for (int i = 0; i < count_; ++i) {
        // Entries that tie with the bound stay in. The entry that set the bound passes too, as its
        // nearest distance cannot exceed its farthest, so there is at least one candidate for the
        // box.
        if (nearestDistance[static_cast<size_t>(i)] > leastFarthest) {
            continue;
        }
        // Squared distances from the first cell centre, then stepped along each axis with
        // (d + s)^2 = d^2 + 2ds + s^2.
        int32_t incBlue = (minBlue - palette_[i].rgbBlue) * blueScale;
        int32_t incGreen = (minGreen - palette_[i].rgbGreen) * greenScale;
        int32_t incRed = (minRed - palette_[i].rgbRed) * redScale;
        int32_t distBlue = incBlue * incBlue + incGreen * incGreen + incRed * incRed;
        // Blue 10 against a first centre of 4 gives -6 and a distance of 36. The first step is -6
        // * 16 + 64 = -32, leaving 4 = (12 - 10)^2; the step then grows by 128 to 96, giving 100 =
        // (20 - 10)^2.
        incBlue = incBlue * (2 * stepBlue) + stepBlue * stepBlue;
        incGreen = incGreen * (2 * stepGreen) + stepGreen * stepGreen;
        incRed = incRed * (2 * stepRed) + stepRed * stepRed;
        int cellIndex = 0;
        int32_t xxBlue = incBlue;
        for (int b = 0; b < boxBlue; ++b) {
            int32_t distGreen = distBlue;
            int32_t xxGreen = incGreen;
            for (int g = 0; g < boxGreen; ++g) {
                int32_t distRed = distGreen;
                int32_t xxRed = incRed;
                for (int r = 0; r < boxRed; ++r, ++cellIndex) {
                    // The strict test, with i rising, lets the lower index win a tie.
                    if (distRed < bestDistance[cellIndex]) {
                        bestDistance[cellIndex] = distRed;
                        bestIndex[cellIndex] = static_cast<uint8_t>(i);
                    }
                    distRed += xxRed;
                    xxRed += 2 * stepRed * stepRed;
                }
                distGreen += xxGreen;
                xxGreen += 2 * stepGreen * stepGreen;
            }
            distBlue += xxBlue;
            xxBlue += 2 * stepBlue * stepBlue;
        }
    }

    int cellIndex = 0;
    for (int b = 0; b < boxBlue; ++b) {
        for (int g = 0; g < boxGreen; ++g) {
            for (int r = 0; r < boxRed; ++r, ++cellIndex) {
                cells_[cellOf((firstBlue << boxBlueLog) + b, (firstGreen << boxGreenLog) + g,
                              (firstRed << boxRedLog) + r)] = bestIndex[cellIndex] + 1;
            }
        }
    }
}

bool Make256(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    bool empty = false;
    if (!checkIndexedSource(srcInfo, srcBits, dstInfo, dstBits, empty)) {
        return false;
    }
    if (!empty) {
        // Just the width bytes of each row are written; padding at the row ends keeps what it
        // held.
        diffuse(*srcInfo, srcBits, *dstInfo, dstBits, DibStride(srcInfo->bmiHeader.biWidth, 8));
    }
    return true;
}

bool Make16(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    bool empty = false;
    if (!checkIndexedSource(srcInfo, srcBits, dstInfo, dstBits, empty)) {
        return false;
    }
    if (empty) {
        return true;
    }
    std::vector<uint8_t> const indices = indicesOf(*srcInfo, srcBits, *dstInfo);
    // Pixels are ORed in below, so old bits must go first. biSizeImage has to cover all the rows.
    std::memset(dstBits, 0, dstInfo->bmiHeader.biSizeImage);
    int const width = srcInfo->bmiHeader.biWidth;
    uint32_t const stride = DibStride(width, 4);
    for (int y = 0; y < srcInfo->bmiHeader.biHeight; ++y) {
        uint8_t const* const source = indices.data() + static_cast<size_t>(y) * width;
        uint8_t* const row = dstBits + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // Indices above 15 lose their high bits (17 becomes 1), so the palette should hold at
            // most 16 entries. Indices 3 and 10 pack into 0x3A.
            uint8_t const nibble = source[x] & 0x0F;
            row[x / 2] |= (x % 2) == 0 ? static_cast<uint8_t>(nibble << 4) : nibble;
        }
    }
    return true;
}

bool MakeBW(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    if (srcInfo == nullptr || srcBits == nullptr || dstInfo == nullptr || dstBits == nullptr ||
        srcInfo->bmiHeader.biBitCount < 8 || !validPalette(*dstInfo)) {
        return false;
    }
    int const width = srcInfo->bmiHeader.biWidth;
    int const height = srcInfo->bmiHeader.biHeight;
    // Unlike the other two reductions, an empty image still clears the destination.
    if (width <= 0 || height <= 0) {
        std::memset(dstBits, 0, dstInfo->bmiHeader.biSizeImage);
        return true;
    }
    std::vector<uint8_t> const indices = indicesOf(*srcInfo, srcBits, *dstInfo);
    std::memset(dstBits, 0, dstInfo->bmiHeader.biSizeImage);
    uint32_t const stride = DibStride(width, 1);
    for (int y = 0; y < height; ++y) {
        uint8_t const* const source = indices.data() + static_cast<size_t>(y) * width;
        uint8_t* const row = dstBits + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            if (source[x] != 0) {
                // The leftmost pixel takes the highest bit: pixel 10 sets 0x20 in byte 1.
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return true;
}
