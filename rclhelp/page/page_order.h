// Page indexes of a result holder rewritten in place: the page with the portrait, records moved to
// the page where a related result was found, pages renumbered by document id or from 0 in steps
// of 1, and page indexes swapped or moved in records and in the child entries of document info.
#pragma once

#include <vector>

#include "common/container/rcl_holder.h"
#include "common/container/result_container.h"

namespace rclhelp::page {

// The page of the first graphics record (type 6) holding a field of type 201; -1 when none.
int getMainPageIndexWithPortrait(common::container::RclHolder const& holder);
// Puts the main page first (from the descriptions, the candidate names, the faces or the MRZ; second
// where the MRZ usually lies on the second page), the other pages after it by document id, and
// renumbers every record from 0.
void sortPagesByDescMrzFace(common::container::RclHolder& holder);
// The MRZ records go to the first page whose document position marks an MRZ.
void updateMrzContainerPageByBoundsResult(common::container::RclHolder& holder);
// The PDF text records (type 46) go to the first page that has a document position.
void updatePDFTextContainerPageByBoundsResult(common::container::RclHolder& holder);
// The face detections (type 97) go to the page of the first chosen candidate (type 9), if any.
void updateFaceContainerPageByDocType(common::container::RclHolder& holder);
// Each page becomes the document id found on it.
void updatePageIndexByDocId(common::container::RclHolder& holder);
// Pages become 0, 1, 2, ...: pages with a raw image first; page 255 stays.
void updatePageIndexFrom0Step1(common::container::RclHolder& holder);

// Null pointers are skipped by all of these.
void setPageIndex(std::vector<TResultContainer*> const& records, int page);
// Exchanges a and b in the record's page and, for document info (type 98), in its children's
// processed pages (-1 stays).
void swapPageIndex(TResultContainer& record, int a, int b);
void swapPageIndex(std::vector<TResultContainer*> const& records, int a, int b);
// Records of page `from` go to `to`; their document-info children exchange from and to.
void updatePageIndex(std::vector<TResultContainer*> const& records, int from, int to);

}  // namespace rclhelp::page
