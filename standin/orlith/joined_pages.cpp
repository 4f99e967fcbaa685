// The join itself is the shared library's: the records are lent to a holder, which owns only the
// joined image it adds, and that image is copied out before the holder goes.
#include "standin/orlith/joined_pages.h"

#include <cstdlib>

#include "common/container/bitmap_info.h"
#include "common/container/pages/images_result.h"
#include "common/container/rcl_holder.h"

namespace orlith_standin {

bool JoinTwoPages(const std::vector<TResultContainer*>& pagesAndCandidates, InputImage& joined) {
    common::container::RclHolder holder(pagesAndCandidates, true);
    if (common::container::generateId3x2Image(holder) != 0) {
        return false;
    }
    const std::vector<TResultContainer*> added = holder.getRcList(1, 2);
    if (added.empty() || added.back()->buffer == nullptr) {
        return false;
    }
    const TResultContainer& container = *added.back();
    const auto* image = static_cast<const TRawImageContainer*>(container.buffer);
    if (image->bmi == nullptr || image->bits == nullptr) {
        return false;
    }
    const tagBITMAPINFOHEADER& header = image->bmi->bmiHeader;
    const size_t stride = (static_cast<size_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    const size_t size = stride * static_cast<size_t>(std::abs(header.biHeight));
    const auto* block = reinterpret_cast<const uint8_t*>(image->bmi);
    joined.light = container.light;
    joined.page = container.page_idx;
    joined.header.assign(block, block + sizeof(tagBITMAPINFO));
    joined.pixels.assign(image->bits, image->bits + size);
    return true;
}

}  // namespace orlith_standin
