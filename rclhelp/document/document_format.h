// Which document format a processed result shows, decided from its stored format records, the
// machine-readable zone's type, the recognised candidate, the document positions or the page
// images; and bringing a result in line with a chosen format (page images, resolution, positions).
#pragma once

#include <vector>

#include <opencv2/core/types.hpp>

#include "common/container/result_container.h"
#include "common/document/doc_format.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp {

// The format a format record (result type 94 or 95) holds; 3 for any other record or null.
CDocFormat getDocFormat(TResultContainer const* container);
// The first rotated-format record's format unless it is 3, else the first format record's.
CDocFormat getDocFormat(TResultContainerList const* list);
// The first format record's format (type 95); -1 when there is none.
int documentFormat(TResultContainerList const& list);
// 0, 1 or 2 from the zone type "ID-1", "ID-2" or "ID-3" of the first MRZ text result; -1 else.
int documentFormatFromMRZOld(TResultContainerList const& list);
// The format the first page image's size gives (in millimetres when its resolution is known, by
// aspect ratio otherwise); 1000 when none fits. Writes the resolution used when asked.
CDocFormat documentFormatByImages(TResultContainerList const& list, float tolerance, int* resolution);
// The images' format, with the zone's ID-2 behind an ID-3 image answer as the alternative; the
// zone's answer only loosens the tolerance.
std::vector<CDocFormat> documentFormatsFromCLMix(TResultContainerList list, int* resolution);
CDocFormat documentFormatFromCLMix(TResultContainerList list, int* resolution);
// dFormat of the first chosen candidate's description; 3 when missing.
CDocFormat docFormatFromRecognizeResult(TResultContainerList const& list);
// The first known format of the sources (result types 3, 8/9, 85, 95) in the given order; 3 when
// none knows one.
CDocFormat documentFormatFromContainers(common::container::RclHolder const& holder,
                                        std::vector<int> const& sourceTypes);
// The format of the holder's first document position; 3 when none.
CDocFormat docFormatFromDocumentPosition(common::container::RclHolder const& holder);
// Records the format in the first format record (adding one when missing) and in every
// document position.
void documentFormatUpdate(common::container::RclHolder& holder, int format);
// Crops the page images to the format's aspect ratio by resizing, and sets their resolution.
// The factors tell how widths and heights were scaled. For formats 1000 and 1002 `docSizeMM`
// gives the size; for the others it receives the format's size. Returns 0.
int updateImagesByDocumentFormat(common::container::RclHolder& holder, int format, float& kx, float& ky,
                                 cv::Size_<float>& docSizeMM);
// updateImagesByDocumentFormat, then the document positions scaled by the same factors.
int updateCLByDocumentFormat(common::container::RclHolder& holder, int format, cv::Size_<float>& docSizeMM);
// Scales the document positions of the holder and sets their format. Returns 0.
int updateDocumentPosition(common::container::RclHolder& holder, int format, float kx, float ky);

}  // namespace rclhelp
