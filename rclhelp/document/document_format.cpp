// The document format of a result and the updates that make a result agree with a format. The
// page images always win over the zone's type: the zone only widens the tolerance.
#include "rclhelp/document/document_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/container/bitmap_info.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_text.h"
#include "common/document/doc_format_info.h"
#include "imaging/raw_buffer_operations.h"
#include "rclhelp/container_list.h"
#include "rclhelp/document/bounds.h"
#include "rclhelp/image_geometry.h"

namespace rclhelp {

namespace {

using common::container::RclHolder;

constexpr int kRawImage = 1;
constexpr int kMrzText = 3;
constexpr int kCandidates = 8;
constexpr int kChosenCandidate = 9;
constexpr int kDocumentPosition = 85;
constexpr int kDocFormatRotated = 94;
constexpr int kDocFormat = 95;
constexpr int kMrzTypeField = 35;

// The format sits in the low 32 bits of the buffer word.
CDocFormat formatInWord(void* buffer) {
    // The word is a value in the place of a pointer and must never be dereferenced. Going through
    // int32_t keeps the sign, so a stored -1 reads back as -1.
    return static_cast<CDocFormat>(static_cast<int32_t>(reinterpret_cast<uintptr_t>(buffer)));
}

// A missing record and a record that holds dfUnknown both return dfUnknown; only `found` tells
// them apart.
CDocFormat firstFormat(TResultContainerList const& list, int type, bool& found) {
    TResultContainer const* const container = findFirstContainer(list, type);
    found = container != nullptr;
    return found ? formatInWord(container->buffer) : dfUnknown;
}

}  // namespace

CDocFormat getDocFormat(TResultContainer const* container) {
    // Other result types keep a real pointer in the buffer, and reading that as a format would
    // give a meaningless number, so the type is checked first.
    if (container == nullptr ||
        (container->result_type != kDocFormatRotated && container->result_type != kDocFormat)) {
        return dfUnknown;
    }
    return formatInWord(container->buffer);
}

CDocFormat getDocFormat(TResultContainerList const* list) {
    if (list == nullptr) {
        return dfUnknown;
    }
    bool found = false;
    CDocFormat const rotated = firstFormat(*list, kDocFormatRotated, found);
    // A rotated format that is present but unknown does not hide the plain one. When both records
    // are missing, the second lookup returns dfUnknown by itself.
    if (found && rotated != dfUnknown) {
        return rotated;
    }
    return firstFormat(*list, kDocFormat, found);
}

// Unlike getDocFormat on a list, this ignores the rotated-format record and tells a missing record
// (-1) from a stored unknown format (3).
int documentFormat(TResultContainerList const& list) {
    bool found = false;
    CDocFormat const format = firstFormat(list, kDocFormat, found);
    return found ? format : -1;
}

int documentFormatFromMRZOld(TResultContainerList const& list) {
    TResultContainer const* const container = findFirstContainer(list, kMrzText);
    if (container == nullptr || container->buffer == nullptr) {
        return -1;
    }
    auto const* const info = static_cast<TDocVisualExtendedInfo const*>(container->buffer);
    if (info->pArrayFields == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < info->nFields; ++i) {
        TDocVisualExtendedField const& field = info->pArrayFields[i];
        // Only the first field of this type is judged. If its text is null or not one of the three
        // names the answer is -1, even if a later field would fit.
        if (field.FieldType != kMrzTypeField) {
            continue;
        }
        if (field.Buf_Text == nullptr) {
            return -1;
        }
        // The position in this array is the returned format, so the order must not change: "ID-2"
        // gives 1, which documentFormatsFromCLMix compares with dfID2. The comparison is exact, so
        // "id-2" gives -1.
        static char const* const kTypes[] = {"ID-1", "ID-2", "ID-3"};
        for (int format = 0; format < 3; ++format) {
            if (std::strcmp(field.Buf_Text, kTypes[format]) == 0) {
                return format;
            }
        }
        return -1;
    }
    return -1;
}

CDocFormat documentFormatByImages(TResultContainerList const& list, float tolerance, int* resolution) {
    int ppm = 0;
    tagSIZE size{0, 0};
    imageParameters(list, ppm, size);
    // Sorting the sides makes the answer the same for an upright and a sideways image.
    float const longSide = static_cast<float>(std::max(size.cx, size.cy));
    float const shortSide = static_cast<float>(std::min(size.cx, size.cy));
    CDocFormat format = dfDetectedCustom;
    int found = 0;
    // The resolution is in pixels per metre, hence the factor 1000 to millimetres: 1011 x 638
    // pixels at 11811 give about 85.6 x 54.0 mm. With resolution 0 that division is impossible and
    // only the aspect ratio can be compared.
    if (ppm != 0) {
        auto const ppmF = static_cast<float>(ppm);
        format = docformatinfo::getDocFormatByMM(longSide / ppmF * 1000.0f, shortSide / ppmF * 1000.0f,
                                                 tolerance, dfDetectedCustom);
        found = ppm;
    } else {
        format =
            docformatinfo::getDocFormatByProportion(longSide, shortSide, found, tolerance, dfDetectedCustom);
    }
    if (resolution != nullptr) {
        *resolution = found;
    }
    return format;
}

std::vector<CDocFormat> documentFormatsFromCLMix(TResultContainerList list, int* resolution) {
    int const zone = documentFormatFromMRZOld(list);
    // Any recognised zone type widens the tolerance from 0.07 to 0.2, also when it later disagrees
    // with the images.
    float const tolerance = zone != -1 ? 0.2f : 0.07f;
    CDocFormat const images = documentFormatByImages(list, tolerance, resolution);
    if (zone != -1 && zone == images) {
        return {static_cast<CDocFormat>(zone)};
    }
    // This is the one disagreement that leaves a trace: the image's ID-3 comes first and the
    // zone's ID-2 second. In other cases the zone is dropped, so zone 0 with image answer 2 gives
    // just 2.
    if (zone == dfID2 && images == dfID3) {
        return {dfID3, dfID2};
    }
    return {images};
}

CDocFormat documentFormatFromCLMix(TResultContainerList list, int* resolution) {
    std::vector<CDocFormat> const formats = documentFormatsFromCLMix(list, resolution);
    // Each return of documentFormatsFromCLMix holds at least one format, so -1 is only a guard for
    // front().
    return formats.empty() ? static_cast<CDocFormat>(-1) : formats.front();
}

CDocFormat docFormatFromRecognizeResult(TResultContainerList const& list) {
    TResultContainer const* const container = findFirstContainer(list, kChosenCandidate);
    if (container == nullptr || container->buffer == nullptr) {
        return dfUnknown;
    }
    TFDSIDList const* const description = static_cast<TOneCandidate const*>(container->buffer)->FDSIDList;
    return description != nullptr ? static_cast<CDocFormat>(description->dFormat) : dfUnknown;
}

CDocFormat documentFormatFromContainers(RclHolder const& holder, std::vector<int> const& sourceTypes) {
    TResultContainerList const& list = holder;
    // The order of `sourceTypes` is the priority: {85, 3} asks the document positions first and
    // the zone only if they give no known format. A type without a case is passed over.
    for (int const source : sourceTypes) {
        switch (source) {
            case kMrzText: {
                int const format = documentFormatFromMRZOld(list);
                if (format != -1 && format != dfUnknown) {
                    return static_cast<CDocFormat>(format);
                }
                break;
            }
            case kCandidates:
            // Both types read the chosen candidate (type 9), so listing 8 and 9 repeats the same
            // lookup.
            case kChosenCandidate: {
                CDocFormat const format = docFormatFromRecognizeResult(list);
                if (format != dfUnknown) {
                    return format;
                }
                break;
            }
            case kDocumentPosition: {
                CDocFormat const format = docFormatFromDocumentPosition(holder);
                if (format != dfUnknown) {
                    return format;
                }
                break;
            }
            // Type 95 stands for both format records, and a known rotated format (94) is
            // preferred. Type 94 has no case of its own in this switch.
            case kDocFormat: {
                bool found = false;
                CDocFormat const rotated = firstFormat(list, kDocFormatRotated, found);
                if (found && rotated != dfUnknown) {
                    return rotated;
                }
                CDocFormat const stored = firstFormat(list, kDocFormat, found);
                if (found && stored != dfUnknown) {
                    return stored;
                }
                break;
            }
            default:
                break;
        }
    }
    return dfUnknown;
}

CDocFormat docFormatFromDocumentPosition(RclHolder const& holder) {
    // Mask 0 selects every position whatever its status. Only the first one is asked, even if its
    // format is unknown and a later one is not.
    std::vector<TBoundsResult*> const positions =
        bounds::getBoundsResult(holder, static_cast<eBoundsResultStatus>(0));
    return positions.empty() ? dfUnknown : static_cast<CDocFormat>(positions.front()->docFormat);
}

void documentFormatUpdate(RclHolder& holder, int format) {
    // Sign-extended, as a bare value the holder never frees.
    void* const word = reinterpret_cast<void*>(static_cast<intptr_t>(format));
    std::vector<TResultContainer*> const records = holder.getRcList(kDocFormat);
    if (!records.empty()) {
        // The old word is overwritten without freeing because it never was an allocation. Only the
        // first type 95 record changes; a known rotated format (94) stays and still takes
        // precedence in getDocFormat.
        records.front()->buffer = word;
    } else {
        TResultContainer container{};
        container.result_type = kDocFormat;
        container.buf_length = 8;
        container.buffer = word;
        holder.addWithOwnership(container);
    }
    for (TBoundsResult* position : bounds::getBoundsResult(holder, static_cast<eBoundsResultStatus>(0))) {
        position->docFormat = format;
    }
}

int updateImagesByDocumentFormat(RclHolder& holder, int format, float& kx, float& ky,
                                 cv::Size_<float>& docSizeMM) {
    // The factors start at 1 so that each early return below leaves the document positions
    // unscaled when updateCLByDocumentFormat passes them on.
    kx = 1.0f;
    ky = 1.0f;
    TResultContainerList list = holder;
    int resolution = 0;
    tagSIZE size{0, 0};
    imageParameters(list, resolution, size);
    if (format != dfDetectedCustom && format != dfCustom) {
        docformatinfo::docSizeMM(format, docSizeMM.width, docSizeMM.height);
    }
    // A custom format whose size the caller left at zero ends here, before the division.
    if (docSizeMM.height == 0.0f) {
        return 0;
    }
    float const docRatio = docSizeMM.width / docSizeMM.height;
    // Without a page image of some size there is nothing to fit, and the ratios below would
    // divide by zero.
    if (docRatio == 0.0f || size.cx <= 0 || size.cy <= 0) {
        return 0;
    }

    int width = size.cx;
    int height = size.cy;
    float const imageRatio = static_cast<float>(size.cx) / static_cast<float>(size.cy);
    // A deviation of up to 5 percent is accepted. Beyond that the side that is too long shrinks.
    // For a document of 150 x 100 mm, an image of 1000 x 800 has k = 1.2 and becomes 1000 x 666
    // with ky = 0.83; one of 1000 x 500 has k = 0.75 and becomes 750 x 500 with kx = 0.75.
    if (std::fabs(imageRatio - docRatio) / imageRatio > 0.05f) {
        float const k = docRatio / imageRatio;
        int const cutHeight = static_cast<int>(static_cast<float>(size.cy) / k);
        if (size.cy < cutHeight) {
            width = static_cast<int>(static_cast<float>(size.cx) * k);
            kx = k;
        } else {
            height = cutHeight;
            ky = 1.0f / k;
        }
        // A failed resize still leaves the resolution to follow the computed size.
        common::images::ResizeImage(list, width, height);
    }

    // Pixels per metre along the width: 750 pixels over 150 mm give 5000.
    int const fitted = static_cast<int>(static_cast<float>(width) / docSizeMM.width * 1000.0f);
    bool const sameSize = width == size.cx && height == size.cy;
    // A known resolution within 5 percent of the fitted one is kept if the images were not
    // resized: 6500 stays when 6666 is computed. Testing for 0 first also protects the division.
    if (resolution != 0 && sameSize &&
        static_cast<float>(std::abs(resolution - fitted)) / static_cast<float>(resolution) <= 0.05f) {
        return 0;
    }
    setResolution(list, fitted);
    return 0;
}

int updateCLByDocumentFormat(RclHolder& holder, int format, cv::Size_<float>& docSizeMM) {
    float kx = 1.0f;
    float ky = 1.0f;
    // This has to run first, as it works out the factors by which the positions are then scaled.
    // It also fills `docSizeMM` for the caller when the format has a fixed size.
    updateImagesByDocumentFormat(holder, format, kx, ky, docSizeMM);
    return updateDocumentPosition(holder, format, kx, ky);
}

int updateDocumentPosition(RclHolder& holder, int format, float kx, float ky) {
    for (TResultContainer const* container : holder.getRcList(kDocumentPosition)) {
        // Records without payload are skipped. The factors apply to the current sizes, so a second
        // call with the same factors scales the positions again.
        if (container->buffer != nullptr) {
            bounds::updateDocumentPosition(*static_cast<TBoundsResult*>(container->buffer), format, kx, ky);
        }
    }
    return 0;
}

}  // namespace rclhelp
