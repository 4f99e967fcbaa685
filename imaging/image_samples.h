// Samples: the page images of one document in a folder, page 0 directly in it, other pages in
// sub-folders "page<N>" and further exposures of a page in sub-folders "exp<N>" of its folder.
// Each image file is named by its light (see image_loading.h).
#pragma once

#include <string>

#include "common/container/rcl_holder.h"
#include "common/container/result_container.h"
#include "imaging/imaging_types.h"

namespace imaging {

// Loads one folder of page images into *list (which must be null) as LoadDirectory does, then
// makes grey-light images 8-bit grey and the others 24-bit. With `addGrayFromWhite`, a folder
// with a white image (light 6 or 0x800000) and no grey one gets a grey copy of the white image
// appended under light 0x2000000. The result is the folder load's.
eQI_Results LoadSample(const wchar_t* folder, TResultContainerList** list, bool addGrayFromWhite);
// Replaces the holder's content by deep copies of the sample's images. With `byPages` the sample
// folder and its page folders (page0, page1, ... up to the first missing one from 1 on) are
// loaded, each with its exposure folders, carrying their page and exposure numbers. When that
// finds nothing, or without `byPages`, the sample folder alone is loaded and its result
// returned. The third argument is not read.
eQI_Results loadSample(const std::wstring& folder, common::container::RclHolder& holder, bool flag,
                       bool byPages);

}  // namespace imaging
