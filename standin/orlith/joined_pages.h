// The joined image of a two-page document: the recognition library adds its two white pages joined
// into one page image of their own. The stand-in makes it with the project's own page joining from
// the very page images and chosen candidates it serves.
#pragma once

#include <vector>

#include "common/container/result_container.h"
#include "standin/orlith/result_set.h"

namespace orlith_standin {

// True, with `joined` holding the light, page, header block and pixel rows of the joined image,
// when the page images and chosen candidates among `pagesAndCandidates` make a two-page document.
bool JoinTwoPages(const std::vector<TResultContainer*>& pagesAndCandidates, InputImage& joined);

}  // namespace orlith_standin
