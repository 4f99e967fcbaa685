// The wavelet transform of WSQ images: the analysis filter pair of the transform table applied
// along rows and columns with whole-sample symmetric extension, region by region down the subband
// tree, and its exact inverse.
#pragma once

#include <cstddef>
#include <vector>

#include "imaging/wsq/wsq_markers.h"
#include "imaging/wsq/wsq_subbands.h"

namespace wsq {

// Full filters, centre tap in the middle. The synthesis pair follows from the analysis pair.
struct FilterBank {
    std::vector<float> low;   // analysis low-pass, odd length
    std::vector<float> high;  // analysis high-pass, odd length
    std::vector<float> synthesisLow;
    std::vector<float> synthesisHigh;
    // The synthesis pair folded onto the interleaved halves (low-pass samples on the even places,
    // high-pass on the odd ones): one symmetric filter for even outputs and one for odd outputs.
    std::vector<float> synthesisEven;
    std::vector<float> synthesisOdd;
};

// Refuses tables with even-length filters (the kit does the odd-length symmetric case only).
FilterBank filterBank(const TransformTable& table);

// Splits `image` (rows of `width` floats) in place down the tree of `layout`, parents first.
void decompose(float* image, int width, const SubbandLayout& layout, const FilterBank& filters);

// Undoes decompose: joins the regions again, children first.
void reconstruct(float* image, int width, const SubbandLayout& layout, const FilterBank& filters);

// How many floats the working plane of a transform over `layout` holds: the largest region.
std::size_t transformPlaneSize(const SubbandLayout& layout);

// The same two with the caller's working plane of transformPlaneSize floats, so that a codec
// allocates it once together with its image and reuses it for every region.
void decompose(float* image, int width, const SubbandLayout& layout, const FilterBank& filters, float* plane);
void reconstruct(float* image, int width, const SubbandLayout& layout, const FilterBank& filters, float* plane);

// Working lines of the line transforms, kept by the caller so one region reuses them.
struct LineScratch {
    std::vector<float> a, b, c, d;
};

// One line: `in` holds n samples; `out` gets the low-pass then the high-pass outputs, or the
// reverse when `invert` is set. Exposed for the tests of the filter pair.
void analyzeLine(const float* in, int n, float* out, bool invert, const FilterBank& filters,
                 LineScratch& scratch);
void synthesizeLine(const float* in, int n, float* out, bool invert, const FilterBank& filters,
                    LineScratch& scratch);

}  // namespace wsq
