// Owning pointers for what the imaging library hands out (containers, lists, raw images, blocks):
// each gives its object back through the library when it goes, so workers that load or convert
// on the way release everything they did not hand on.
#pragma once

#include <memory>

#include "common/container/result_container.h"
#include "imaging/imaging_commands.h"
#include "imaging/thread_resources.h"

namespace imaging {

struct LibraryRelease {
    void operator()(TResultContainer* container) const { ReleaseContainer(container); }
    void operator()(TResultContainerList* list) const { ReleaseContainerList(list); }
    void operator()(TRawImageContainer* image) const { ReleaseRawImage(image); }
    void operator()(unsigned char* block) const { FreeMemory(block); }
};

using LibraryContainer = std::unique_ptr<TResultContainer, LibraryRelease>;
using LibraryList = std::unique_ptr<TResultContainerList, LibraryRelease>;
using LibraryImage = std::unique_ptr<TRawImageContainer, LibraryRelease>;
using LibraryBlock = std::unique_ptr<unsigned char, LibraryRelease>;

}  // namespace imaging
