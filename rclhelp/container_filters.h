// Cutting result records into the subsets analysis code works on: filters over record vectors,
// splits of a holder by page, list index or result type, reordering by light, and setters over
// many records. Split holders borrow their payloads: they must not outlive their source.
#pragma once

#include <memory>
#include <vector>

#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp {

using RclHolders = std::vector<std::shared_ptr<common::container::RclHolder>>;

// Filters keep the input order and never change the input. Lights compare on all 32 bits.
std::vector<TResultContainer> filter(std::vector<TResultContainer> const& containers, eZAVO_Lights light);
std::vector<TResultContainer*> filter(std::vector<TResultContainer*> const& containers, eZAVO_Lights light);
std::vector<TResultContainer> filter(std::vector<TResultContainer> const& containers, eZAVO_ResultType type);
// An empty type list keeps nothing.
std::vector<TResultContainer> filter(std::vector<TResultContainer> const& containers,
                                     std::vector<int> const& types);
std::vector<TResultContainer*> filter(std::vector<TResultContainer*> const& containers,
                                      std::vector<int> const& types);
// An empty type list keeps everything.
std::vector<TResultContainer*> filterNot(std::vector<TResultContainer*> const& containers,
                                         std::vector<int> const& types);
// The exposure is the XML_length word.
std::vector<TResultContainer*> filterByExposure(std::vector<TResultContainer*> const& containers,
                                                int exposure);
std::vector<TResultContainer> filterByExposure(std::vector<TResultContainer> const& containers, int exposure);
std::vector<TResultContainer> filterByPage(std::vector<TResultContainer> const& containers, int page);
std::vector<TResultContainer> filterByListId(std::vector<TResultContainer> const& containers,
                                             unsigned listIdx);

// One borrowing holder per page other than 255, pages ascending.
RclHolders splitByPage(common::container::RclHolder const& holder);
// One borrowing holder per given page that has records, in the given order.
RclHolders splitByPage(common::container::RclHolder const& holder, std::vector<int> const& pages);
// One borrowing holder per distinct list index, ascending.
RclHolders splitByIndex(common::container::RclHolder const& holder);
// Always two borrowing holders: the records whose type is in the list, then all others.
RclHolders splitByContainerType(common::container::RclHolder const& holder, std::vector<int> const& types);

// Moves the records of the first light to the front (in their order), then those of the second,
// and so on; records of unlisted lights keep their order at the end.
void sort(std::vector<TResultContainer*>& containers, std::vector<eZAVO_Lights> const& lights);

void setListIndex(std::vector<TResultContainer*> const& containers, int listIdx);
void setPageIndex(std::vector<TResultContainer*> const& containers, int page);
// Renames the type of the held records of `from`; payloads stay as they are.
void updateContainerType(common::container::RclHolder& holder, int from, int to);

}  // namespace rclhelp
