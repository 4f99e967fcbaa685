// The basic questions about a result list: which records have a result type (on a page), which
// pages and list indexes occur, and the exposure of image records; plus making a single record
// over caller data. Every other result-list helper stands on these.
#pragma once

#include <vector>

#include "common/container/result_container.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp {

// A record of `type` over `data` (not copied); buf_length is the low 32 bits of `length`, every
// other field 0, so the record is on page 0.
TResultContainer container(int type, void* data, unsigned long length);
TResultContainer container(int type, void* data, unsigned long length, unsigned page);

// Image records keep their exposure in the XML_length word.
int getExposure(TResultContainer const& container);
void setExposure(TResultContainer& container, int exposure);

// Returned records point into the list's array; they stay valid while the list is unchanged.
// A list whose array is null counts as empty.
TResultContainer* findFirstContainer(TResultContainerList const& list, int type);
TResultContainer* findFirstContainer(TResultContainerList const* list, int type);
// The buffer of the first record of the type (null when that record has none; later records are
// not looked at).
void* getContainerContent(TResultContainerList const* list, int type);
std::vector<TResultContainer*> findContainer(TResultContainerList const& list, int type);
// Page 255 matches only records that belong to no page.
std::vector<TResultContainer*> findContainer(TResultContainerList const& list, int type, int page);
// Null entries are skipped.
std::vector<TResultContainer*> findContainer(TResultContainerPointersList const& list, int type);
std::vector<TResultContainer*> getContainers(TResultContainerList const& list);

// Empties `holder` (releasing what it owned) and borrows the list's records of the page into it.
// The holder then must not outlive the list.
void GetRclForPage(TResultContainerList const* list, int page, common::container::RclHolder& holder);

// The distinct pages other than 255, ascending.
std::vector<int> getPages(std::vector<TResultContainer*> const& containers);
std::vector<int> getPages(TResultContainerList const& list);
// The smallest page, or 0 when there is none.
int getPage(TResultContainerList const& list);
// The largest page compared as unsigned 32-bit values (so -1 wins), or 0 when there is none.
int getPageIndxMax(TResultContainerList const& list);
// The smallest page below 255 compared as unsigned 32-bit values, or 0 when there is none.
int getPageIndxMin(std::vector<TResultContainer> const& containers);
// The distinct list indexes, ascending.
std::vector<int> getIndexes(std::vector<TResultContainer*> const& containers);

// The position of the first record equal to `container` in all eight fields, or -1.
int indexOf(TResultContainerList const& list, TResultContainer const& container);
// Shallow copies in the same order; payloads stay shared.
std::vector<TResultContainer> convertToContainers(std::vector<TResultContainer*> const& containers);
// Sets the light of every page-image record (result type 1).
void setLight(TResultContainerList const& list, unsigned light);

}  // namespace rclhelp
