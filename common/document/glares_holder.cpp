// Glare coverage. The covered count is the exact area of the union of the spots clipped to the
// area, found by a sweep over the distinct x edges: overlapping spots are counted once however
// many of them overlap, and the count never exceeds the area.
#include "common/document/glares_holder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "common/container/rcl_holder.h"
#include "common/container/records_authenticity.h"
#include "rclhelp/container_list.h"

namespace common {

namespace {

// Half-open edges in 64 bits, so that no sum of a coordinate and a size can overflow.
struct Box {
    // The first edge is inside the box and the second is outside. A spot at x = 5 with width 10
    // runs from 5 to 15, and its last pixel column is 14.
    int64_t x0;
    int64_t y0;
    int64_t x1;
    int64_t y1;
};

// The coordinate is widened before the size is added, so the sum is formed in 64 bits and not in
// int.
Box boxOf(cv::Rect const& r) {
    return {r.x, r.y, int64_t{r.x} + r.width, int64_t{r.y} + r.height};
}

// The absolute difference gives a reversed pair of edges the same size as an ordered one. The
// 64-bit parameters keep the subtraction of two 32-bit coordinates from overflowing.
int32_t distance(int64_t from, int64_t to) {
    return static_cast<int32_t>(std::llabs(to - from));
}

// The product of width and height; 64 bits so that a large area cannot overflow.
int64_t pixelsOf(cv::Rect const& area) {
    return int64_t{area.width} * area.height;
}

// Cuts the plane into vertical slabs between neighbouring x edges, measures the merged y length in
// each slab and sums length times width. Boxes 0..10 and 5..15 in x, both 0..10 in y, give slabs
// 0..5, 5..10 and 10..15 of 50 pixels each: 150, not 200.
uint64_t unionArea(std::vector<Box> const& boxes) {
    std::vector<int64_t> xs;
    xs.reserve(boxes.size() * 2);
    for (Box const& b : boxes) {
        xs.push_back(b.x0);
        xs.push_back(b.x1);
    }
    // The sort must come first, because unique removes equal values only when they are neighbours.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

    uint64_t total = 0;
    std::vector<std::pair<int64_t, int64_t>> spans;
    // Written as i + 1 < size, so that an empty edge list ends the loop at once; size() - 1 would
    // wrap round in unsigned arithmetic.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const int64_t left = xs[i];
        const int64_t right = xs[i + 1];
        spans.clear();
        for (Box const& b : boxes) {
            // Every box edge is in xs, so no box starts or ends inside a slab: it either spans the
            // slab completely or has no part in it.
            if (b.x0 <= left && right <= b.x1) {
                spans.emplace_back(b.y0, b.y1);
            }
        }
        // Ordered by start, the spans can be merged in one pass that remembers just the current
        // run.
        std::sort(spans.begin(), spans.end());
        uint64_t covered = 0;
        int64_t runStart = 0;
        int64_t runEnd = 0;
        bool inRun = false;
        for (auto const& [y0, y1] : spans) {
            if (inRun && y0 <= runEnd) {
                // The maximum is needed because a span may end inside the run: 0..10 followed by
                // 2..5 must still end at 10.
                runEnd = std::max(runEnd, y1);
                continue;
            }
            if (inRun) {
                covered += static_cast<uint64_t>(runEnd - runStart);
            }
            runStart = y0;
            runEnd = y1;
            inRun = true;
        }
        // The loop closes a run when the next one starts, so the last run is still open here. A
        // slab without spans has no run and adds nothing.
        if (inRun) {
            covered += static_cast<uint64_t>(runEnd - runStart);
        }
        total += covered * static_cast<uint64_t>(right - left);
    }
    return total;
}

// x = left and width = |right - left|, so a reversed rectangle starts at its larger edge.
cv::Rect toRect(tagRECT const& rect) {
    return {rect.left, rect.top, distance(rect.left, rect.right), distance(rect.top, rect.bottom)};
}

cv::Rect toRect(tagRECTF const& rect, int scale) {
    // Single-precision products, truncated toward zero.
    const float s = static_cast<float>(scale);
    const auto left = static_cast<int32_t>(rect.left * s);
    const auto top = static_cast<int32_t>(rect.top * s);
    const auto right = static_cast<int32_t>(rect.right * s);
    const auto bottom = static_cast<int32_t>(rect.bottom * s);
    return {left, top, distance(left, right), distance(top, bottom)};
}

// The returned pointer refers to the container's own buffer and is not a copy. It is null when no
// such container is found, which init reports as false.
TImageQualityCheckList* qualityListOf(TResultContainerList const* list) {
    TResultContainer const* const rc = rclhelp::findFirstContainer(list, ZAVO_ResultType_InputImageQuality);
    return rc == nullptr ? nullptr : static_cast<TImageQualityCheckList*>(rc->buffer);
}

}  // namespace

GlaresHolder::GlaresHolder(std::vector<cv::Rect_<int>> const& rects) : rects_(rects) {}

GlaresHolder::GlaresHolder(TImageQualityCheckList* list) {
    init(list);
}

GlaresHolder::GlaresHolder(TResultContainerList* list) {
    init(list);
}

GlaresHolder::GlaresHolder(common::container::RclHolder& holder) {
    init(holder);
}

// Copies the areas into rects_, so the list need not outlive this call. The old spots are cleared
// before the checks, and a failed call therefore leaves the holder empty.
bool GlaresHolder::init(TImageQualityCheckList* list) {
    rects_.clear();
    if (list == nullptr || list->Count == 0 || list->List == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < list->Count; ++i) {
        TImageQualityCheck const* const check = list->List[i];
        if (check == nullptr || check->type != static_cast<uint32_t>(IQC_ImageGlares) ||
            check->areas == nullptr || check->areas->Count <= 0 || check->areas->List == nullptr) {
            // An unsuitable check is skipped and does not end the search, so a glare check without
            // areas does not hide a later one that has some.
            continue;
        }
        rects_.reserve(static_cast<size_t>(check->areas->Count));
        for (int32_t k = 0; k < check->areas->Count; ++k) {
            rects_.push_back(toRect(check->areas->List[k]));
        }
        return true;
    }
    return false;
}

bool GlaresHolder::init(TResultContainerList* list) {
    // Cleared here as well, because the inner init does not run when there is no quality list and
    // the old spots would survive.
    rects_.clear();
    TImageQualityCheckList* const checks = qualityListOf(list);
    return checks != nullptr && init(checks);
}

bool GlaresHolder::init(common::container::RclHolder& holder) {
    // The cast only fits the signature of the overload, which reads the list without changing it.
    return init(const_cast<TResultContainerList*>(&static_cast<TResultContainerList const&>(holder)));
}

// Clips the spots to the area before the union is taken, so that parts of a spot outside the area
// are not counted.
uint32_t GlaresHolder::calcGlaringArea(cv::Rect const& area) const {
    const Box bounds = boxOf(area);
    std::vector<Box> pieces;
    for (cv::Rect const& glare : rects_) {
        const Box g = boxOf(glare);
        const Box piece{std::max(bounds.x0, g.x0), std::max(bounds.y0, g.y0), std::min(bounds.x1, g.x1),
                        std::min(bounds.y1, g.y1)};
        // A spot that misses the area or just touches its border gives a piece with no width or
        // height. It is dropped here, since unionArea relies on ordered edges.
        if (piece.x1 > piece.x0 && piece.y1 > piece.y0) {
            pieces.push_back(piece);
        }
    }
    const uint64_t covered = unionArea(pieces);
    // A count beyond 32 bits is held at the maximum and does not wrap round to a small number.
    return static_cast<uint32_t>(std::min<uint64_t>(covered, std::numeric_limits<uint32_t>::max()));
}

double GlaresHolder::calcGlaringPart(cv::Rect const& area) const {
    const int64_t pixels = pixelsOf(area);
    if (pixels == 0) {
        return 0.0;
    }
    return static_cast<double>(calcGlaringArea(area)) / static_cast<double>(pixels);
}

double GlaresHolder::calcGlaringPart(tagRECT const& area) const {
    return calcGlaringPart(toRect(area));
}

bool GlaresHolder::isAreaContainsGlares(cv::Rect const& area, double ratio) const {
    // With a negative side the product of the sides is negative and any count would exceed it.
    if (area.width <= 0 || area.height <= 0) {
        return false;
    }
    // Strictly greater: with a ratio of 0.5, a 10 by 10 area needs 51 covered pixels, and with a
    // ratio of 0 a single one is enough.
    return static_cast<double>(calcGlaringArea(area)) > static_cast<double>(pixelsOf(area)) * ratio;
}

bool GlaresHolder::isAreaContainsGlares(tagRECT const& area, double ratio) const {
    return isAreaContainsGlares(toRect(area), ratio);
}

bool GlaresHolder::isAreaContainsGlares(tagRECTF const& area, int scale, double ratio) const {
    return isAreaContainsGlares(toRect(area, scale), ratio);
}

}  // namespace common
