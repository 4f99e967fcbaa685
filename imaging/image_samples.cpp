// Loading of samples: one folder per page, sub-folders per exposure, each image named by its
// light. The sample loader hands the images over as deep copies, so every list it loads through
// the library is released before it returns.
#include "imaging/image_samples.h"

#include <algorithm>
#include <string>

#include "common/fs/path.h"
#include "imaging/image_format.h"
#include "imaging/image_loading.h"
#include "imaging/imaging_commands.h"
#include "imaging/imaging_owners.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

// Loads sample folders and brings every raw image to the depth its light calls for. LoadSample
// handles one folder and can add a grey image made from a white one; loadSample, which differs
// only in letter case, walks page and exposure folders through addFolder and falls back to a
// single LoadSample when they yield nothing. Images reach the caller's holder as deep copies.
constexpr uint32_t whiteGrayLight = 0x2000000;

// Compares whole values, so a white light with highResolutionLight added does not match.
bool isWhite(uint32_t light) {
    return light == ZAVO_Light_White_Full || light == 0x800000;
}

// Loads the folder and adds deep copies of its images to the holder with the page and, when not
// 0, the exposure; false when the folder gave no images.
bool addFolder(const common::fs::Path16& folder, int page, int exposure,
               common::container::RclHolder& holder) {
    TResultContainerList* loaded = nullptr;
    LoadSample(folder.toOriginString().c_str(), &loaded, false);
    // Takes the list over before any check, so each return path releases it. The load's result
    // code is not used; only the images that came back count.
    LibraryList const list(loaded);
    if (list == nullptr || list->Count == 0 || list->List == nullptr) {
        return false;
    }
    // Borrows the images of `list` and is destroyed before it. Page and exposure are set here
    // first, so the deep copies made below carry them.
    common::container::RclHolder pageImages;
    pageImages.addNoCopy(*list);
    pageImages.setPageIndex(page);
    if (exposure != 0) {
        pageImages.setExposure(exposure);
    }
    holder.addCopy(static_cast<const TResultContainerList&>(pageImages));
    return true;
}

common::fs::Path16 joined(const std::wstring& folder, const std::wstring& name) {
    common::fs::Path16 path(folder);
    path.add(common::fs::Path16(name));
    return path;
}

}  // namespace

eQI_Results LoadSample(const wchar_t* folder, TResultContainerList** list, bool addGrayFromWhite) {
    eQI_Results const result = LoadDirectory(folder, list);
    if (result != QI_Result_Ok || list == nullptr || *list == nullptr || (*list)->Count == 0 ||
        (*list)->List == nullptr) {
        return result;
    }
    TResultContainerList& loaded = **list;
    bool hasGrey = false;
    const TResultContainer* white = nullptr;
    for (uint32_t i = 0; i < loaded.Count; ++i) {
        TResultContainer& container = loaded.List[i];
        if (container.result_type != ZAVO_ResultType_RawImage) {
            continue;
        }
        if (IsGrayscaleLight(static_cast<eZAVO_Lights>(container.light))) {
            MakeGrayscale(&container);
            hasGrey = true;
        } else {
            Make24bit(&container);
            if (isWhite(container.light)) {
                // With several white images the last one wins. The pointer leads into the list's
                // array and is valid only until that array is freed.
                white = &container;
            }
        }
    }
    if (!addGrayFromWhite || white == nullptr || hasGrey) {
        return result;
    }

    TRawImageContainer* grey = MakeGrayscaleImage(static_cast<TRawImageContainer*>(white->buffer));
    if (grey == nullptr) {
        return result;
    }
    TResultContainer* longer = nullptr;
    try {
        longer = AllocateResultContainers(loaded.Count + 1);
    } catch (...) {
        ReleaseRawImage(grey);
        throw;
    }
    // Copies the containers but not their images, which now belong to the new array. That is why
    // only the old array block is freed below. With 3 images the grey one lands at index 3 and
    // Count becomes 4.
    std::copy(loaded.List, loaded.List + loaded.Count, longer);
    TResultContainer& added = longer[loaded.Count];
    added.result_type = ZAVO_ResultType_RawImage;
    added.light = whiteGrayLight;
    added.buf_length = sizeof(TRawImageContainer);
    added.buffer = grey;
    added.page_idx = white->page_idx;
    FreeMemory(reinterpret_cast<unsigned char*>(loaded.List));
    loaded.List = longer;
    ++loaded.Count;
    return result;
}

eQI_Results loadSample(const std::wstring& folder, common::container::RclHolder& holder, bool, bool byPages) {
    // The emptiness test after the page search relies on this clearing.
    holder.clear();
    if (byPages) {
        // Round -1 reads the folder itself as page 0, then come page0, page1 and so on. A missing
        // page0 does not end the search, so numbering may start at 1; from page1 on, the first
        // folder without images of its own does.
        for (int i = -1;; ++i) {
            common::fs::Path16 const pageFolder =
                i == -1 ? common::fs::Path16(folder) : joined(folder, L"page" + std::to_wstring(i));
            int const page = i < 0 ? 0 : i;
            bool const found = addFolder(pageFolder, page, 0, holder);
            // The condition does the loading: exp1, exp2 and so on are added until one gives no
            // images.
            for (int j = 1;
                 addFolder(joined(pageFolder.toOriginString(), L"exp" + std::to_wstring(j)), page, j, holder);
                 ++j) {
            }
            if (!found && i > 0) {
                break;
            }
        }
    }
    if (!holder.getRcList().empty()) {
        return QI_Result_Ok;
    }
    TResultContainerList* loaded = nullptr;
    eQI_Results const result = LoadSample(folder.c_str(), &loaded, false);
    LibraryList const list(loaded);
    if (list != nullptr) {
        holder.addCopy(*list);
    }
    return result;
}

}  // namespace imaging
