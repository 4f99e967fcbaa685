// The main-document record (result type 98): which child documents a main document is made of,
// on which page a recognised candidate (result type 9) carried each child's ID, and which
// children no page matched.
#pragma once

#include <vector>

namespace common::container {
class RclHolder;
}

namespace rclhelp::docinfo {

// The page of the first type-9 record whose candidate has the ID; -1 when there is none.
int documentWasProcessed(common::container::RclHolder& results, int documentId);
// Adds an owned type-98 record on page 0 listing the IDs, each not found yet (-1). An empty list
// adds nothing.
void addMainDocumentInfo(std::vector<int> const& ids, common::container::RclHolder& holder);
// Marks every child of the holder's first type-98 record with the page on which `results`
// carries its ID, or -1.
void updateMainDocumentInfo(common::container::RclHolder& holder, common::container::RclHolder& results);
void addMainDocumentInfo(common::container::RclHolder& holder, common::container::RclHolder& results,
                         std::vector<int> const& ids);
// The IDs of the children of the first type-98 record that were not found, in child order.
std::vector<int> getUnrecognizedDocId(common::container::RclHolder const& holder);

}  // namespace rclhelp::docinfo
