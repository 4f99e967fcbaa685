// The glare spots reported for one image (the areas of its glare check) and how much of a given
// area they cover. A plain value type: it keeps the spots and nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"
#include "common/container/records_checks.h"
#include "common/container/result_container.h"

namespace common::container {
class RclHolder;
}

namespace common {

class GlaresHolder {
public:
    GlaresHolder() = default;
    explicit GlaresHolder(std::vector<cv::Rect_<int>> const& rects);
    // These behave like init and drop its answer.
    explicit GlaresHolder(TImageQualityCheckList* list);
    explicit GlaresHolder(TResultContainerList* list);
    explicit GlaresHolder(common::container::RclHolder& holder);

    // Replaces the spots with the areas of the first glare check that has any; false (with no
    // spots) when there is none.
    bool init(TImageQualityCheckList* list);
    // The same on the payload of the first quality record (result type 30).
    bool init(TResultContainerList* list);
    bool init(common::container::RclHolder& holder);

    // The number of pixels of the area that lie under at least one spot.
    uint32_t calcGlaringArea(cv::Rect const& area) const;
    // That number over the area's pixels; 0 for an area without pixels.
    double calcGlaringPart(cv::Rect const& area) const;
    double calcGlaringPart(tagRECT const& area) const;
    // Whether more than `ratio` of the area lies under spots; never for an area without pixels.
    bool isAreaContainsGlares(cv::Rect const& area, double ratio) const;
    bool isAreaContainsGlares(tagRECT const& area, double ratio) const;
    // The area is scaled by `scale` first, each edge truncated toward zero.
    bool isAreaContainsGlares(tagRECTF const& area, int scale, double ratio) const;

private:
    std::vector<cv::Rect_<int>> rects_;
};

}  // namespace common
