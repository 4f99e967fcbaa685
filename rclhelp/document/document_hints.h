// Small readers that analysis code needs about a processed document: the text field types of the
// visual OCR result, ready text results of a PDF input, the sample path, the page that holds the
// chip (from the document descriptions), and whether renewal dates were read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/types.hpp>

#include "common/container/result_container.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp::ocr {

// The text field type (low 16 bits) of every field of the first visual OCR result (type 17), in
// field order; empty without that record, its payload or fields.
std::vector<int> getVisualOcrFields(common::container::RclHolder const& holder);
// The "rect" ({"x", "y", "width", "height"}) and "text" of every element of the JSON array of the
// first PDF text record (type 46), in array order; a member that is missing or of another kind reads
// as zeros or empty text. Empty when the record or its text is missing or the text is no JSON array.
std::vector<std::pair<cv::Rect_<int>, std::string>> getReadyResultsFromPDF(
    common::container::RclHolder const& holder);

}  // namespace rclhelp::ocr

namespace rclhelp {

// The text of the first sample-path record (type 71); empty when there is none or it has no payload.
std::string getSamplePath(TResultContainerList const& list);
// The largest "document"."chipPage" of the descriptions of the holder's document ids, or -1. Ids 0
// and -1 are skipped; id 1 counts as chip page 0 without a description. A description that does not
// parse or lacks an integer "chipPage" adds nothing.
int getChipPageFromDesc(common::container::RclHolder const& holder);
// Whether a visual OCR result (type 17) holds a field of type 511 or 512 in language 0.
bool isExistDatesOfRenewal(common::container::RclHolder const& holder);

}  // namespace rclhelp

namespace rclhelp::info {

// A hook for looking at the images of a debug run; this build looks at nothing.
void checkImagesInDebugMode(TResultContainerList* list);

}  // namespace rclhelp::info
