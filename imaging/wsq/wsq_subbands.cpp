// The subband tree. The low-pass half of a split has the extra sample of an odd length; which
// half comes first depends on whether the region itself came from a high-pass half.
#include "imaging/wsq/wsq_subbands.h"

namespace wsq {

std::array<Region, 4> splitRegion(const Region& r) {
    const int lowWidth = (r.width + 1) / 2;
    const int lowHeight = (r.height + 1) / 2;
    const int leftWidth = r.invertRows ? r.width - lowWidth : lowWidth;
    const int topHeight = r.invertColumns ? r.height - lowHeight : lowHeight;
    const int rightWidth = r.width - leftWidth;
    const int bottomHeight = r.height - topHeight;
    // The right and bottom parts are the high-pass outputs of a plain split and the low-pass
    // outputs of an inverted one; either way their frequencies come out mirrored.
    return {Region{r.x, r.y, leftWidth, topHeight, false, false},
            Region{r.x + leftWidth, r.y, rightWidth, topHeight, true, false},
            Region{r.x, r.y + topHeight, leftWidth, bottomHeight, false, true},
            Region{r.x + leftWidth, r.y + topHeight, rightWidth, bottomHeight, true, true}};
}

namespace {

// Splits a region in four and each part in four again; the parts are numbered quarter by quarter.
void sixteenSubbands(const Region& region, int first, SubbandLayout& layout) {
    layout.splits.push_back(region);
    const auto quarters = splitRegion(region);
    for (int q = 0; q < 4; ++q) {
        layout.splits.push_back(quarters[q]);
        const auto parts = splitRegion(quarters[q]);
        for (int p = 0; p < 4; ++p) {
            layout.subbands[first + 4 * q + p] = parts[p];
        }
    }
}

void fourSubbands(const Region& region, int first, SubbandLayout& layout) {
    layout.splits.push_back(region);
    const auto parts = splitRegion(region);
    for (int p = 0; p < 4; ++p) {
        layout.subbands[first + p] = parts[p];
    }
}

}  // namespace

SubbandLayout subbandLayout(int width, int height) {
    SubbandLayout layout;
    const Region image{0, 0, width, height, false, false};
    layout.splits.push_back(image);
    const auto outer = splitRegion(image);
    const Region& inner = outer[0];
    layout.splits.push_back(inner);
    const auto innerQuarters = splitRegion(inner);

    sixteenSubbands(innerQuarters[0], 3, layout);
    // The corner part of the low-pass quarter is split once more into the four lowest subbands.
    fourSubbands(layout.subbands[3], 0, layout);
    sixteenSubbands(innerQuarters[1], 19, layout);
    sixteenSubbands(innerQuarters[2], 35, layout);
    layout.subbands[51] = innerQuarters[3];
    fourSubbands(outer[1], 52, layout);
    fourSubbands(outer[2], 56, layout);
    fourSubbands(outer[3], 60, layout);
    return layout;
}

}  // namespace wsq
