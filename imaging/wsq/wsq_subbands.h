// Where the 64 subbands of a WSQ image lie. The image is split by the 9/7 filter pair into a
// fixed tree of quarters: the three outer quarters into four subbands each (52..63), the inner
// quarter's top-left, top-right and bottom-left quarters into sixteen each (3..18 with the corner
// split again into 0..3, 19..34, 35..50) and its bottom-right quarter left whole (51). A split of
// a high-pass half puts the high-pass output first, so subbands sit in frequency order.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace wsq {

struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool invertRows = false;     // high-pass output first along each row
    bool invertColumns = false;  // high-pass output first along each column

    std::size_t area() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

struct SubbandLayout {
    std::vector<Region> splits;  // parents before their parts
    std::array<Region, 64> subbands;
};

SubbandLayout subbandLayout(int width, int height);

// The four parts of a split region: top-left, top-right, bottom-left, bottom-right.
std::array<Region, 4> splitRegion(const Region& region);

// Coefficients are coded in three blocks: subbands 0..18, 19..51 and 52..63.
constexpr int kBlockCount = 3;
constexpr std::array<int, kBlockCount + 1> kBlockFirstSubband = {0, 19, 52, 64};

}  // namespace wsq
